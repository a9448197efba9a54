// The node, magic-file and file-area databases: OLVEX.NDE, OLVEX.FLS and OLVEX.ARE.
//
// Every file-manager function (and the setup program's editors) follows one order:
//
//   NodeDatabase nodes;  AreaDatabase areas;
//   StopIfUnreadable(run, LoadNodeDatabase(run, nodes), nodes.path);   // missing file: empty
//   StopIfUnreadable(run, LoadAreaDatabase(run, areas), areas.path);
//   TicAreaRecord* a = FindArea(areas, "NODEDIFF");  NodeRecord* n = FindNode(nodes, addr);
//   ... change records, AgeFlow(*a, DayNumber(run)), AddFlow(*a, size) ...
//   if (AreaDatabaseChanged(areas)) SaveAreaDatabase(run, areas); else FreeAreaDatabase(run, areas);
//   FreeNodeDatabase(run, nodes);
//
// Files: one version byte, then the records. 254 is the current layout (the only one
// written), 255 the previous one; any other first byte is the first byte of a record of the
// oldest layout. Older records are converted while loading. A magic or area record is
// followed by a 16-bit count and its node list (8-byte addresses / 17-byte AreaNodeEntries).
//
// In memory a database is a vector of records in file order; the node database and every
// node list are in address order as loaded (of equal addresses, the one later in the file
// goes in front); what a caller adds goes where it puts it. Appending invalidates pointers
// into `records`. Saving writes the file atomically (a failed save leaves the old file
// whole, reported on screen and in the log) and frees. A database's file is looked for in
// the current directory first, then in run.configDir.
#pragma once
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/external.h"
#include "config/run.h"
#include "config/text.h"
#include "databases/records.h"

namespace olvex {

constexpr uint8_t kCurrentLayout = 254;
constexpr uint8_t kPreviousLayout = 255;

struct NodeDatabase {
  std::vector<NodeRecord> records;
  std::string path;          // full path, kept at load for saving
  size_t recordsRead = 0;
  uint32_t fingerprint = 0;  // kept at load; see NodeDatabaseChanged
};

struct MagicDatabase {
  std::vector<MagicRecord> records;
  std::string path;
  size_t recordsRead = 0;
  uint32_t fingerprint = 0;
};

struct AreaDatabase {
  std::vector<TicAreaRecord> records;
  std::string path;
  size_t recordsRead = 0;
  uint32_t fingerprint = 0;
  bool hasPendingArea = false;  // an area with group 254 was loaded
};

// ---- load, save, free ------------------------------------------------------------------------
// Load: 0, or the errno of the open or read (the database is then empty and unchanged).
// A record cut short at the end of the file is reported and dropped.
[[nodiscard]] int LoadNodeDatabase(ConfigRun& run, NodeDatabase& db);
[[nodiscard]] int LoadMagicDatabase(ConfigRun& run, MagicDatabase& db);
[[nodiscard]] int LoadAreaDatabase(ConfigRun& run, AreaDatabase& db);
// What a function does with a load's answer: a database that exists but cannot be read
// (EACCES, EIO, a directory) ends the run with error 2 naming the path and the reason,
// before anything could overwrite it with what was not read. A missing file (ENOENT) is an
// empty database.
void StopIfUnreadable(ConfigRun& run, int error, const std::string& path);
// The same from bytes already read (path is only named in reports).
void ParseNodeDatabase(ConfigRun& run, std::span<const uint8_t> bytes, NodeDatabase& db);
void ParseMagicDatabase(ConfigRun& run, std::span<const uint8_t> bytes, MagicDatabase& db);
void ParseAreaDatabase(ConfigRun& run, std::span<const uint8_t> bytes, AreaDatabase& db);

// The bytes a save writes: layout 254, link fields zero, at most 65535 nodes per list.
std::string EncodeNodeDatabase(const NodeDatabase& db);
std::string EncodeMagicDatabase(const MagicDatabase& db);
std::string EncodeAreaDatabase(const AreaDatabase& db);

// Save writes db.path, then frees db; false when the write failed.
bool SaveNodeDatabase(ConfigRun& run, NodeDatabase& db);
bool SaveMagicDatabase(ConfigRun& run, MagicDatabase& db);
bool SaveAreaDatabase(ConfigRun& run, AreaDatabase& db);
void FreeNodeDatabase(ConfigRun& run, NodeDatabase& db);
void FreeMagicDatabase(ConfigRun& run, MagicDatabase& db);
void FreeAreaDatabase(ConfigRun& run, AreaDatabase& db);

// ---- change detection ------------------------------------------------------------------------
// CRC-32 register (no final inversion) from `start` over every record with its link fields
// zero, followed by its node list.
uint32_t NodeFingerprint(const NodeDatabase& db, uint32_t start = 0xFFFFFFFFu);
uint32_t MagicFingerprint(const MagicDatabase& db, uint32_t start = 0xFFFFFFFFu);
uint32_t AreaFingerprint(const AreaDatabase& db, uint32_t start = 0xFFFFFFFFu);
// True when the contents differ from what was loaded, and always after a load that
// converted or corrected anything (and for a node file not in layout 254).
bool NodeDatabaseChanged(const NodeDatabase& db);
bool MagicDatabaseChanged(const MagicDatabase& db);
bool AreaDatabaseChanged(const AreaDatabase& db);

// ---- lookups ------------------------------------------------------------------------------
// First record with that address / exactly that name or tag (callers upper-case), or null.
NodeRecord* FindNode(NodeDatabase& db, const NetAddress& address);
const NodeRecord* FindNode(const NodeDatabase& db, const NetAddress& address);
MagicRecord* FindMagic(MagicDatabase& db, std::string_view name);
TicAreaRecord* FindArea(AreaDatabase& db, std::string_view tag);
// First cell of a node list with that address, or null.
NetAddress* FindNodeEntry(std::vector<NetAddress>& list, const NetAddress& address);
AreaNodeEntry* FindNodeEntry(std::vector<AreaNodeEntry>& list, const NetAddress& address);

// ---- files ----------------------------------------------------------------------------------
// The full path of a database file: name in the current directory when it exists there,
// else in run.configDir.
std::string DatabaseFileName(const ConfigRun& run, const char* name);
// Reads a whole file: 0, or the errno (bytes empty).
int ReadDatabaseFile(const std::string& path, std::string& bytes);
// Replaces the file atomically; a failure is reported with the reason and answers false.
bool WriteDatabaseFile(ConfigRun& run, const std::string& path, const std::string& bytes);

// ---- our address, flow ----------------------------------------------------------------------
// The address-table number (1..10) and address we use towards the node: UseAka, or the
// entry closest to the node's address.
int OurAddressNumber(const ConfigRun& run, const NodeRecord& node);
NetAddress OurAddress(const ConfigRun& run, const NodeRecord& node);

// Today's day number: the run clock's local seconds since 1970 div 86400.
int64_t DayNumber(const ConfigRun& run);

// Flow counters of magic files and areas: kilobytes sent since FlowStart (a day number).
template <typename R>
concept FlowRecord = requires(R r, const R cr) {
  { cr.FlowStart() } -> std::same_as<int32_t>;
  { cr.FlowKBytes() } -> std::same_as<int32_t>;
  r.SetFlowStart(int32_t{});
  r.SetFlowKBytes(int32_t{});
};
// A file of size bytes was forwarded, hatched or received.
template <FlowRecord R>
void AddFlow(R& r, int64_t size) {
  r.SetFlowKBytes(static_cast<int32_t>(static_cast<uint32_t>(r.FlowKBytes()) +
                                       static_cast<uint32_t>(size / 1024)));
}
// Ageing at every scan: after 100 days the counter sheds 50 days' worth and starts 50 later.
template <FlowRecord R>
void AgeFlow(R& r, int64_t today) {
  const int64_t days = today - r.FlowStart();
  if (days <= 100) return;
  r.SetFlowKBytes(static_cast<int32_t>(r.FlowKBytes() - (r.FlowKBytes() / days) * 50));
  r.SetFlowStart(static_cast<int32_t>(r.FlowStart() + 50));
}
// The check of the loader: a start in the future or more than 200 days ago restarts the
// counter today. True when it did.
template <FlowRecord R>
bool CheckFlow(R& r, int64_t today) {
  const int64_t days = today - r.FlowStart();
  if (days <= 200 && days >= 0) return false;
  r.SetFlowStart(static_cast<int32_t>(today));
  r.SetFlowKBytes(0);
  return true;
}
// Kilobytes per month, "(  123 K)", or "(No flow)".
template <FlowRecord R>
std::string FlowText(const R& r, int64_t today) {
  return FlowText(today, r.FlowStart(), r.FlowKBytes());
}

}  // namespace olvex
