// The bounds-checked byte reader and the raw-record decoder built on it.
#include "config/bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/types.h"

namespace olvex {
namespace {

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\xFE\xFF\x03" "abcd" "xy\0z", 18);
  ByteReader in(AsBytes(bytes));
  EXPECT_EQ(in.U8(), 0x01);
  EXPECT_EQ(in.U16(), 0x0302);
  EXPECT_EQ(in.U32(), 0x07060504u);
  EXPECT_EQ(in.S16(), -2);
  EXPECT_EQ(in.Position(), 9u);
  EXPECT_EQ(in.Counted(4), "abc");  // length byte 3 of a field of 4
  EXPECT_EQ(in.Field(4), "xy");     // ends at its NUL
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ByteReader, ClampsACountedLengthToItsCapacity) {
  const std::string bytes("\xC8" "abc", 4);  // a length of 200 in a field of 3
  ByteReader in(AsBytes(bytes));
  EXPECT_EQ(in.Counted(3), "abc");
  EXPECT_TRUE(in.Ok());
}

TEST(ByteReader, AReadPastTheEndGivesZerosAndStaysFailed) {
  const std::string bytes("\x11\x22\x33", 3);
  ByteReader in(AsBytes(bytes));
  EXPECT_EQ(in.U16(), 0x2211);
  EXPECT_EQ(in.U32(), 0u);  // two bytes wanted beyond the one left
  EXPECT_FALSE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(in.U8(), 0);  // the last byte is not handed out after the failure
  EXPECT_EQ(in.Counted(5), "");
  EXPECT_FALSE(in.Ok());
}

TEST(ByteReader, SeekWithinAndBeyondTheData) {
  const std::string bytes("\x01\x02\x03\x04", 4);
  ByteReader in(AsBytes(bytes));
  EXPECT_TRUE(in.Seek(2));
  EXPECT_EQ(in.U16(), 0x0403);
  EXPECT_TRUE(in.Seek(4));  // the end itself is a place
  EXPECT_TRUE(in.Ok());
  EXPECT_FALSE(in.Seek(5));
  EXPECT_FALSE(in.Ok());
  EXPECT_FALSE(in.Seek(0));  // a failed reader stays failed
  EXPECT_EQ(in.U8(), 0);
}

struct Probe : RawRecord<Probe, 4> {};

TEST(RawRecord, DecodeRefusesAShortSpanAndReadMarksTheReader) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06", 6);
  EXPECT_FALSE(Probe::Decode(AsBytes(bytes).first(3)).has_value());
  const std::optional<Probe> p = Probe::Decode(AsBytes(bytes));  // the first four bytes
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->raw, (std::array<uint8_t, 4>{1, 2, 3, 4}));

  ByteReader in(AsBytes(bytes));
  EXPECT_EQ(Probe::Read(in).raw, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(Probe::Read(in).raw, (std::array<uint8_t, 4>{}));  // two bytes left: zeros
  EXPECT_FALSE(in.Ok());
}

}  // namespace
}  // namespace olvex
