// The record codecs: every setter writes its field at the offset of the file format, read
// back with the test's own byte helpers.
#include <gtest/gtest.h>

#include "databases/databases.h"
#include "filemgr_fixture.h"

namespace olvex::test {
namespace {

// Copies the whole byte array, zero bytes included, so the checks below can index the result by
// file offset and compare unused ranges as well as fields.
std::string Raw(const auto& r) { return std::string(reinterpret_cast<const char*>(r.raw.data()), r.raw.size()); }

TEST(RecordsTest, SizesArePinned) {
  EXPECT_EQ(NodeRecord{}.raw.size(), 126u);
  EXPECT_EQ(MagicRecord{}.raw.size(), 434u);
  EXPECT_EQ(TicAreaRecord{}.raw.size(), 358u);
  // One byte longer than an entry: the 0x77 behind it is a guard that changes if Encode writes
  // past its 17 bytes.
  uint8_t entry[kAreaNodeEntrySize + 1];
  entry[kAreaNodeEntrySize] = 0x77;
  AreaNodeEntry{{1, 2, 3, 4}, 3}.Encode(entry);
  EXPECT_EQ(entry[kAreaNodeEntrySize], 0x77) << "17 bytes, no more";
  EXPECT_EQ(kDupeRecordSize, 8u);
}

TEST(RecordsTest, NodeRecordFields) {
  NodeRecord n;
  n.SetAddress({2, 280, 5, 1});
  n.SetSysopName("Jane Sysop");
  n.SetPassword("SECRET");
  n.SetUseAka(4);
  n.SetFlag(kNodeZic, true);
  n.SetFlag(kNodeCrash, true);
  n.SetManagerName("Allfix");
  GroupSet g;
  g.Set('0', true);
  g.Set('Z', true);
  g.Set('_', true);   // the last member of the set
  g.Set('a', true);   // outside it: ignored
  n.SetGroups(g);
  const std::string r = Raw(n);
  EXPECT_EQ(r.substr(0, 8), Address(2, 280, 5, 1));
  EXPECT_EQ(GetCounted(r, 8), "Jane Sysop");
  EXPECT_EQ(GetCounted(r, 43), "SECRET");
  EXPECT_EQ(r[64], 4);
  // Both switches live in one 16-bit word, so setting the second has to keep the bit of the first.
  EXPECT_EQ(Get16(r, 65), (1u << 9) | (1u << 1));
  EXPECT_EQ(GetCounted(r, 67), "Allfix");
  // '0' is bit 0 of byte 102, 'Z' (42) bit 2 of byte 107, '_' (47) bit 7 of byte 107.
  EXPECT_EQ(r.substr(102, 6), std::string("\x01\0\0\0\0\x84", 6));
  // The bit of '_' is stored in the record, as the bytes above show, yet Letters leaves it out of
  // its text.
  EXPECT_EQ(g.Letters(), "0Z");
  EXPECT_TRUE(n.HasGroup('Z'));
  EXPECT_FALSE(n.HasGroup(' '));
  n.SetUseAka(11);
  EXPECT_EQ(n.UseAka(), 0) << "beyond the address table: automatic";
}

TEST(RecordsTest, MagicRecordFields) {
  MagicRecord m;
  m.SetMagicName("A_NAME_OF_TWENTY_CHARS");  // cut to 20
  m.SetFileMask("NODELIST.*");
  m.SetDescription("Nodelist");
  m.SetDestination("C:\\NL\\");
  m.SetListFile("C:\\NL\\FILES.BBS");
  m.SetGroup('Q');
  m.SetOnDays(0x55);
  m.SetCommands("CMD");
  m.SetKeepLatest(9);
  m.SetOption(kMagicAllowRepack, true);
  m.SetLastScan(0x01020304);
  m.SetFlowStart(-2);
  m.SetFlowKBytes(70000);
  m.SetAreaNumber(65535);
  const std::string r = Raw(m);
  // The name given has 22 characters, so the final "RS" is dropped. One length byte and 20
  // characters fill offsets 0 to 20, and the file mask follows at 21.
  EXPECT_EQ(GetCounted(r, 0), "A_NAME_OF_TWENTY_CHA");
  EXPECT_EQ(GetCounted(r, 21), "NODELIST.*");
  EXPECT_EQ(GetCounted(r, 34), "Nodelist");
  EXPECT_EQ(GetCounted(r, 95), "C:\\NL\\");
  EXPECT_EQ(GetCounted(r, 156), "C:\\NL\\FILES.BBS");
  EXPECT_EQ(r[217], 'Q');
  EXPECT_EQ(r[218], 0x55);
  EXPECT_EQ(GetCounted(r, 223), "CMD");
  EXPECT_EQ(r[284], 9);
  EXPECT_EQ(r[285], 0x08);
  EXPECT_EQ(Get32(r, 286), 0x01020304u);
  // -2 is stored as its two's complement, which reads back unsigned as 0xFFFFFFFE.
  EXPECT_EQ(Get32(r, 290), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(r, 294), 70000u);
  EXPECT_EQ(Get16(r, 298), 65535u);
  // 300 + 134 = 434, the full record: the tail must stay zero, so a setter that writes too far
  // shows up here.
  EXPECT_EQ(r.substr(300), std::string(134, '\0'));
}

TEST(RecordsTest, TicAreaRecordFields) {
  TicAreaRecord a;
  a.SetAreatag("NODESEGS");
  a.SetDescription("Segments");
  a.SetGroup(kPendingGroup);
  a.SetDestination("C:\\SEG\\");
  a.SetListFile("C:\\SEG\\FILES.BBS");
  a.SetOption(kAreaPassthrough, true);
  a.SetOption(kAreaExactMatch, true);
  a.SetLastScan(0xA0B0C0D0);
  a.SetFlowStart(19000);
  a.SetFlowKBytes(-1);
  a.SetAreaNumber(300);
  a.SetOptions2(1);
  const std::string r = Raw(a);
  EXPECT_EQ(GetCounted(r, 0), "NODESEGS");
  EXPECT_EQ(GetCounted(r, 21), "Segments");
  // The cast matters: where char is signed, the byte 254 would compare as -2.
  EXPECT_EQ(static_cast<uint8_t>(r[82]), 254);
  EXPECT_EQ(GetCounted(r, 83), "C:\\SEG\\");
  EXPECT_EQ(GetCounted(r, 144), "C:\\SEG\\FILES.BBS");
  // 0x88 is bits 7 and 3, the two options set above, sharing one byte.
  EXPECT_EQ(static_cast<uint8_t>(r[205]), 0x88);
  EXPECT_EQ(Get32(r, 206), 0xA0B0C0D0u);
  EXPECT_EQ(Get32(r, 210), 19000u);
  EXPECT_EQ(Get32(r, 214), 0xFFFFFFFFu);
  EXPECT_EQ(Get16(r, 218), 300u);
  EXPECT_EQ(r[220], 1);
  EXPECT_EQ(r.substr(221), std::string(137, '\0'));
}

TEST(RecordsTest, AreaNodeEntryAndDupeRecordCodecs) {
  // Two records stand back to back in one buffer. The entry takes 17 bytes and Read moves the
  // reader past it, so the dupe record is found right behind, low byte first: 78 56 34 12 gives
  // 0x12345678.
  const std::string bytes = AreaNode(Address(2, -1, 5, 7), 2, true) + std::string("\x78\x56\x34\x12\x21\x43\x65\x87", 8);
  ByteReader in(AsBytes(bytes));
  AreaNodeEntry e;
  ASSERT_TRUE(AreaNodeEntry::Read(in, e));
  EXPECT_EQ(e.address, (NetAddress{2, -1, 5, 7}));
  EXPECT_TRUE(e.Send());
  EXPECT_FALSE(e.Receive());
  DupeRecord d;
  ASSERT_TRUE(DupeRecord::Read(in, d));
  EXPECT_EQ(d.key, 0x12345678u);
  EXPECT_EQ(d.stamp, 0x87654321u);
  EXPECT_FALSE(DupeRecord::Read(in, d)) << "nothing left";

  uint8_t out[kAreaNodeEntrySize];
  e.Encode(out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), AreaNode(Address(2, -1, 5, 7), 2));
  uint8_t dupe[kDupeRecordSize];
  // Still encodes the values of the first Read, so the failed Read above must have left d
  // unchanged.
  d.Encode(dupe);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dupe), sizeof dupe), bytes.substr(17));
}

TEST(GroupSetTest, HighestInTheOrderDigitsThenLetters) {
  GroupSet set;
  // An empty set gives back the argument, whatever it is.
  EXPECT_EQ(set.Highest('Q'), 'Q');
  set.Set('7', true);
  EXPECT_EQ(set.Highest(' '), '7');
  set.Set('B', true);
  set.Set('A', true);
  // B went in before A: the answer depends on the order of the characters, not on the order of the
  // calls.
  EXPECT_EQ(set.Highest(' '), 'B');
  set.Set('b', true);  // not a group character
  set.Flip('B');
  EXPECT_EQ(set.Highest(' '), 'A');
  EXPECT_FALSE(set.Has('B'));
}

}  // namespace
}  // namespace olvex::test
