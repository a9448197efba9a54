// Records of the file manager's databases, byte for byte as they stand in OLVEX.NDE,
// OLVEX.FLS, OLVEX.ARE and OLVEX.DUP.
//
//   NodeRecord (126)     one FidoNet system: address, sysop, password, groups, flags
//   MagicRecord (434)    one magic name: mask, destination, list file, flow counter
//   TicAreaRecord (358)  one TIC file area: tag, destination, options, flow counter
//   AreaNodeEntry (17)   a node of an area with its Receive and Send rights
//   DupeRecord (8)       a dupe key and the packed time it was added
//
// The three database records keep their raw bytes, so bytes the accessors do not touch
// (past a counted string's length, reserved fields) are written back as found. Their link
// fields are memory-only: always zero in raw; the lists they stood for are the C++ members
// (`nodes`, `zicList`). Read decodes a record through a ByteReader; Encode writes it.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/bytes.h"
#include "config/types.h"

namespace olvex {

constexpr size_t kNodeRecordSize = 126;
constexpr size_t kMagicRecordSize = 434;
constexpr size_t kTicAreaRecordSize = 358;
constexpr size_t kAreaNodeEntrySize = 17;
constexpr size_t kDupeRecordSize = 8;
constexpr size_t kNetAddressSize = 8;

// Address order: zone, net, node, point, each ascending (signed).
inline bool AddressLess(const NetAddress& a, const NetAddress& b) {
  return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

// A group letter: '0'..'9' or 'A'..'Z'.
inline bool IsGroupLetter(char g) { return (g >= '0' && g <= '9') || (g >= 'A' && g <= 'Z'); }

// The groups a node has access to: a 6-byte bit set of the characters '0'..'_'.
struct GroupSet {
  std::array<uint8_t, 6> bits{};
  bool Has(char g) const {
    const std::optional<size_t> i = Bit(g);
    return i && ((bits[*i / 8] >> (*i % 8)) & 1);
  }
  void Set(char g, bool on) {
    const std::optional<size_t> i = Bit(g);
    if (!i) return;
    const uint8_t mask = static_cast<uint8_t>(1u << (*i % 8));
    bits[*i / 8] = static_cast<uint8_t>(on ? bits[*i / 8] | mask : bits[*i / 8] & ~mask);
  }
  // The bit of g: '0' is bit 0 of the first byte; none for a character outside '0'..'_'.
  static std::optional<size_t> Bit(char g) {
    const size_t c = static_cast<unsigned char>(g);
    if (c < '0' || c - '0' >= 48) return std::nullopt;
    return c - '0';
  }
  void Flip(char g) { Set(g, !Has(g)); }
  static GroupSet Of(char g) {
    GroupSet set;
    set.Set(g, true);
    return set;
  }
  // The member group letters, digits first, then letters.
  std::string Letters() const {
    std::string s;
    for (char g = '0'; g <= 'Z'; ++g)
      if (IsGroupLetter(g) && Has(g)) s += g;
    return s;
  }
  // The last member group letter in that order; fallback when there is none.
  char Highest(char fallback) const {
    const std::string letters = Letters();
    return letters.empty() ? fallback : letters.back();
  }
  bool operator==(const GroupSet&) const = default;
};

// ---- NodeRecord ---------------------------------------------------------------------------
// Flags bits.
enum NodeFlag : int {
  kNodeOldFashioned = 0,
  kNodeCrash = 1,
  kNodeHold = 2,
  kNodePvt = 3,
  kNodeDirect = 4,
  kNodeImm = 5,
  kNodeForward = 6,
  kNodeNotify = 7,
  kNodeUplink = 8,
  kNodeZic = 9,
  kNodeRemoteMaint = 10,
  kNodeKill = 11,
};

// A file waiting for a node's ZIC archive; deleteAfterPacking for TIC files made for it.
struct ZicCell {
  std::string path;
  bool deleteAfterPacking = false;
};

struct NodeRecord : RawRecord<NodeRecord, kNodeRecordSize> {
  // Memory only: the node's ZIC queue, head first.
  std::vector<ZicCell> zicList;

  NetAddress Address() const { return DecodeAddress(&raw[0]); }
  void SetAddress(const NetAddress& a) { EncodeAddress(&raw[0], a); }
  std::string SysopName() const { return DecodeCounted(&raw[8], 30); }
  void SetSysopName(std::string_view s) { EncodeCounted(&raw[8], 30, s); }
  std::string Password() const { return DecodeCounted(&raw[43], 20); }
  void SetPassword(std::string_view s) { EncodeCounted(&raw[43], 20, s); }
  // 0 = our address chosen automatically, 1..10 = address-table entry. Any other stored
  // value counts as 0, so that no caller indexes past the table.
  uint8_t UseAka() const { return raw[64] <= 10 ? raw[64] : 0; }
  void SetUseAka(uint8_t n) { raw[64] = n; }
  uint16_t Flags() const { return DecodeFixed16(&raw[65]); }
  void SetFlags(uint16_t f) { EncodeFixed16(&raw[65], f); }
  bool Flag(int bit) const { return (Flags() >> bit) & 1; }
  void SetFlag(int bit, bool on) {
    const uint16_t f = Flags();
    SetFlags(on ? static_cast<uint16_t>(f | (1u << bit)) : static_cast<uint16_t>(f & ~(1u << bit)));
  }
  std::string ManagerName() const { return DecodeCounted(&raw[67], 30); }
  void SetManagerName(std::string_view s) { EncodeCounted(&raw[67], 30, s); }
  GroupSet Groups() const {
    GroupSet g;
    std::copy_n(raw.begin() + 102, 6, g.bits.begin());
    return g;
  }
  void SetGroups(const GroupSet& g) { std::copy(g.bits.begin(), g.bits.end(), raw.begin() + 102); }
  bool HasGroup(char g) const { return Groups().Has(g); }
};

// ---- MagicRecord --------------------------------------------------------------------------
enum MagicOption : int {
  kMagicAutoForward = 0,
  kMagicAliasList = 1,
  kMagicNoDelete = 2,
  kMagicAllowRepack = 3,
  kMagicListfile = 4,
};

struct MagicRecord : RawRecord<MagicRecord, kMagicRecordSize> {
  // Memory only: the nodes the magic's files are sent to.
  std::vector<NetAddress> nodes;

  std::string MagicName() const { return DecodeCounted(&raw[0], 20); }
  void SetMagicName(std::string_view s) { EncodeCounted(&raw[0], 20, s); }
  std::string FileMask() const { return DecodeCounted(&raw[21], 12); }
  void SetFileMask(std::string_view s) { EncodeCounted(&raw[21], 12, s); }
  std::string Description() const { return DecodeCounted(&raw[34], 60); }
  void SetDescription(std::string_view s) { EncodeCounted(&raw[34], 60, s); }
  std::string Destination() const { return DecodeCounted(&raw[95], 60); }
  void SetDestination(std::string_view s) { EncodeCounted(&raw[95], 60, s); }
  std::string ListFile() const { return DecodeCounted(&raw[156], 60); }
  void SetListFile(std::string_view s) { EncodeCounted(&raw[156], 60, s); }
  char Group() const { return static_cast<char>(raw[217]); }
  void SetGroup(char g) { raw[217] = static_cast<uint8_t>(g); }
  uint8_t OnDays() const { return raw[218]; }  // bit 0 Sunday .. bit 6 Saturday
  void SetOnDays(uint8_t d) { raw[218] = d; }
  std::string Commands() const { return DecodeCounted(&raw[223], 60); }
  void SetCommands(std::string_view s) { EncodeCounted(&raw[223], 60, s); }
  uint8_t KeepLatest() const { return raw[284]; }
  void SetKeepLatest(uint8_t n) { raw[284] = n; }
  uint8_t Options() const { return raw[285]; }
  void SetOptions(uint8_t o) { raw[285] = o; }
  bool Option(int bit) const { return (raw[285] >> bit) & 1; }
  void SetOption(int bit, bool on) {
    raw[285] = on ? static_cast<uint8_t>(raw[285] | (1u << bit)) : static_cast<uint8_t>(raw[285] & ~(1u << bit));
  }
  uint32_t LastScan() const { return DecodeFixed32(&raw[286]); }
  void SetLastScan(uint32_t t) { EncodeFixed32(&raw[286], t); }
  int32_t FlowStart() const { return DecodeSigned32(&raw[290]); }
  void SetFlowStart(int32_t d) { EncodeFixed32(&raw[290], static_cast<uint32_t>(d)); }
  int32_t FlowKBytes() const { return DecodeSigned32(&raw[294]); }
  void SetFlowKBytes(int32_t k) { EncodeFixed32(&raw[294], static_cast<uint32_t>(k)); }
  uint16_t AreaNumber() const { return DecodeFixed16(&raw[298]); }
  void SetAreaNumber(uint16_t n) { EncodeFixed16(&raw[298], n); }
};

// ---- TicAreaRecord and AreaNodeEntry --------------------------------------------------------
enum AreaOption : int {
  kAreaSaveInfo = 0,
  kAreaUseReplace = 1,
  kAreaAutoHatch = 2,
  kAreaPassthrough = 3,
  kAreaDisconnected = 4,  // passthrough area released at the uplink
  kAreaPublic = 5,
  kAreaAllowRepack = 6,
  kAreaExactMatch = 7,
};
constexpr int kAreaListfile = 0;  // Options2 bit
// Group of an area that TIC processing created and the sysop has not configured yet.
constexpr char kPendingGroup = static_cast<char>(254);

enum : uint8_t {
  kAccessReceive = 0x01,  // files received from the node are processed
  kAccessSend = 0x02,     // files of the area are sent to the node
};

struct AreaNodeEntry {
  NetAddress address;
  uint8_t access = 0;
  bool Receive() const { return access & kAccessReceive; }
  bool Send() const { return access & kAccessSend; }

  // 17 bytes: address, access, then the two links, ignored when read and written as zero.
  static bool Read(ByteReader& in, AreaNodeEntry& e) {
    auto b = in.Bytes(kAreaNodeEntrySize);
    if (b.size() != kAreaNodeEntrySize) return false;
    ByteReader r(b);
    e.address = ReadAddress(r);
    e.access = r.U8();
    return true;
  }
  void Encode(uint8_t* p) const {
    std::fill_n(p, kAreaNodeEntrySize, uint8_t{0});
    EncodeAddress(p, address);
    p[8] = access;
  }
  bool operator==(const AreaNodeEntry&) const = default;
};

struct TicAreaRecord : RawRecord<TicAreaRecord, kTicAreaRecordSize> {
  // Memory only: the nodes connected to the area.
  std::vector<AreaNodeEntry> nodes;

  std::string Areatag() const { return DecodeCounted(&raw[0], 20); }
  void SetAreatag(std::string_view s) { EncodeCounted(&raw[0], 20, s); }
  std::string Description() const { return DecodeCounted(&raw[21], 60); }
  void SetDescription(std::string_view s) { EncodeCounted(&raw[21], 60, s); }
  char Group() const { return static_cast<char>(raw[82]); }
  void SetGroup(char g) { raw[82] = static_cast<uint8_t>(g); }
  std::string Destination() const { return DecodeCounted(&raw[83], 60); }
  void SetDestination(std::string_view s) { EncodeCounted(&raw[83], 60, s); }
  std::string ListFile() const { return DecodeCounted(&raw[144], 60); }
  void SetListFile(std::string_view s) { EncodeCounted(&raw[144], 60, s); }
  uint8_t Options() const { return raw[205]; }
  void SetOptions(uint8_t o) { raw[205] = o; }
  bool Option(int bit) const { return (raw[205] >> bit) & 1; }
  void SetOption(int bit, bool on) {
    raw[205] = on ? static_cast<uint8_t>(raw[205] | (1u << bit)) : static_cast<uint8_t>(raw[205] & ~(1u << bit));
  }
  uint32_t LastScan() const { return DecodeFixed32(&raw[206]); }
  void SetLastScan(uint32_t t) { EncodeFixed32(&raw[206], t); }
  int32_t FlowStart() const { return DecodeSigned32(&raw[210]); }
  void SetFlowStart(int32_t d) { EncodeFixed32(&raw[210], static_cast<uint32_t>(d)); }
  int32_t FlowKBytes() const { return DecodeSigned32(&raw[214]); }
  void SetFlowKBytes(int32_t k) { EncodeFixed32(&raw[214], static_cast<uint32_t>(k)); }
  uint16_t AreaNumber() const { return DecodeFixed16(&raw[218]); }
  void SetAreaNumber(uint16_t n) { EncodeFixed16(&raw[218], n); }
  uint8_t Options2() const { return raw[220]; }
  void SetOptions2(uint8_t o) { raw[220] = o; }
};

// ---- DupeRecord ---------------------------------------------------------------------------
struct DupeRecord {
  uint32_t key = 0;
  uint32_t stamp = 0;  // packed DOS time when the key was added

  static bool Read(ByteReader& in, DupeRecord& d) {
    auto b = in.Bytes(kDupeRecordSize);
    if (b.size() != kDupeRecordSize) return false;
    ByteReader r(b);
    d.key = r.U32();
    d.stamp = r.U32();
    return true;
  }
  void Encode(uint8_t* p) const {
    EncodeFixed32(p, key);
    EncodeFixed32(p + 4, stamp);
  }
};

static_assert(sizeof(NodeRecord{}.raw) == kNodeRecordSize);
static_assert(sizeof(MagicRecord{}.raw) == kMagicRecordSize);
static_assert(sizeof(TicAreaRecord{}.raw) == kTicAreaRecordSize);

}  // namespace olvex
