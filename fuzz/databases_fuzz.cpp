// The file manager's databases as other programs and older versions left them: OLVEX.NDE,
// OLVEX.FLS and OLVEX.ARE in any of their three layouts, the duplicate database OLVEX.DUP,
// and the mailer's alias list that the alias update rewrites. The first byte picks the file
// (and the file-base type the conversions of older records use); the rest is its contents.
//
// The target works in its directory as the current directory, since an older layout takes
// the time from a probe file created there. Checked beyond the absence of faults:
// - a database saved and loaded again has as many records, does not count as changed, and
//   loads to the same bytes on the next save (equal addresses swap places at every load,
//   so the comparison is with the save after two loads);
// - every loaded dupe key is found, other keys only when a slow set holds them, and a save
//   keeps records of the database in their order;
// - the alias update leaves the old text as the .BAK and writes exactly the new text, in
//   which each line is the old line upper-cased or an entry's name and path;
// - nothing is left in the directory but the file, its backup and the log.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "check.h"
#include "config/files.h"
#include "config/text.h"
#include "databases/alias.h"
#include "databases/databases.h"
#include "databases/dupes.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "work_directory.h"

namespace {

using namespace olvex;

using fuzz::Check;

std::string FileText(const std::string& path) {
  std::string bytes;
  Check(ReadWholeFile(path, bytes));
  return bytes;
}

// Only these names may be in the directory after an input.
void CheckDirectoryHolds(const std::string& dir, std::set<std::string> allowed) {
  allowed.insert("olvex.log");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    Check(allowed.count(e.path().filename().string()) == 1);
}

template <typename Db>
struct DatabaseKind {
  const char* file;
  int (*load)(ConfigRun&, Db&);
  void (*parse)(ConfigRun&, std::span<const uint8_t>, Db&);
  std::string (*encode)(const Db&);
  bool (*save)(ConfigRun&, Db&);
  bool (*changed)(const Db&);
};

// Magic records without a group letter are corrected at every load.
bool AlwaysCorrected(const MagicDatabase& db) {
  for (const MagicRecord& m : db.records)
    if (!IsGroupLetter(m.Group())) return true;
  return false;
}
template <typename Db>
bool AlwaysCorrected(const Db&) {
  return false;
}

template <typename Db>
void CheckDatabase(ConfigRun& run, const std::string& dir, std::string_view bytes,
                   const DatabaseKind<Db>& kind) {
  fuzz::PutFile(dir + kind.file, bytes);
  Db db;
  Check(kind.load(run, db) == 0);
  const size_t count = db.records.size();
  const std::string saved = kind.encode(db);
  Check(kind.save(run, db));
  Check(FileText(dir + kind.file) == saved);

  Db again;
  Check(kind.load(run, again) == 0);
  Check(again.records.size() == count);
  Check(!kind.changed(again) || AlwaysCorrected(again));
  Db third;
  kind.parse(run, AsBytes(kind.encode(again)), third);
  Check(kind.encode(third) == saved);
  CheckDirectoryHolds(dir, {kind.file});
}

void CheckDupes(ConfigRun& run, const std::string& dir, std::string_view bytes) {
  fuzz::PutFile(dir + "OLVEX.DUP", bytes);
  DupeDatabase db;
  Check(LoadDupeDatabase(run, db) == 0);
  Check(db.enabled && db.records.size() == bytes.size() / kDupeRecordSize);
  std::unordered_set<uint32_t> keys;
  for (const DupeRecord& r : db.records) keys.insert(r.key);
  Check(db.keys.Size() == keys.size());
  for (const DupeRecord& r : db.records) Check(IsDuplicate(db, r.key));
  // Other keys: the input's words at every byte offset, and their neighbours.
  for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
    const uint32_t key = DecodeFixed32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    for (uint32_t k : {key, key + 1, key ^ 0x80000000u}) Check(IsDuplicate(db, k) == (keys.count(k) == 1));
  }
  const uint32_t added = DupeKey(0x12345678u, AreaDupeText(std::string(bytes.substr(0, 8))));
  AddDupeKey(run, db, added);
  Check(IsDuplicate(db, added));

  const std::vector<DupeRecord> before = db.records;
  Check(SaveDupeDatabase(run, db));
  DupeDatabase back;
  Check(LoadDupeDatabase(run, back) == 0);
  size_t i = 0;
  for (const DupeRecord& r : back.records) {
    while (i < before.size() && (before[i].key != r.key || before[i].stamp != r.stamp)) ++i;
    Check(i < before.size());
    ++i;
  }
  CheckDirectoryHolds(dir, {"OLVEX.DUP"});
}

// The lines of a text as the alias update splits them.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  if (!text.empty() && text.back() == 0x1A) text.remove_suffix(1);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string WithoutLineEnds(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

void CheckAliasUpdate(ConfigRun& run, const std::string& dir, FuzzedDataProvider& in) {
  // Entries are a magic's name and a destination with a file name that passed the inbound
  // name check: they hold no line end.
  AliasList list;
  const int entries = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < entries; ++i) {
    const std::string name = WithoutLineEnds(in.ConsumeRandomLengthString(24));
    AddAlias(list, UpperCase(name), WithoutLineEnds(in.ConsumeRandomLengthString(80)));
  }
  const std::string old = in.ConsumeRemainingBytesAsString();
  const std::string alias = dir + "ALIAS.LST";
  run.cfg.SetPath(cfg::kAliasFile, alias);
  fuzz::PutFile(alias, old);

  const std::string expected = UpdatedAliasText(old, list);
  const std::vector<std::string> before = Lines(old), after = Lines(expected);
  Check(before.size() == after.size());
  for (size_t k = 0; k < before.size(); ++k) {
    bool matched = false, isEntry = false;
    for (const AliasEntry& e : list) {
      if (!e.name.empty() && UpperCase(before[k]).starts_with(e.name)) matched = true;
      if (!e.name.empty() && after[k] == e.name + " " + e.path) isEntry = true;
    }
    Check(matched ? isEntry : after[k] == UpperCase(before[k]));
  }

  AliasList copy = list;
  UpdateAliasFile(run, copy);
  Check(copy.empty());
  Check(FileText(dir + "ALIAS.BAK") == old);
  Check(FileText(alias) == expected);
  CheckDirectoryHolds(dir, {"ALIAS.LST", "ALIAS.BAK"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  olvex::fuzz::AbsoluteArtifactPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = fuzz::FreshDirectory();
  const fuzz::InWorkDirectory inside;
  ConfigRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kFileBaseType, static_cast<uint8_t>(data[0] / 8 % 4));
  run.cfg.SetByte(cfg::kDupeDays, static_cast<uint8_t>(data[0]));
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0:
      CheckDatabase<NodeDatabase>(run, dir, bytes,
                                  {"OLVEX.NDE", LoadNodeDatabase, ParseNodeDatabase, EncodeNodeDatabase,
                                   SaveNodeDatabase, NodeDatabaseChanged});
      break;
    case 1:
      CheckDatabase<MagicDatabase>(run, dir, bytes,
                                   {"OLVEX.FLS", LoadMagicDatabase, ParseMagicDatabase,
                                    EncodeMagicDatabase, SaveMagicDatabase, MagicDatabaseChanged});
      break;
    case 2:
      CheckDatabase<AreaDatabase>(run, dir, bytes,
                                  {"OLVEX.ARE", LoadAreaDatabase, ParseAreaDatabase, EncodeAreaDatabase,
                                   SaveAreaDatabase, AreaDatabaseChanged});
      break;
    case 3:
      CheckDupes(run, dir, bytes);
      break;
    default: {
      FuzzedDataProvider in(data + 1, size - 1);
      CheckAliasUpdate(run, dir, in);
      break;
    }
  }
  return 0;
}
