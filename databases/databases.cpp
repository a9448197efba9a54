// The node, magic-file and file-area databases: the three layouts and their conversion,
// group and flow corrections, address order, fingerprints, the atomic writers and lookups.
#include "databases/databases.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {

namespace {

constexpr const char* kNodeFile = "OLVEX.NDE";
constexpr const char* kMagicFile = "OLVEX.FLS";
constexpr const char* kAreaFile = "OLVEX.ARE";

constexpr size_t kOldNodeSize = 76;
constexpr size_t kPreviousMagicSize = 257;
constexpr size_t kOldMagicSize = 231;
constexpr size_t kPreviousAreaSize = 181;
constexpr size_t kOldAreaSize = 147;

// Which layout the records of a file use: the version byte, or kOldestLayout.
constexpr int kOldestLayout = 0;

// Memory-only bytes of each record: zero in memory, in the file and in the fingerprint.
struct ByteRange {
  size_t offset, length;
};
constexpr ByteRange kNodeLinks[] = {{98, 4}, {118, 8}};

template <size_t N, size_t M>
void ZeroRanges(std::array<uint8_t, N>& raw, const ByteRange (&ranges)[M]) {
  for (const ByteRange& r : ranges) std::fill_n(raw.begin() + r.offset, r.length, uint8_t{0});
}

// Values that conversions of older records fill in, taken once per load when needed.
class ConversionValues {
 public:
  explicit ConversionValues(ConfigRun& run) : run_(run) {}
  uint32_t Now() {
    if (!haveNow_) now_ = CurrentPackedTime(run_);
    haveNow_ = true;
    return now_;
  }
  int64_t Today() const { return DayNumber(run_); }
  uint8_t FileBaseType() const { return run_.cfg.FileBaseType(); }

 private:
  ConfigRun& run_;
  uint32_t now_ = 0;
  bool haveNow_ = false;
};

// Reads the version byte: the layout, with the reader past it (or still at offset 0 for
// the oldest layout, whose first byte belongs to a record). An empty file is an empty
// database of the current layout.
int ReadLayout(ByteReader& in, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return kCurrentLayout;
  if (bytes[0] == kCurrentLayout || bytes[0] == kPreviousLayout) {
    in.Skip(1);
    return bytes[0];
  }
  return kOldestLayout;
}

// Calls readOne until the bytes are used up. A record that readOne finds cut short is
// reported and dropped: it can only be the last.
template <typename ReadOne>
void ReadRecords(ConfigRun& run, ByteReader& in, const std::string& path, ReadOne readOne) {
  size_t count = 0;
  while (in.Remaining() > 0) {
    const size_t left = in.Remaining();
    if (!readOne(in)) {
      ReportDamage(run, path + " ends in a record cut short (record " + std::to_string(count + 1) +
                            ", " + std::to_string(left) + " bytes); it is dropped");
      return;
    }
    ++count;
  }
}

// In address order; of equal addresses the one read later goes in front.
template <typename T, typename Key>
void SortByAddress(std::vector<T>& list, Key key) {
  std::reverse(list.begin(), list.end());
  std::stable_sort(list.begin(), list.end(),
                   [&](const T& a, const T& b) { return AddressLess(key(a), key(b)); });
}

void PutCount(std::string& out, size_t n) {
  uint8_t b[2];
  EncodeFixed16(b, static_cast<uint16_t>(n));
  out.append(reinterpret_cast<const char*>(b), 2);
}

template <size_t N, size_t M>
void PutRecord(std::string& out, std::array<uint8_t, N> raw, const ByteRange (&links)[M]) {
  ZeroRanges(raw, links);
  out.append(reinterpret_cast<const char*>(raw.data()), N);
}

template <size_t N, size_t M>
uint32_t FoldRecord(uint32_t reg, std::array<uint8_t, N> raw, const ByteRange (&links)[M]) {
  ZeroRanges(raw, links);
  return Crc32Update(reg, raw.data(), N);
}

// ---- conversions of the older layouts ----

// Oldest node record (76 bytes): address, name, groups (as in the current record),
// password, UseAka, a one-byte flag set whose bits 0..7 move to these bits.
constexpr int kOldNodeFlagBits[8] = {8, 9, 10, 11, 12, 5, 14, 15};

NodeRecord ConvertOldNode(std::span<const uint8_t> b) {
  ByteReader in(b);
  NodeRecord n;
  n.SetAddress(ReadAddress(in));
  n.SetSysopName(in.Counted(30));
  auto groups = in.Bytes(6);
  std::copy(groups.begin(), groups.end(), n.raw.begin() + 102);
  n.SetPassword(in.Counted(20));
  n.SetUseAka(in.U8());
  const uint8_t old = in.U8();
  uint16_t flags = 0;
  for (int bit = 0; bit < 8; ++bit)
    if ((old >> bit) & 1) flags = static_cast<uint16_t>(flags | (1u << kOldNodeFlagBits[bit]));
  n.SetFlags(flags);
  return n;
}

// Layout 255: the groups were a bit set of the characters from 64 on ('A' is byte 0, bit 1)
// at offset 39; only the letters carry over.
void ConvertPreviousNode(NodeRecord& n) {
  GroupSet groups;
  for (char g = 'A'; g <= 'Z'; ++g) {
    const size_t i = static_cast<size_t>(g - 64);  // 1..26
    if ((n.raw[39 + i / 8] >> (i % 8)) & 1) groups.Set(g, true);
  }
  n.SetGroups(groups);
  std::fill_n(n.raw.begin() + 108, 10, uint8_t{0});
}

// Both older magic layouts: name, mask, description, destination, group, days, a link,
// commands, KeepLatest and (layout 255 only) the option byte.
MagicRecord ConvertOldMagic(std::span<const uint8_t> b, size_t nameCap, bool hasOptions,
                            ConversionValues& values) {
  ByteReader in(b);
  MagicRecord m;
  m.SetMagicName(in.Counted(nameCap));
  m.SetFileMask(in.Counted(12));
  m.SetDescription(in.Counted(60));
  m.SetDestination(in.Counted(60));
  m.SetGroup(static_cast<char>(in.U8()));
  m.SetOnDays(in.U8());
  in.Skip(4);
  m.SetCommands(in.Counted(60));
  m.SetKeepLatest(in.U8());
  if (hasOptions) m.SetOptions(in.U8());
  m.SetListFile(DefaultListFile(m.Destination(), values.FileBaseType()));
  m.SetLastScan(values.Now());
  m.SetFlowStart(static_cast<int32_t>(values.Today()));
  return m;
}

// Both older area layouts: tag, description, group, destination, option byte (the oldest
// layout's bit 2 meant something else and is dropped).
TicAreaRecord ConvertOldArea(std::span<const uint8_t> b, size_t tagCap, uint8_t optionMask,
                             ConversionValues& values) {
  ByteReader in(b);
  TicAreaRecord a;
  a.SetAreatag(in.Counted(tagCap));
  a.SetDescription(in.Counted(60));
  a.SetGroup(static_cast<char>(in.U8()));
  a.SetDestination(in.Counted(60));
  a.SetOptions(static_cast<uint8_t>(in.U8() & optionMask));
  a.SetListFile(DefaultListFile(a.Destination(), values.FileBaseType()));
  a.SetLastScan(values.Now());
  a.SetFlowStart(static_cast<int32_t>(values.Today()));
  return a;
}

// What tells magic files and areas apart while they load, save and are fingerprinted.
struct MagicKind {
  using Record = MagicRecord;
  using Node = NetAddress;
  static constexpr size_t kNodeSize = kNetAddressSize;
  static constexpr ByteRange kLinks[] = {{219, 4}, {426, 8}};
  static size_t OldSize(bool previous) { return previous ? kPreviousMagicSize : kOldMagicSize; }
  static Record Convert(std::span<const uint8_t> b, bool previous, ConversionValues& values) {
    return ConvertOldMagic(b, previous ? 20 : 10, previous, values);
  }
  static bool ValidGroup(char g) { return IsGroupLetter(g); }
  static NetAddress AddressOf(const Node& n) { return n; }
  static Node ReadNode(ByteReader& in) { return ReadAddress(in); }
  static void EncodeNode(uint8_t* p, const Node& n) { EncodeAddress(p, n); }
};

struct AreaKind {
  using Record = TicAreaRecord;
  using Node = AreaNodeEntry;
  static constexpr size_t kNodeSize = kAreaNodeEntrySize;
  static constexpr ByteRange kLinks[] = {{346, 12}};
  static size_t OldSize(bool previous) { return previous ? kPreviousAreaSize : kOldAreaSize; }
  static Record Convert(std::span<const uint8_t> b, bool previous, ConversionValues& values) {
    return ConvertOldArea(b, previous ? 20 : 10, previous ? 0xFF : 0xFB, values);
  }
  static bool ValidGroup(char g) { return g == ' ' || g == kPendingGroup || IsGroupLetter(g); }
  static NetAddress AddressOf(const Node& n) { return n.address; }
  static Node ReadNode(ByteReader& in) {
    AreaNodeEntry e;
    AreaNodeEntry::Read(in, e);
    return e;
  }
  static void EncodeNode(uint8_t* p, const Node& n) { n.Encode(p); }
};

template <typename Kind, typename Db>
uint32_t ListedFingerprint(const Db& db, uint32_t start) {
  uint32_t reg = start;
  for (const auto& rec : db.records) {
    reg = FoldRecord(reg, rec.raw, Kind::kLinks);
    for (const auto& node : rec.nodes) {
      uint8_t b[Kind::kNodeSize];
      Kind::EncodeNode(b, node);
      reg = Crc32Update(reg, b, sizeof b);
    }
  }
  return reg;
}

// Magic files and areas: each record in its layout, its node list, the group and flow
// corrections. The kept fingerprint starts at 1 when anything was converted or corrected,
// so that it cannot match a later recomputation.
template <typename Kind, typename Db>
void ParseListed(ConfigRun& run, std::span<const uint8_t> bytes, Db& db) {
  using Record = typename Kind::Record;
  ByteReader in(bytes);
  const int layout = ReadLayout(in, bytes);
  ConversionValues values(run);
  const int64_t today = DayNumber(run);
  bool corrected = layout != kCurrentLayout;
  ReadRecords(run, in, db.path, [&](ByteReader& r) {
    Record rec;
    if (layout == kCurrentLayout) {
      rec = Record::Read(r);
    } else {
      const bool previous = layout == kPreviousLayout;
      auto b = r.Bytes(Kind::OldSize(previous));
      if (r.Ok()) rec = Kind::Convert(b, previous, values);
    }
    const unsigned count = r.U16();
    rec.nodes.reserve(std::min<size_t>(count, r.Remaining() / Kind::kNodeSize));
    for (unsigned i = 0; i < count && r.Ok(); ++i) rec.nodes.push_back(Kind::ReadNode(r));
    if (!r.Ok()) return false;
    SortByAddress(rec.nodes, Kind::AddressOf);
    ZeroRanges(rec.raw, Kind::kLinks);
    if (!Kind::ValidGroup(rec.Group())) {
      rec.SetGroup(' ');
      corrected = true;
    }
    if (CheckFlow(rec, today)) corrected = true;
    db.records.push_back(std::move(rec));
    return true;
  });
  db.recordsRead = db.records.size();
  db.fingerprint = ListedFingerprint<Kind>(db, corrected ? 1 : 0xFFFFFFFFu);
}

template <typename Kind, typename Db>
std::string EncodeListed(const Db& db) {
  std::string out(1, static_cast<char>(kCurrentLayout));
  for (const auto& rec : db.records) {
    PutRecord(out, rec.raw, Kind::kLinks);
    const size_t count = std::min<size_t>(rec.nodes.size(), 65535);
    PutCount(out, count);
    for (size_t i = 0; i < count; ++i) {
      uint8_t b[Kind::kNodeSize];
      Kind::EncodeNode(b, rec.nodes[i]);
      out.append(reinterpret_cast<const char*>(b), sizeof b);
    }
  }
  return out;
}

// Load and save of any of the three: what names the database in the debug lines.
template <typename Db>
int LoadDatabase(ConfigRun& run, Db& db, const char* file, std::string_view what,
                 void (*parse)(ConfigRun&, std::span<const uint8_t>, Db&),
                 uint32_t (*fingerprint)(const Db&, uint32_t)) {
  db = Db{};
  db.path = DatabaseFileName(run, file);
  db.fingerprint = fingerprint(db, 0xFFFFFFFFu);
  DebugLine(run, "Reading " + std::string(what) + " from: " + db.path);
  std::string bytes;
  if (int e = ReadDatabaseFile(db.path, bytes)) return e;
  parse(run, AsBytes(bytes), db);
  return 0;
}

template <typename Db>
bool SaveDatabase(ConfigRun& run, Db& db, std::string_view what, std::string (*encode)(const Db&),
                  void (*free)(ConfigRun&, Db&)) {
  DebugLine(run, "Writing " + std::string(what) + " to: " + db.path);
  const bool ok = WriteDatabaseFile(run, db.path, encode(db));
  free(run, db);
  return ok;
}

}  // namespace

// ---- node database ----------------------------------------------------------------------------

void ParseNodeDatabase(ConfigRun& run, std::span<const uint8_t> bytes, NodeDatabase& db) {
  ByteReader in(bytes);
  const int layout = ReadLayout(in, bytes);
  ReadRecords(run, in, db.path, [&](ByteReader& r) {
    NodeRecord n;
    if (layout == kOldestLayout) {
      auto b = r.Bytes(kOldNodeSize);
      if (r.Ok()) n = ConvertOldNode(b);
    } else {
      n = NodeRecord::Read(r);
      if (layout == kPreviousLayout) ConvertPreviousNode(n);
    }
    if (!r.Ok()) return false;
    ZeroRanges(n.raw, kNodeLinks);
    db.records.push_back(std::move(n));
    return true;
  });
  db.recordsRead = db.records.size();
  SortByAddress(db.records, [](const NodeRecord& n) { return n.Address(); });
  // A file in an older layout counts as changed: its conversion is written back.
  db.fingerprint = layout == kCurrentLayout ? NodeFingerprint(db) : 0;
}

int LoadNodeDatabase(ConfigRun& run, NodeDatabase& db) {
  return LoadDatabase(run, db, kNodeFile, "node database", ParseNodeDatabase, NodeFingerprint);
}

std::string EncodeNodeDatabase(const NodeDatabase& db) {
  std::string out(1, static_cast<char>(kCurrentLayout));
  out.reserve(1 + db.records.size() * kNodeRecordSize);
  for (const NodeRecord& n : db.records) PutRecord(out, n.raw, kNodeLinks);
  return out;
}

uint32_t NodeFingerprint(const NodeDatabase& db, uint32_t start) {
  uint32_t reg = start;
  for (const NodeRecord& n : db.records) reg = FoldRecord(reg, n.raw, kNodeLinks);
  return reg;
}

bool NodeDatabaseChanged(const NodeDatabase& db) { return NodeFingerprint(db) != db.fingerprint; }

bool SaveNodeDatabase(ConfigRun& run, NodeDatabase& db) {
  return SaveDatabase(run, db, "node database", EncodeNodeDatabase, FreeNodeDatabase);
}

void FreeNodeDatabase(ConfigRun& run, NodeDatabase& db) {
  DebugLine(run, "Removing Node database from memory");
  db = NodeDatabase{};
}

// ---- magic-file database ----------------------------------------------------------------------

void ParseMagicDatabase(ConfigRun& run, std::span<const uint8_t> bytes, MagicDatabase& db) {
  ParseListed<MagicKind>(run, bytes, db);
}

int LoadMagicDatabase(ConfigRun& run, MagicDatabase& db) {
  return LoadDatabase(run, db, kMagicFile, "magic's database", ParseMagicDatabase, MagicFingerprint);
}

std::string EncodeMagicDatabase(const MagicDatabase& db) { return EncodeListed<MagicKind>(db); }

uint32_t MagicFingerprint(const MagicDatabase& db, uint32_t start) {
  return ListedFingerprint<MagicKind>(db, start);
}

bool MagicDatabaseChanged(const MagicDatabase& db) { return MagicFingerprint(db) != db.fingerprint; }

bool SaveMagicDatabase(ConfigRun& run, MagicDatabase& db) {
  return SaveDatabase(run, db, "magic's database", EncodeMagicDatabase, FreeMagicDatabase);
}

void FreeMagicDatabase(ConfigRun& run, MagicDatabase& db) {
  DebugLine(run, "Removing File database from memory");
  db = MagicDatabase{};
}

// ---- file-area database -----------------------------------------------------------------------

void ParseAreaDatabase(ConfigRun& run, std::span<const uint8_t> bytes, AreaDatabase& db) {
  ParseListed<AreaKind>(run, bytes, db);
  for (const TicAreaRecord& a : db.records) db.hasPendingArea |= a.Group() == kPendingGroup;
}

int LoadAreaDatabase(ConfigRun& run, AreaDatabase& db) {
  return LoadDatabase(run, db, kAreaFile, "tick database", ParseAreaDatabase, AreaFingerprint);
}

std::string EncodeAreaDatabase(const AreaDatabase& db) { return EncodeListed<AreaKind>(db); }

uint32_t AreaFingerprint(const AreaDatabase& db, uint32_t start) {
  return ListedFingerprint<AreaKind>(db, start);
}

bool AreaDatabaseChanged(const AreaDatabase& db) { return AreaFingerprint(db) != db.fingerprint; }

bool SaveAreaDatabase(ConfigRun& run, AreaDatabase& db) {
  return SaveDatabase(run, db, "tick database", EncodeAreaDatabase, FreeAreaDatabase);
}

void FreeAreaDatabase(ConfigRun& run, AreaDatabase& db) {
  DebugLine(run, "Removing TIC File database from memory");
  db = AreaDatabase{};
}

void StopIfUnreadable(ConfigRun& run, int error, const std::string& path) {
  if (error != 0 && error != ENOENT) ReportError(run, path, 2, PathReason(path, error));
}

// ---- files ------------------------------------------------------------------------------------

std::string DatabaseFileName(const ConfigRun& run, const char* name) {
  return FullPath(FileExists(name) ? std::string(name) : run.configDir + name);
}

int ReadDatabaseFile(const std::string& path, std::string& bytes) {
  errno = 0;
  if (ReadWholeFile(path, bytes)) return 0;
  bytes.clear();
  return errno != 0 ? errno : ENOENT;
}

bool WriteDatabaseFile(ConfigRun& run, const std::string& path, const std::string& bytes) {
  errno = 0;
  if (WriteFileAtomic(path, bytes)) return true;
  const int e = errno;
  ReportWriteFailure(run, "Could not write " + path + ": " + (e != 0 ? std::strerror(e) : "no such place"));
  return false;
}

// ---- lookups ------------------------------------------------------------------------------

NodeRecord* FindNode(NodeDatabase& db, const NetAddress& address) {
  auto it = std::find_if(db.records.begin(), db.records.end(),
                         [&](const NodeRecord& n) { return n.Address() == address; });
  return it == db.records.end() ? nullptr : &*it;
}

const NodeRecord* FindNode(const NodeDatabase& db, const NetAddress& address) {
  auto it = std::find_if(db.records.begin(), db.records.end(),
                         [&](const NodeRecord& n) { return n.Address() == address; });
  return it == db.records.end() ? nullptr : &*it;
}

MagicRecord* FindMagic(MagicDatabase& db, std::string_view name) {
  for (MagicRecord& m : db.records)
    if (m.MagicName() == name) return &m;
  return nullptr;
}

TicAreaRecord* FindArea(AreaDatabase& db, std::string_view tag) {
  for (TicAreaRecord& a : db.records)
    if (a.Areatag() == tag) return &a;
  return nullptr;
}

NetAddress* FindNodeEntry(std::vector<NetAddress>& list, const NetAddress& address) {
  auto it = std::find(list.begin(), list.end(), address);
  return it == list.end() ? nullptr : &*it;
}

AreaNodeEntry* FindNodeEntry(std::vector<AreaNodeEntry>& list, const NetAddress& address) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const AreaNodeEntry& e) { return e.address == address; });
  return it == list.end() ? nullptr : &*it;
}

// ---- our address, day number ------------------------------------------------------------------

int OurAddressNumber(const ConfigRun& run, const NodeRecord& node) {
  return ClosestAddress(run, node.UseAka(), node.Address());
}

NetAddress OurAddress(const ConfigRun& run, const NodeRecord& node) {
  return run.cfg.Address(OurAddressNumber(run, node)).address;
}

int64_t DayNumber(const ConfigRun& run) {
  const int64_t s = run.clock.seconds;
  return s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
}

}  // namespace olvex
