// The node, magic-file and file-area databases. Every layout is a hand-made byte fixture laid
// out from the file formats; what a save writes is read back at the formats' offsets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "config/address.h"
#include "config/files.h"
#include "databases/databases.h"
#include "filemgr_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Bits are numbered from the lowest bit of the byte at off, and they are ORed in, so bits already
// set stay. With first '0', 'A' is 65 - 48 = 17 and lands in byte off + 2, bit 1. A character
// below first would give a negative index, so callers pass only characters from first on.
void SetGroupBits(std::string& r, size_t off, const std::string& groups, char first) {
  for (char g : groups) {
    const int i = g - first;
    r[off + i / 8] = static_cast<char>(r[off + i / 8] | (1 << (i % 8)));
  }
}

// NodeRecord, 126 bytes: address 0, sysop 8, old groups 39, password 43, UseAka 64, flags 65,
// manager 67, ZIC list 98, groups 102, reserved 108, links 118 and 122.
std::string NodeBytes(const std::string& address, const std::string& sysop,
                      const std::string& groups = "AB", uint16_t flags = 0) {
  std::string r(126, '\0');
  // Replacing exactly 8 bytes keeps the record at 126; a longer or shorter address would shift
  // every field behind it.
  r.replace(0, 8, address);
  // The sysop field is a length byte plus 30 characters, 31 bytes from offset 8, which is why the
  // old groups begin at 39.
  PutJunkCounted(r, 8, 30, sysop);
  PutJunkCounted(r, 43, 20, "SECRET");
  r[64] = 2;
  Put16(r, 65, flags);
  PutJunkCounted(r, 67, 30, "Allfix");
  SetGroupBits(r, 102, groups, '0');
  // The reserved bytes are filled so that a round trip shows they are kept. The links at 118 and
  // 122 stay zero because a save writes zeros there, and other bytes would break the byte-for-byte
  // comparison.
  r.replace(108, 10, "reserved!!");
  return r;
}

// MagicRecord, 434 bytes, followed by its node count and addresses.
std::string MagicBytes(const std::string& name, char group, int32_t flowStart,
                       const std::vector<std::string>& nodes = {}) {
  std::string r(434, '\0');
  PutJunkCounted(r, 0, 20, name);
  PutJunkCounted(r, 21, 12, "NODELIST.*");
  PutJunkCounted(r, 34, 60, "Nodelist day %10%11");
  PutJunkCounted(r, 95, 60, "C:\\FILES\\NODES\\");
  PutJunkCounted(r, 156, 60, "C:\\FILES\\NODES\\FILES.BBS");
  r[217] = group;
  // The four bytes between this field at 218 and the commands at 223 are a link. They stay zero
  // here so that the record can come back unchanged from a save.
  r[218] = 0x7F;
  PutJunkCounted(r, 223, 60, "COPY %1 C:\\TMP\\");
  r[284] = 3;
  // 0x13 sets bits 0, 1 and 4. The current-layout test expects three options on and kMagicNoDelete
  // off, so the two have to be changed together.
  r[285] = 0x13;
  Put32(r, 286, 0x5A6B7C8D);
  Put32(r, 290, static_cast<uint32_t>(flowStart));
  Put32(r, 294, 4321);
  Put16(r, 298, 17);
  // Only the 8 reserved bytes from 300 get a pattern; the links in the last 8 bytes, from 426,
  // remain zero.
  r.replace(300, 8, "reserve!");
  // The count is two bytes and is written even for an empty list, so a magic without nodes takes
  // 436 bytes in the file.
  std::string out = r + Count(static_cast<unsigned>(nodes.size()));
  for (const std::string& n : nodes) out += n;
  return out;
}

// TicAreaRecord, 358 bytes, followed by its node count and AreaNodeEntries.
std::string AreaBytes(const std::string& tag, char group, int32_t flowStart,
                      const std::vector<std::string>& nodes = {}) {
  std::string r(358, '\0');
  PutJunkCounted(r, 0, 20, tag);
  PutJunkCounted(r, 21, 60, "Nodelist segments");
  r[82] = group;
  PutJunkCounted(r, 83, 60, "C:\\FILES\\SEG\\");
  PutJunkCounted(r, 144, 60, "C:\\FILES\\SEG\\FILES.BBS");
  // 0xA3 sets bits 0, 1, 5 and 7, the four options the current-layout test expects on while
  // kAreaAutoHatch is off. The cast is needed because the value does not fit a signed char.
  r[205] = static_cast<char>(0xA3);
  Put32(r, 206, 0x11223344);
  Put32(r, 210, static_cast<uint32_t>(flowStart));
  Put32(r, 214, 777);
  Put16(r, 218, 9);
  r[220] = 1;
  r.replace(221, 8, "reserve!");
  std::string out = r + Count(static_cast<unsigned>(nodes.size()));
  // Each entry is expected to be a complete 17-byte AreaNodeEntry, unlike the bare 8-byte
  // addresses behind a magic.
  for (const std::string& n : nodes) out += n;
  return out;
}

// Adds one date helper to the shared fixture, which supplies run, screen, tmp and the Cfg paths
// used by the tests below.
class DatabaseTest : public FileManagerTest {
 protected:
  // Five days back lies inside the 0 to 200 days in which a load keeps the flow counter and below
  // the more than 100 days at which AgeFlow acts. A fixed date would sooner or later make the
  // "unchanged" tests fail.
  int32_t RecentDay() const { return static_cast<int32_t>(Today() - 5); }
};

// ---- node database -----------------------------------------------------------------------------

TEST_F(DatabaseTest, CurrentNodeLayoutLoadsUnchangedAndSavesTheSameBytes) {
  // The records are already in address order, because loading sorts them and the save would
  // otherwise give different bytes. Flags 0x0781 are bits 0, 7, 8, 9 and 10.
  const std::string file = Layout(254) + NodeBytes(Address(1, 100, 5), "Far Away") +
                           NodeBytes(Address(2, 280, 5), "Jane Sysop", "09AZ", 0x0781) +
                           NodeBytes(Address(2, 280, 5, 1), "Point One");
  WriteBytes(Cfg("OLVEX.NDE"), file);

  NodeDatabase db;
  ASSERT_EQ(LoadNodeDatabase(run, db), 0);
  ASSERT_EQ(db.records.size(), 3u);
  EXPECT_EQ(db.recordsRead, 3u);
  // The reference points into db.records, so it may be used only until the save below empties that
  // vector.
  const NodeRecord& n = db.records[1];
  EXPECT_EQ(n.Address(), (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(n.SysopName(), "Jane Sysop");
  EXPECT_EQ(n.Password(), "SECRET");
  EXPECT_EQ(n.UseAka(), 2);
  EXPECT_EQ(n.ManagerName(), "Allfix");
  EXPECT_EQ(n.Groups().Letters(), "09AZ");
  EXPECT_TRUE(n.Flag(kNodeUplink));
  EXPECT_TRUE(n.Flag(kNodeNotify));
  EXPECT_TRUE(n.Flag(kNodeOldFashioned));
  EXPECT_FALSE(n.Flag(kNodeHold));
  // Must be asked before the save, which frees the records being compared.
  EXPECT_FALSE(NodeDatabaseChanged(db));

  ASSERT_TRUE(SaveNodeDatabase(run, db));
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.NDE")), file);
  EXPECT_TRUE(db.records.empty()) << "a save frees the database";
}

TEST_F(DatabaseTest, NodesAreInAddressOrderAndALaterEqualAddressGoesInFront) {
  std::string first = NodeBytes(Address(2, 280, 5), "First");
  std::string second = NodeBytes(Address(2, 280, 5), "Second");
  // The two equal addresses are kept apart by other records, so their final order comes from how
  // the loader places equals and not from being neighbours. Zone -1 has to come before zone 1,
  // which holds only if zones are compared as signed numbers.
  WriteBytes(Cfg("OLVEX.NDE"), Layout(254) + NodeBytes(Address(2, 281, 1), "Net 281") + first +
                                   NodeBytes(Address(2, 280, 5, 2), "Point") +
                                   NodeBytes(Address(1, 999, 9), "Zone 1") + second +
                                   NodeBytes(Address(-1, 0, 0), "Negative zone"));
  NodeDatabase db;
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  std::vector<std::string> names;
  for (const NodeRecord& n : db.records) names.push_back(n.SysopName());
  EXPECT_EQ(names, (std::vector<std::string>{"Negative zone", "Zone 1", "Second", "First", "Point",
                                             "Net 281"}));
  // With duplicates the lookup returns the first in sorted order, which is the record that came
  // later in the file.
  EXPECT_EQ(FindNode(db, {2, 280, 5, 0})->SysopName(), "Second");
  // Point 1 is not in the file although the node itself and point 2 are; the lookup does not fall
  // back to a near address.
  EXPECT_EQ(FindNode(db, {2, 280, 5, 1}), nullptr);
  // The file was not in address order; sorting alone is no change.
  EXPECT_FALSE(NodeDatabaseChanged(db));
}

TEST_F(DatabaseTest, OldestNodeLayoutIsConverted) {
  // 76 bytes: address 0, name 8, groups 39 (as in the current record), password 45, UseAka 66,
  // flags 67 (one byte), 8 more bytes.
  std::string r(76, '\0');
  // There is no version byte in front, so the first byte of the file is the low byte of the zone,
  // here 2. That value is neither 254 nor 255, which is how the loader can tell this layout.
  r.replace(0, 8, Address(2, 280, 7));
  PutJunkCounted(r, 8, 30, "Old Timer");
  SetGroupBits(r, 39, "3AQ", '0');
  PutJunkCounted(r, 45, 20, "OLDPW");
  r[66] = 3;
  // 0xA5 is 1010 0101 in binary. Bit 5 keeps its place in the wider flag word while the other
  // three move, so a plain copy of the byte would fail the check below.
  r[67] = static_cast<char>(0xA5);  // old bits 0, 2, 5, 7
  // These trailing bytes have no place in the current record; the filler makes it visible if they
  // leak into the reserved bytes or links that are checked after the save.
  r.replace(68, 8, "linklink");
  // Both copies are expected to load: a duplicate address is kept and not merged.
  WriteBytes(Cfg("OLVEX.NDE"), r + r);

  NodeDatabase db;
  ASSERT_EQ(LoadNodeDatabase(run, db), 0);
  ASSERT_EQ(db.records.size(), 2u);
  const NodeRecord& n = db.records[0];
  EXPECT_EQ(n.Address(), (NetAddress{2, 280, 7, 0}));
  EXPECT_EQ(n.SysopName(), "Old Timer");
  EXPECT_EQ(n.Groups().Letters(), "3AQ");
  EXPECT_EQ(n.Password(), "OLDPW");
  EXPECT_EQ(n.UseAka(), 3);
  // Old bits 0, 2, 5, 7 become 8, 10, 5, 15.
  EXPECT_EQ(n.Flags(), (1u << 8) | (1u << 10) | (1u << 5) | (1u << 15));
  // The 76-byte record has no manager name, so the converted record must hold an empty one.
  EXPECT_EQ(n.ManagerName(), "");
  // A conversion counts as a change even though nobody edited a record, so a caller that saves
  // only changed databases still brings the file to the current layout.
  EXPECT_TRUE(NodeDatabaseChanged(db));

  ASSERT_TRUE(SaveNodeDatabase(run, db));
  const std::string saved = ReadBytes(Cfg("OLVEX.NDE"));
  // One version byte and two records of 126 bytes give 253. The leading 1 in the offsets below
  // steps over that version byte.
  ASSERT_EQ(saved.size(), 1u + 2 * 126);
  EXPECT_EQ(static_cast<uint8_t>(saved[0]), 254);
  EXPECT_EQ(GetCounted(saved, 1 + 43), "OLDPW");
  EXPECT_EQ(Get16(saved, 1 + 65), (1u << 8) | (1u << 10) | (1u << 5) | (1u << 15));
  EXPECT_EQ(saved.substr(1 + 108, 18), std::string(18, '\0')) << "reserved and links zero";
  // Reading the file back shows that conversion happens once: the saved file is in layout 254 and
  // loads without being marked as changed.
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  EXPECT_FALSE(NodeDatabaseChanged(db));
}

TEST_F(DatabaseTest, PreviousNodeLayoutTakesTheLettersOfTheOldGroups) {
  std::string r = NodeBytes(Address(2, 280, 9), "Prev", "12AB");  // current groups: dropped
  // Old groups at 39: characters from 64 on, 'A' is byte 0 bit 1.
  SetGroupBits(r, 39, "CZ", 64);
  // Layout 255 has the same 126-byte size as the current one, so only the version byte tells the
  // loader which of the two group fields counts.
  WriteBytes(Cfg("OLVEX.NDE"), Layout(255) + r);
  NodeDatabase db;
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  ASSERT_EQ(db.records.size(), 1u);
  // 'Z' is 90 - 64 = 26, bit 2 of byte 42, the last byte before the password, so the whole width
  // of the old field is exercised. None of "12AB" from the current field may show up.
  EXPECT_EQ(db.records[0].Groups().Letters(), "CZ");
  EXPECT_EQ(db.records[0].SysopName(), "Prev");
  EXPECT_TRUE(NodeDatabaseChanged(db));
}

TEST_F(DatabaseTest, AnOldestNodeFileWhoseFirstZoneLooksLikeAVersionByteIsReadAsThatLayout) {
  std::string r(76, '\0');
  r.replace(0, 8, Address(254, 1, 1));  // low byte of the zone is 254
  // The file is 152 bytes, an exact multiple of 76, and yet the first byte alone decides the
  // layout; the size is not used to overrule it.
  WriteBytes(Cfg("OLVEX.NDE"), r + r);
  NodeDatabase db;
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  // 151 bytes after the "version byte" hold one 126-byte record and a cut-short one.
  EXPECT_EQ(db.records.size(), 1u);
  EXPECT_NE(screen.str().find("cut short"), std::string::npos);
}

TEST_F(DatabaseTest, TheNodeFileInTheCurrentDirectoryComesFirst) {
  // Both files hold the same address and differ in the sysop name, so the name tells which file
  // was read.
  WriteBytes(Cfg("OLVEX.NDE"), Layout(254) + NodeBytes(Address(2, 280, 1), "Config dir"));
  NodeDatabase db;
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  EXPECT_EQ(db.path, Cfg("OLVEX.NDE"));
  WriteBytes(tmp / "work/OLVEX.NDE", Layout(254) + NodeBytes(Address(2, 280, 1), "Here"));
  // Debug output is switched on only before the second load, so the line searched for below comes
  // from that load.
  run.opts.runSet.Add(kMemDebug);
  EXPECT_EQ(LoadNodeDatabase(run, db), 0);
  EXPECT_EQ(db.records.at(0).SysopName(), "Here");
  EXPECT_EQ(db.path, tmp / "work/OLVEX.NDE");
  EXPECT_NE(screen.str().find("* Reading node database from: " + tmp / "work/OLVEX.NDE"),
            std::string::npos);
}

TEST_F(DatabaseTest, MissingAndEmptyFilesAreEmptyDatabases) {
  NodeDatabase nodes;
  // A missing file is reported through the return value, but the database is still left empty,
  // unchanged and fit for use.
  EXPECT_EQ(LoadNodeDatabase(run, nodes), ENOENT);
  EXPECT_TRUE(nodes.records.empty());
  EXPECT_FALSE(NodeDatabaseChanged(nodes));
  MagicDatabase magics;
  EXPECT_EQ(LoadMagicDatabase(run, magics), ENOENT);
  EXPECT_FALSE(MagicDatabaseChanged(magics));

  // A file with nothing but its version byte is valid, and returns 0 where a missing one returns
  // ENOENT.
  WriteBytes(Cfg("OLVEX.ARE"), Layout(254));
  AreaDatabase areas;
  EXPECT_EQ(LoadAreaDatabase(run, areas), 0);
  EXPECT_TRUE(areas.records.empty());
  EXPECT_FALSE(AreaDatabaseChanged(areas));
  // Covers the two ENOENT results as well: an absent file is no error to show to the user.
  EXPECT_EQ(screen.str(), "") << "nothing to report";

  // The first save creates the file.
  ASSERT_TRUE(SaveMagicDatabase(run, magics));
  // An empty database still gets its version byte, so the next load finds a valid empty file.
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.FLS")), Layout(254));
}

// ---- magic-file database ---------------------------------------------------------------------

TEST_F(DatabaseTest, CurrentMagicLayoutLoadsUnchangedAndSavesTheSameBytes) {
  // The first magic has its nodes in address order and the second has none, so the test covers
  // both a filled list and a bare zero count. An unsorted list would not come back as the same
  // bytes.
  const std::string file =
      Layout(254) +
      MagicBytes("NODELIST", 'A', RecentDay(), {Address(1, 100, 5), Address(2, 280, 5), Address(2, 280, 5, 3)}) +
      MagicBytes("NODEDIFF", '7', RecentDay());
  WriteBytes(Cfg("OLVEX.FLS"), file);

  MagicDatabase db;
  ASSERT_EQ(LoadMagicDatabase(run, db), 0);
  ASSERT_EQ(db.records.size(), 2u);
  const MagicRecord& m = db.records[0];
  EXPECT_EQ(m.MagicName(), "NODELIST");
  EXPECT_EQ(m.FileMask(), "NODELIST.*");
  EXPECT_EQ(m.Description(), "Nodelist day %10%11");
  EXPECT_EQ(m.Destination(), "C:\\FILES\\NODES\\");
  EXPECT_EQ(m.ListFile(), "C:\\FILES\\NODES\\FILES.BBS");
  EXPECT_EQ(m.Group(), 'A');
  EXPECT_EQ(m.OnDays(), 0x7F);
  EXPECT_EQ(m.Commands(), "COPY %1 C:\\TMP\\");
  EXPECT_EQ(m.KeepLatest(), 3);
  EXPECT_TRUE(m.Option(kMagicAutoForward));
  EXPECT_TRUE(m.Option(kMagicAliasList));
  EXPECT_FALSE(m.Option(kMagicNoDelete));
  EXPECT_TRUE(m.Option(kMagicListfile));
  EXPECT_EQ(m.LastScan(), 0x5A6B7C8Du);
  EXPECT_EQ(m.FlowKBytes(), 4321);
  EXPECT_EQ(m.AreaNumber(), 17);
  ASSERT_EQ(m.nodes.size(), 3u);
  EXPECT_EQ(m.nodes[2], (NetAddress{2, 280, 5, 3}));
  EXPECT_FALSE(MagicDatabaseChanged(db));

  ASSERT_TRUE(SaveMagicDatabase(run, db));
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.FLS")), file);
}

// Layout 255, 257 bytes: name 0 (20), mask 21, description 34, destination 95, group 156,
// days 157, a link, commands 162, KeepLatest 223, options 224.
std::string PreviousMagicBytes(const std::string& name, char group) {
  std::string r(257, '\0');
  PutJunkCounted(r, 0, 20, name);
  PutJunkCounted(r, 21, 12, "*.A??");
  PutJunkCounted(r, 34, 60, "Daily diff");
  PutJunkCounted(r, 95, 60, "D:\\DIFFS\\");
  r[156] = group;
  r[157] = 0x41;
  // The link gets visible text because the converter has to step over these four bytes; if they
  // were taken over, the zero check on the saved record or the commands would fail.
  r.replace(158, 4, "link");
  PutJunkCounted(r, 162, 60, "ARC X %1");
  r[223] = 5;
  // The value is repeated as the expected options of the layout 255 case in the conversion test;
  // change both together.
  r[224] = 0x0A;
  return r;
}

// Oldest layout, 231 bytes: name 0 (10), mask 11, description 24, destination 85, group 146,
// days 147, a link, commands 152, KeepLatest 213.
std::string OldestMagicBytes(const std::string& name, char group) {
  // The name holds 10 characters where layout 255 holds 20, so each listed field sits 10 bytes
  // earlier: mask 11 for 21, commands 152 for 162, KeepLatest 213 for 223. The fixture sets no
  // options, and the conversion test expects 0 for them.
  std::string r(231, '\0');
  PutJunkCounted(r, 0, 10, name);
  PutJunkCounted(r, 11, 12, "*.A??");
  PutJunkCounted(r, 24, 60, "Daily diff");
  PutJunkCounted(r, 85, 60, "D:\\DIFFS\\");
  r[146] = group;
  r[147] = 0x41;
  r.replace(148, 4, "link");
  PutJunkCounted(r, 152, 60, "ARC X %1");
  r[213] = 5;
  return r;
}

TEST_F(DatabaseTest, OlderMagicLayoutsAreConverted) {
  struct Case {
    const char* what;
    uint8_t version;  // 0: no version byte
    uint8_t options;
  };
  for (const Case& c : {Case{"layout 255", 255, 0x0A}, Case{"oldest layout", 0, 0}}) {
    SCOPED_TRACE(c.what);
    // The nodes are stored in descending order, 9 before 3, so that the conversion is also seen to
    // sort them.
    const std::string nodes = Count(2) + Address(2, 280, 9) + Address(2, 280, 3);
    const std::string record =
        c.version == 255 ? PreviousMagicBytes("NODEDIFF", 'B') : OldestMagicBytes("NODEDIFF", 'B');
    // Without a version byte the file begins with the length of the name. That is 8 for NODEDIFF
    // and at most 10 in this layout, so it cannot be mistaken for 254 or 255.
    WriteBytes(Cfg("OLVEX.FLS"), (c.version ? Layout(c.version) : "") + record + nodes);
    MagicDatabase db;
    // The clock is read before and after the load because the converter stamps LastScan with the
    // current time; the value is then checked to lie between the two, with no need for a fixed
    // clock.
    const int32_t before = static_cast<int32_t>(CurrentPackedTime(run));
    ASSERT_EQ(LoadMagicDatabase(run, db), 0);
    const int32_t after = static_cast<int32_t>(CurrentPackedTime(run));
    ASSERT_EQ(db.records.size(), 1u);
    const MagicRecord& m = db.records[0];
    EXPECT_EQ(m.MagicName(), "NODEDIFF");
    EXPECT_EQ(m.FileMask(), "*.A??");
    EXPECT_EQ(m.Description(), "Daily diff");
    EXPECT_EQ(m.Destination(), "D:\\DIFFS\\");
    EXPECT_EQ(m.Group(), 'B');
    EXPECT_EQ(m.OnDays(), 0x41);
    EXPECT_EQ(m.Commands(), "ARC X %1");
    EXPECT_EQ(m.KeepLatest(), 5);
    EXPECT_EQ(m.Options(), c.options);
    EXPECT_EQ(m.ListFile(), "D:\\DIFFS\\FILES.BBS") << "file base type 1";
    EXPECT_GE(static_cast<int32_t>(m.LastScan()), before) << "the current packed time";
    EXPECT_LE(static_cast<int32_t>(m.LastScan()), after);
    // The older record has no flow fields, so counting starts today from zero.
    EXPECT_EQ(m.FlowStart(), Today());
    EXPECT_EQ(m.FlowKBytes(), 0);
    EXPECT_EQ(m.AreaNumber(), 0);
    EXPECT_EQ(m.nodes, (std::vector<NetAddress>{{2, 280, 3, 0}, {2, 280, 9, 0}}));
    EXPECT_TRUE(MagicDatabaseChanged(db));

    ASSERT_TRUE(SaveMagicDatabase(run, db));
    const std::string saved = ReadBytes(Cfg("OLVEX.FLS"));
    // One version byte, the 434-byte record, a two-byte count and two 8-byte addresses: 453 bytes.
    ASSERT_EQ(saved.size(), 1u + 434 + 2 + 16);
    EXPECT_EQ(GetCounted(saved, 1 + 156), "D:\\DIFFS\\FILES.BBS");
    // The 134 bytes from 300 to the end of the record have no source in the older layouts and must
    // not carry leftovers such as the "link" text.
    EXPECT_EQ(saved.substr(1 + 300, 134), std::string(134, '\0')) << "reserved and links zero";
    EXPECT_EQ(saved.substr(1 + 434), Count(2) + Address(2, 280, 3) + Address(2, 280, 9));
    EXPECT_EQ(LoadMagicDatabase(run, db), 0);
    EXPECT_FALSE(MagicDatabaseChanged(db)) << "the file as this code wrote it";
  }
}

TEST_F(DatabaseTest, ConvertedListFileFollowsTheFileBaseType) {
  struct Case {
    uint8_t type;
    const char* destination;
    const char* list;
  };
  // Type 0 takes the destination itself, type 1 adds FILES.BBS, and types 2 and 3 give an empty
  // name. The "/srv/diffs" case has no closing separator, so one must be put in before the file
  // name, and it is a slash and not a backslash.
  for (const Case& c : {Case{0, "D:\\DIFFS\\", "D:\\DIFFS\\"}, Case{1, "D:\\DIFFS\\", "D:\\DIFFS\\FILES.BBS"},
                        Case{1, "/srv/diffs", "/srv/diffs/FILES.BBS"}, Case{2, "D:\\DIFFS\\", ""},
                        Case{3, "D:\\DIFFS\\", ""}}) {
    SCOPED_TRACE(c.list);
    // The type has to be set before the loads, since the list file name is made up during
    // conversion and then stored in the record.
    run.cfg.SetByte(cfg::kFileBaseType, c.type);
    std::string r = PreviousMagicBytes("X", 'A');
    PutJunkCounted(r, 95, 60, c.destination);
    // An otherwise empty layout 255 area record; only its destination at 83 matters, so that
    // magics and areas can be held to the same expected name.
    std::string a(181, '\0');
    PutJunkCounted(a, 83, 60, c.destination);
    WriteBytes(Cfg("OLVEX.FLS"), Layout(255) + r + Count(0));
    WriteBytes(Cfg("OLVEX.ARE"), Layout(255) + a + Count(0));
    MagicDatabase magics;
    EXPECT_EQ(LoadMagicDatabase(run, magics), 0);
    AreaDatabase areas;
    EXPECT_EQ(LoadAreaDatabase(run, areas), 0);
    EXPECT_EQ(magics.records.at(0).ListFile(), c.list);
    EXPECT_EQ(areas.records.at(0).ListFile(), c.list);
  }
}

TEST_F(DatabaseTest, MagicWithoutAValidGroupIsCorrectedAtEveryLoad) {
  // A space, a lower-case letter, zero and 254 all end up as a space. For a magic 254 has no
  // special meaning, whereas for an area it marks a pending one.
  for (char group : {' ', 'a', '\0', static_cast<char>(254)}) {
    SCOPED_TRACE(static_cast<int>(group));
    WriteBytes(Cfg("OLVEX.FLS"), Layout(254) + MagicBytes("NODELIST", group, RecentDay()));
    MagicDatabase db;
    EXPECT_EQ(LoadMagicDatabase(run, db), 0);
    EXPECT_EQ(db.records.at(0).Group(), ' ');
    EXPECT_TRUE(MagicDatabaseChanged(db));
    // The save stores the space, and the next load marks it as changed again. Callers must
    // therefore not take a changed magic database as a sign that a user edited something.
    SaveMagicDatabase(run, db);
    EXPECT_EQ(LoadMagicDatabase(run, db), 0);
    EXPECT_TRUE(MagicDatabaseChanged(db)) << "a magic with no group is written back every time";
  }
}

TEST_F(DatabaseTest, FlowCounterRestartsWhenItsStartIsInTheFutureOrLongAgo) {
  struct Case {
    int64_t startBeforeToday;
    bool restarted;
  };
  // The edges are 200 days, still kept, and 201 days, restarted. A start of -1 days before today
  // is tomorrow, as after a clock that was set back.
  for (const Case& c : {Case{0, false}, Case{200, false}, Case{201, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.startBeforeToday);
    const auto start = static_cast<int32_t>(Today() - c.startBeforeToday);
    WriteBytes(Cfg("OLVEX.FLS"), Layout(254) + MagicBytes("M", 'A', start));
    WriteBytes(Cfg("OLVEX.ARE"), Layout(254) + AreaBytes("T", 'A', start));
    MagicDatabase magics;
    EXPECT_EQ(LoadMagicDatabase(run, magics), 0);
    AreaDatabase areas;
    EXPECT_EQ(LoadAreaDatabase(run, areas), 0);
    EXPECT_EQ(magics.records[0].FlowStart(), c.restarted ? Today() : start);
    // A restart clears the amount together with the date; the old kilobytes counted from today
    // would give a far too high flow. 4321 and 777 are the amounts the byte builders store.
    EXPECT_EQ(magics.records[0].FlowKBytes(), c.restarted ? 0 : 4321);
    EXPECT_EQ(areas.records[0].FlowStart(), c.restarted ? Today() : start);
    EXPECT_EQ(areas.records[0].FlowKBytes(), c.restarted ? 0 : 777);
    // The restart must count as a change, or the old start would stay in the file and be corrected
    // anew at each load.
    EXPECT_EQ(MagicDatabaseChanged(magics), c.restarted);
    EXPECT_EQ(AreaDatabaseChanged(areas), c.restarted);
  }
}

// ---- file-area database ----------------------------------------------------------------------

TEST_F(DatabaseTest, CurrentAreaLayoutLoadsUnchangedAndSavesTheSameBytes) {
  const std::string file =
      Layout(254) +
      AreaBytes("NODESEGS", 'Z', RecentDay(),
                {AreaNode(Address(2, 280, 1), kAccessReceive), AreaNode(Address(2, 280, 5), kAccessSend | kAccessReceive)}) +
      AreaBytes("OPEN", ' ', RecentDay());
  // The second area has a space as its group. For an area that is valid, so the file must load as
  // unchanged, which the same group in a magic would prevent.
  WriteBytes(Cfg("OLVEX.ARE"), file);

  AreaDatabase db;
  ASSERT_EQ(LoadAreaDatabase(run, db), 0);
  ASSERT_EQ(db.records.size(), 2u);
  const TicAreaRecord& a = db.records[0];
  EXPECT_EQ(a.Areatag(), "NODESEGS");
  EXPECT_EQ(a.Description(), "Nodelist segments");
  EXPECT_EQ(a.Group(), 'Z');
  EXPECT_EQ(a.Destination(), "C:\\FILES\\SEG\\");
  EXPECT_EQ(a.ListFile(), "C:\\FILES\\SEG\\FILES.BBS");
  EXPECT_TRUE(a.Option(kAreaSaveInfo));
  EXPECT_TRUE(a.Option(kAreaUseReplace));
  EXPECT_FALSE(a.Option(kAreaAutoHatch));
  EXPECT_TRUE(a.Option(kAreaPublic));
  EXPECT_TRUE(a.Option(kAreaExactMatch));
  EXPECT_EQ(a.LastScan(), 0x11223344u);
  EXPECT_EQ(a.FlowKBytes(), 777);
  EXPECT_EQ(a.AreaNumber(), 9);
  // Options2 is a byte of its own at 220, behind the area number, and not a continuation of the
  // option bits at 205.
  EXPECT_EQ(a.Options2(), 1);
  ASSERT_EQ(a.nodes.size(), 2u);
  EXPECT_TRUE(a.nodes[0].Receive());
  EXPECT_FALSE(a.nodes[0].Send());
  EXPECT_TRUE(a.nodes[1].Send());
  EXPECT_FALSE(db.hasPendingArea);
  EXPECT_FALSE(AreaDatabaseChanged(db));

  ASSERT_TRUE(SaveAreaDatabase(run, db));
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.ARE")), file);
}

TEST_F(DatabaseTest, AreaNodeListsAreSortedAndTheirLinksIgnored) {
  // Access values 1, 2 and 3 label the entries, so the two with the same address can be told apart
  // after sorting. The last argument asks for filled links.
  WriteBytes(Cfg("OLVEX.ARE"),
             Layout(254) + AreaBytes("T", 'A', RecentDay(),
                                     {AreaNode(Address(2, 280, 9), 1, true), AreaNode(Address(2, 280, 5), 2, true),
                                      AreaNode(Address(2, 280, 9), 3, true)}));
  AreaDatabase db;
  EXPECT_EQ(LoadAreaDatabase(run, db), 0);
  const auto& nodes = db.records.at(0).nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0], (AreaNodeEntry{{2, 280, 5, 0}, 2}));
  EXPECT_EQ(nodes[1], (AreaNodeEntry{{2, 280, 9, 0}, 3})) << "the later one goes in front";
  EXPECT_EQ(nodes[2], (AreaNodeEntry{{2, 280, 9, 0}, 1}));
  // The lookup stops at the first match, so for a node listed twice the access of the later entry
  // in the file applies.
  EXPECT_EQ(FindNodeEntry(db.records[0].nodes, {2, 280, 9, 0})->access, 3);
  EXPECT_EQ(FindNodeEntry(db.records[0].nodes, {2, 280, 9, 1}), nullptr);
  // Links are no content: the fingerprint does not see them, the writer writes zeros.
  EXPECT_FALSE(AreaDatabaseChanged(db)) << "sorting while loading is no change";
  SaveAreaDatabase(run, db);
  const std::string saved = ReadBytes(Cfg("OLVEX.ARE"));
  // The node list starts after the version byte, the 358-byte record and the two-byte count, at
  // offset 361. The first 17 bytes there must be the lowest address with its links cleared.
  EXPECT_EQ(saved.substr(1 + 358 + 2, 17), AreaNode(Address(2, 280, 5), 2));
}

TEST_F(DatabaseTest, AreaGroupsAreCorrectedAndPendingAreasNoted) {
  struct Case {
    char stored, loaded;
    bool changed, pending;
  };
  // '[' follows 'Z' in ASCII, so it tests the upper edge of the letters. The value 254 is kept as
  // it is and reported through hasPendingArea, without counting as a change.
  for (const Case& c : {Case{' ', ' ', false, false}, Case{'0', '0', false, false},
                        Case{static_cast<char>(254), static_cast<char>(254), false, true},
                        Case{'a', ' ', true, false}, Case{'[', ' ', true, false}}) {
    // Going through unsigned char shows 254 in the trace, where a signed char would give -2.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.stored)));
    WriteBytes(Cfg("OLVEX.ARE"), Layout(254) + AreaBytes("T", c.stored, RecentDay()));
    AreaDatabase db;
    EXPECT_EQ(LoadAreaDatabase(run, db), 0);
    EXPECT_EQ(db.records.at(0).Group(), c.loaded);
    EXPECT_EQ(AreaDatabaseChanged(db), c.changed);
    EXPECT_EQ(db.hasPendingArea, c.pending);
  }
}

// Layout 255, 181 bytes: tag 0 (20), description 21, group 82, destination 83, options 144.
// Oldest layout, 147 bytes: tag 0 (10), description 11, group 72, destination 73, options 134.
TEST_F(DatabaseTest, OlderAreaLayoutsAreConverted) {
  std::string previous(181, '\0');
  // The tag is exactly 20 characters long and fills its field, so a converter that cuts the last
  // character or reads the short layout's width fails.
  PutJunkCounted(previous, 0, 20, "LONGER_AREA_TAG_NAME");
  PutJunkCounted(previous, 21, 60, "Twenty characters");
  previous[82] = 'K';
  PutJunkCounted(previous, 83, 60, "E:\\TIC\\");
  previous[144] = static_cast<char>(0xFF);
  std::string oldest(147, '\0');
  // Ten characters are the most the oldest tag can hold. As with the magics, the shorter field
  // moves what follows 10 bytes forward: group 72 for 82, options 134 for 144.
  PutJunkCounted(oldest, 0, 10, "TEN_CHARS!");
  PutJunkCounted(oldest, 11, 60, "Ten characters");
  oldest[72] = static_cast<char>(254);
  PutJunkCounted(oldest, 73, 60, "E:\\TIC\\");
  oldest[134] = static_cast<char>(0xFF);
  struct Case {
    std::string file, tag, description;
    char group;
    uint8_t options;
  };
  const std::string nodes = Count(1) + AreaNode(Address(2, 280, 5), 3, true);
  // Both records store 0xFF as options. Layout 255 keeps them as they are, while the oldest layout
  // must lose bit 2: 0xFF without 0x04 is 0xFB.
  for (const Case& c : {Case{Layout(255) + previous + nodes, "LONGER_AREA_TAG_NAME", "Twenty characters", 'K', 0xFF},
                        Case{oldest + nodes, "TEN_CHARS!", "Ten characters", static_cast<char>(254), 0xFB}}) {
    SCOPED_TRACE(c.tag);
    WriteBytes(Cfg("OLVEX.ARE"), c.file);
    AreaDatabase db;
    const int32_t before = static_cast<int32_t>(CurrentPackedTime(run));
    ASSERT_EQ(LoadAreaDatabase(run, db), 0);
    const int32_t after = static_cast<int32_t>(CurrentPackedTime(run));
    ASSERT_EQ(db.records.size(), 1u);
    const TicAreaRecord& a = db.records[0];
    EXPECT_EQ(a.Areatag(), c.tag);
    EXPECT_EQ(a.Description(), c.description);
    EXPECT_EQ(a.Group(), c.group);
    EXPECT_EQ(a.Destination(), "E:\\TIC\\");
    EXPECT_EQ(a.Options(), c.options);
    EXPECT_EQ(a.ListFile(), "E:\\TIC\\FILES.BBS");
    EXPECT_GE(static_cast<int32_t>(a.LastScan()), before);
    EXPECT_LE(static_cast<int32_t>(a.LastScan()), after);
    EXPECT_EQ(a.FlowStart(), Today());
    EXPECT_EQ(a.FlowKBytes(), 0);
    EXPECT_EQ(a.AreaNumber(), 0);
    EXPECT_EQ(a.Options2(), 0);
    EXPECT_EQ(a.nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, 3}}));
    // The pending mark survives a conversion and is noted in the same load, so older files need no
    // second pass.
    EXPECT_EQ(db.hasPendingArea, c.group == static_cast<char>(254));
    EXPECT_TRUE(AreaDatabaseChanged(db));
    ASSERT_TRUE(SaveAreaDatabase(run, db));
    const std::string saved = ReadBytes(Cfg("OLVEX.ARE"));
    ASSERT_EQ(saved.size(), 1u + 358 + 2 + 17);
    EXPECT_EQ(saved.substr(1 + 221, 137), std::string(137, '\0'));
    EXPECT_EQ(LoadAreaDatabase(run, db), 0);
    EXPECT_FALSE(AreaDatabaseChanged(db));
  }
}

// ---- change detection -------------------------------------------------------------------------

TEST_F(DatabaseTest, ChangedSeesEveryEditAndNothingElse) {
  WriteBytes(Cfg("OLVEX.NDE"), Layout(254) + NodeBytes(Address(2, 280, 5), "Jane"));
  WriteBytes(Cfg("OLVEX.FLS"), Layout(254) + MagicBytes("NODELIST", 'A', RecentDay(), {Address(2, 280, 5)}));
  WriteBytes(Cfg("OLVEX.ARE"), Layout(254) + AreaBytes("SEGS", 'A', RecentDay(), {AreaNode(Address(2, 280, 5), 2)}));
  NodeDatabase nodes;
  MagicDatabase magics;
  AreaDatabase areas;
  // An ASSERT inside the lambda leaves only the lambda and not the test, so the lines after load()
  // still run when it fails.
  auto load = [&] {
    EXPECT_EQ(LoadNodeDatabase(run, nodes), 0);
    EXPECT_EQ(LoadMagicDatabase(run, magics), 0);
    EXPECT_EQ(LoadAreaDatabase(run, areas), 0);
    ASSERT_FALSE(NodeDatabaseChanged(nodes));
    ASSERT_FALSE(MagicDatabaseChanged(magics));
    ASSERT_FALSE(AreaDatabaseChanged(areas));
  };
  load();
  // The three edits differ in kind: a single flag bit, an emptied node list, and one access value
  // inside a list entry. Detection has to cover the lists behind the records as well as the
  // records.
  nodes.records[0].SetFlag(kNodeHold, true);
  EXPECT_TRUE(NodeDatabaseChanged(nodes));
  magics.records[0].nodes.clear();
  EXPECT_TRUE(MagicDatabaseChanged(magics));
  areas.records[0].nodes[0].access = 3;
  EXPECT_TRUE(AreaDatabaseChanged(areas));

  // Loading into the edited databases must bring them back to unchanged, so the edits above do not
  // disturb the checks below.
  load();
  AgeFlow(magics.records[0], Today());  // 5 days: nothing to age
  FindNode(nodes, {2, 280, 5, 0})->zicList.push_back({"C:\\OUT\\X.TIC", true});
  EXPECT_FALSE(MagicDatabaseChanged(magics));
  EXPECT_FALSE(NodeDatabaseChanged(nodes)) << "the ZIC queue is not kept in the file";
  // The copy equals an existing record, so the change can be seen only in the number of records.
  // Pushing an element of the same vector is allowed; push_back copes with the reallocation.
  areas.records.push_back(areas.records[0]);
  EXPECT_TRUE(AreaDatabaseChanged(areas));
}

// ---- damaged files ----------------------------------------------------------------------------

TEST_F(DatabaseTest, ARecordCutShortIsReportedAndDropped) {
  struct Case {
    const char* name;
    std::string file;
    size_t whole;
  };
  const std::string magic = MagicBytes("M", 'A', RecentDay(), {Address(2, 280, 5), Address(2, 280, 6)});
  const std::string area = AreaBytes("T", 'A', RecentDay(), {AreaNode(Address(2, 280, 5), 2)});
  // The cuts fall in different places: inside a record, inside the last address of a list, between
  // the two bytes of a count, and in the older area layout. In the last case each byte is 'x', so
  // the length bytes read 120, more than the fields hold, and the whole record must still load.
  for (const Case& c :
       {Case{"OLVEX.NDE", Layout(254) + NodeBytes(Address(2, 280, 1), "A") + NodeBytes(Address(2, 280, 2), "B").substr(0, 100), 1},
        Case{"OLVEX.FLS", Layout(254) + magic + magic.substr(0, magic.size() - 3), 1},  // node list short
        Case{"OLVEX.FLS", Layout(254) + magic + magic.substr(0, 435), 1},               // count half there
        Case{"OLVEX.ARE", Layout(254) + area + area + area.substr(0, 200), 2},
        Case{"OLVEX.ARE", Layout(255) + std::string(181, 'x') + Count(0) + std::string(100, 'y'), 1}}) {
    SCOPED_TRACE(c.name + std::to_string(c.file.size()));
    screen.str("");
    // Screen and log are emptied for each case, so a message left by an earlier one cannot satisfy
    // the search.
    fs::remove(LogName());
    WriteBytes(Cfg(c.name), c.file);
    size_t loaded = 0;
    if (std::string(c.name) == "OLVEX.NDE") {
      NodeDatabase db;
      EXPECT_EQ(LoadNodeDatabase(run, db), 0);
      loaded = db.records.size();
    } else if (std::string(c.name) == "OLVEX.FLS") {
      MagicDatabase db;
      EXPECT_EQ(LoadMagicDatabase(run, db), 0);
      loaded = db.records.size();
      // The damage must not reach the whole record in front, which keeps its two nodes.
      EXPECT_EQ(db.records.at(0).nodes.size(), 2u);
    } else {
      AreaDatabase db;
      EXPECT_EQ(LoadAreaDatabase(run, db), 0);
      loaded = db.records.size();
    }
    EXPECT_EQ(loaded, c.whole);
    // Records are numbered from 1 in the message: with one whole record the damaged one is "record
    // 2". The text is compared only up to the comma, leaving the rest of the message free.
    const std::string line = Cfg(c.name) + " ends in a record cut short (record " +
                             std::to_string(c.whole + 1) + ", ";
    EXPECT_NE(screen.str().find(line), std::string::npos) << screen.str();
    EXPECT_NE(Log().find(line), std::string::npos);
  }
}

TEST_F(DatabaseTest, RandomBytesNeverCrashTheLoaders) {
  // The seed is fixed, so a failure comes back with the same bytes on the next run.
  std::mt19937 rng(13);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(rng() % 3000, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    // Of each three rounds, one starts with 254, one with 255, and one keeps its random first
    // byte, which is mostly read as the oldest layout. Purely random files would hardly ever reach
    // the two versioned layouts.
    if (!bytes.empty() && i % 3 != 2) bytes[0] = static_cast<char>(254 + i % 3);
    const auto span = AsBytes(bytes);
    NodeDatabase nodes;
    ParseNodeDatabase(run, span, nodes);
    MagicDatabase magics;
    ParseMagicDatabase(run, span, magics);
    AreaDatabase areas;
    ParseAreaDatabase(run, span, areas);
    // 76, 231 and 147 are the smallest record sizes of the three files, those of the oldest
    // layouts. More records than this would mean that a loader read past the end or made records
    // up.
    EXPECT_LE(nodes.records.size(), bytes.size() / 76);
    EXPECT_LE(magics.records.size(), bytes.size() / 231);
    EXPECT_LE(areas.records.size(), bytes.size() / 147);
    for (const TicAreaRecord& a : areas.records) {
      // Whatever byte was stored, the loader leaves only a space, the pending mark or a valid
      // group letter, and code that uses the group may rely on that.
      EXPECT_TRUE(a.Group() == ' ' || a.Group() == kPendingGroup || IsGroupLetter(a.Group()));
      EXPECT_TRUE(std::is_sorted(a.nodes.begin(), a.nodes.end(), [](const auto& x, const auto& y) {
        return AddressLess(x.address, y.address);
      }));
    }
    // Whatever was loaded saves and loads again unchanged.
    const std::string again = EncodeAreaDatabase(areas);
    AreaDatabase reloaded;
    ParseAreaDatabase(run, AsBytes(again), reloaded);
    EXPECT_EQ(EncodeAreaDatabase(reloaded), again);
  }
}

// ---- saving -------------------------------------------------------------------------------------

TEST_F(DatabaseTest, ASaveThatFailsHalfWayLeavesTheOldFileWhole) {
  std::string file = Layout(254);
  // Forty areas of 360 bytes make the old file 14401 bytes, itself above the limit of 4096, so a
  // save that wrote straight into it could not leave it whole.
  for (int i = 0; i < 40; ++i) file += AreaBytes("AREA" + std::to_string(i), 'A', RecentDay());
  WriteBytes(Cfg("OLVEX.ARE"), file);
  AreaDatabase db;
  EXPECT_EQ(LoadAreaDatabase(run, db), 0);
  db.records.resize(60, db.records[0]);  // larger than the limit below
  const bool saved = WithFileSizeLimit(4096, [&] { return SaveAreaDatabase(run, db); });
  EXPECT_FALSE(saved);
  // The old content has to survive byte for byte, so the new content may take the file's place
  // only after it has been written completely.
  EXPECT_EQ(ReadBytes(Cfg("OLVEX.ARE")), file);
  EXPECT_EQ(DirectoryNames(tmp / "cfg"), std::vector<std::string>{"OLVEX.ARE"}) << "no temporary left";
  // The reason is the system's text for EFBIG, the error a write gives once the process's file
  // size limit is reached.
  EXPECT_NE(screen.str().find("Could not write " + Cfg("OLVEX.ARE") + ": File too large"), std::string::npos)
      << screen.str();
  EXPECT_NE(Log().find("Could not write " + Cfg("OLVEX.ARE")), std::string::npos);
}

TEST_F(DatabaseTest, SaveWritesZerosIntoTheLinksAndAtMost65535Nodes) {
  MagicDatabase magics;
  EXPECT_EQ(LoadMagicDatabase(run, magics), ENOENT);  // no file yet
  MagicRecord m;
  m.SetMagicName("BIG");
  m.SetGroup('A');
  // Offset 219 is the link between the days and the commands, 426 and 433 are the first and last
  // byte of the links that end the record. Setting them through raw goes round the setters.
  m.raw[219] = m.raw[426] = m.raw[433] = 0x5A;  // links someone filled in
  // The count in the file has 16 bits. Without a limit 70000 would be stored as 70000 - 65536 =
  // 4464, and the addresses beyond that would be read as further records.
  m.nodes.assign(70000, NetAddress{2, 280, 5, 0});
  magics.records.push_back(m);
  ASSERT_TRUE(SaveMagicDatabase(run, magics));
  const std::string saved = ReadBytes(Cfg("OLVEX.FLS"));
  // The size shows that the list itself is cut to match the count; the surplus nodes are dropped
  // and the save still reports success.
  ASSERT_EQ(saved.size(), 1u + 434 + 2 + 65535 * 8);
  EXPECT_EQ(saved[1 + 219], 0);
  EXPECT_EQ(saved.substr(1 + 426, 8), std::string(8, '\0'));
  EXPECT_EQ(Get16(saved, 1 + 434), 65535u);
}

TEST_F(DatabaseTest, DebugLinesNameEachStep) {
  run.opts.runSet.Add(kMemDebug);
  NodeDatabase nodes;
  MagicDatabase magics;
  AreaDatabase areas;
  EXPECT_EQ(LoadNodeDatabase(run, nodes), ENOENT);  // no file yet
  EXPECT_EQ(LoadMagicDatabase(run, magics), ENOENT);  // no file yet
  EXPECT_EQ(LoadAreaDatabase(run, areas), ENOENT);  // no file yet
  // Each save writes and then frees its database, which explains the "Removing" line after each
  // "Writing" line in the expected text.
  SaveNodeDatabase(run, nodes);
  SaveMagicDatabase(run, magics);
  SaveAreaDatabase(run, areas);
  const std::string expected =
      "* Reading node database from: " + Cfg("OLVEX.NDE") + "\n" +
      "* Reading magic's database from: " + Cfg("OLVEX.FLS") + "\n" +
      "* Reading tick database from: " + Cfg("OLVEX.ARE") + "\n" +
      "* Writing node database to: " + Cfg("OLVEX.NDE") + "\n" +
      "* Removing Node database from memory\n" +
      "* Writing magic's database to: " + Cfg("OLVEX.FLS") + "\n" +
      "* Removing File database from memory\n" +
      "* Writing tick database to: " + Cfg("OLVEX.ARE") + "\n" +
      "* Removing TIC File database from memory\n";
  // Comparing the whole screen also fixes the order of the steps and shows that the three missing
  // files add no line of their own.
  EXPECT_EQ(screen.str(), expected);
}

// ---- lookups, our address, flow --------------------------------------------------------------

TEST_F(DatabaseTest, LookupsAreExact) {
  // Two magics share a name and differ in group, to show which one is found. Here the earlier one
  // in the file wins, unlike nodes with equal addresses, where the later one is put in front.
  WriteBytes(Cfg("OLVEX.FLS"), Layout(254) + MagicBytes("NODELIST", 'A', RecentDay()) +
                                   MagicBytes("NODELIST", 'B', RecentDay()));
  WriteBytes(Cfg("OLVEX.ARE"), Layout(254) + AreaBytes("SEGS", 'A', RecentDay()));
  MagicDatabase magics;
  EXPECT_EQ(LoadMagicDatabase(run, magics), 0);
  AreaDatabase areas;
  EXPECT_EQ(LoadAreaDatabase(run, areas), 0);
  ASSERT_NE(FindMagic(magics, "NODELIST"), nullptr);
  EXPECT_EQ(FindMagic(magics, "NODELIST")->Group(), 'A') << "the first one";
  EXPECT_EQ(FindMagic(magics, "nodelist"), nullptr);
  EXPECT_EQ(FindMagic(magics, "NODE"), nullptr);
  // The result points into the vector and is not a copy, so it holds only until records are added
  // or removed.
  EXPECT_EQ(FindArea(areas, "SEGS"), &areas.records[0]);
  EXPECT_EQ(FindArea(areas, "SEGS "), nullptr);

  std::vector<NetAddress> list{{2, 280, 5, 0}};
  // The same lookup works on a magic's plain address list and on an area's entries with access
  // rights.
  EXPECT_EQ(FindNodeEntry(list, {2, 280, 5, 0}), &list[0]);
  EXPECT_EQ(FindNodeEntry(list, {1, 280, 5, 0}), nullptr);
}

TEST_F(DatabaseTest, OurAddressForANode) {
  // Address table: 1 = 2:280/1, 2 = 1:100/5, 3 = 2:280/1.7.
  struct Case {
    NetAddress node;
    uint8_t useAka;
    int number;
  };
  // With aka 0 the number follows from the node's address: 1:100/9 gets entry 2, and zone 3, which
  // matches nothing, gets entry 1. Aka 3 is taken as given even though its zone differs, and 200,
  // which is not in the table, falls back to the choice by address.
  for (const Case& c : {Case{{1, 100, 9, 0}, 0, 2}, Case{{2, 280, 9, 0}, 0, 1}, Case{{3, 1, 1, 0}, 0, 1},
                        Case{{1, 100, 9, 0}, 3, 3}, Case{{1, 100, 9, 0}, 200, 2}}) {
    NodeRecord n;
    n.SetAddress(c.node);
    n.SetUseAka(c.useAka);
    EXPECT_EQ(OurAddressNumber(run, n), c.number) << AddressText(c.node, true) << " aka " << int(c.useAka);
    EXPECT_EQ(OurAddress(run, n), run.cfg.Address(c.number).address);
  }
}

TEST_F(DatabaseTest, FlowAgeingAndText) {
  struct Case {
    int64_t days;  // today - FlowStart
    int32_t kbytes, agedKbytes;
    int64_t agedStart;  // relative to today
  };
  // 101 days: 10100 - (10100 div 101) * 50 = 5100, start 50 days later.
  for (const Case& c : {Case{100, 10100, 10100, -100}, Case{101, 10100, 5100, -51},
                        Case{150, 1000, 1000 - (1000 / 150) * 50, -100}, Case{120, 50, 50, -70}}) {
    SCOPED_TRACE(c.days);
    TicAreaRecord a;
    a.SetFlowStart(static_cast<int32_t>(Today() - c.days));
    a.SetFlowKBytes(c.kbytes);
    // Ageing takes 50 average days off the amount and moves the start by the same 50 days, so the
    // daily average stays about the same. In the 120-day case 50 div 120 is 0: the amount stays at
    // 50 but the start still moves from -120 to -70.
    AgeFlow(a, Today());
    EXPECT_EQ(a.FlowKBytes(), c.agedKbytes);
    EXPECT_EQ(a.FlowStart(), Today() + c.agedStart);
  }
  MagicRecord m;
  m.SetFlowStart(static_cast<int32_t>(Today()));
  // 5 * 1024 + 1023 is one byte short of 6 KB and is counted as 5, so a part of a kilobyte is
  // dropped.
  AddFlow(m, 5 * 1024 + 1023);
  EXPECT_EQ(m.FlowKBytes(), 5);
  EXPECT_EQ(FlowText(m, Today()), "(  150 K)") << "a start today counts as one day: 5 x 30";
  EXPECT_EQ(DayNumber(run), Today());
  m.SetFlowKBytes(0);
  // Zero kilobytes get a text of their own in place of a computed 0 K.
  EXPECT_EQ(FlowText(m, Today()), "(No flow)");
}

}  // namespace
}  // namespace olvex::test
