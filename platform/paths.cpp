// Stored paths (DOS or Unix form) to host paths; DOS masks.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/name_sets.h"
#include "platform/ascii.h"
#include "platform/dir_stream.h"
#include "platform/files.h"

namespace olvex {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Place of a drive letter in the drive table: 'A' (or 'a') is 0; none for another character.
std::optional<size_t> DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<size_t>(letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return static_cast<size_t>(letter - 'A');
  return std::nullopt;
}


std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

using DriveTable = std::array<std::string, 26>;

DriveTable ParseDrives(std::string_view text) {
  DriveTable table;
  while (!text.empty()) {
    const size_t end = text.find(';');
    std::string_view item = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view letter = Trim(item.substr(0, eq));
    std::string_view root = Trim(item.substr(eq + 1));
    const std::optional<size_t> drive = letter.size() == 1 ? DriveIndex(letter[0]) : std::nullopt;
    if (!drive || root.empty()) continue;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    table[*drive] = std::string(root);
  }
  return table;
}

// The parsed OLVEX_DRIVES, parsed again only when its text changes.
DriveTable Drives() {
  static std::mutex mutex;
  static std::string cachedText;
  static bool cachedSet = false;
  static DriveTable cached;
  const char* env = std::getenv("OLVEX_DRIVES");
  std::lock_guard<std::mutex> guard(mutex);
  const bool set = env != nullptr;
  if (set != cachedSet || (set && cachedText != env)) {
    cachedSet = set;
    cachedText = set ? env : "";
    cached = ParseDrives(cachedText);
  }
  return cached;
}

std::string HostCwd() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// True when the host path p lies in or at the host directory root.
bool Under(const std::string& p, const std::string& root) {
  if (root == "/") return !p.empty() && p[0] == '/';
  return p.compare(0, root.size(), root) == 0 && (p.size() == root.size() || p[root.size()] == '/');
}

// Finds the drive whose root holds the host path (the deepest root wins); none when none.
std::optional<size_t> DriveOfHostPath(const std::string& p, const DriveTable& drives) {
  std::optional<size_t> best;
  for (size_t i = 0; i < drives.size(); ++i) {
    if (drives[i].empty() || !Under(p, drives[i])) continue;
    if (!best || drives[i].size() > drives[*best].size()) best = i;
  }
  return best;
}

std::vector<std::string> SplitComponents(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && IsSep(p[i])) ++i;
    size_t j = i;
    while (j < p.size() && !IsSep(p[j])) ++j;
    if (j > i) out.emplace_back(p.substr(i, j - i));
    i = j;
  }
  return out;
}

// Appends the components of p to list, folding "." and ".." (never above the root).
void FoldInto(std::vector<std::string>& list, std::string_view p) {
  for (auto& c : SplitComponents(p)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!list.empty()) list.pop_back();
      continue;
    }
    list.push_back(std::move(c));
  }
}

std::string Join(const std::vector<std::string>& comps, char sep) {
  std::string out;
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += sep;
    out += comps[i];
  }
  return out;
}

// ASCII letters compared without case, every other byte as it is (whatever the locale).
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The entry of directory dir whose name equals name case-insensitively: the exact name
// when it exists, else the first case variant in byte order; empty when there is none.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  const std::string exact = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  const DirStream d = OpenDirStream(dir);
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d.get())) {
    if (!SameNoCase(e->d_name, name)) continue;
    if (best.empty() || best > e->d_name) best = e->d_name;
  }
  return best;
}

// Glob of one part: '?' one character (or nothing once the name is used up), '*' any run.
bool MatchPart(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (true) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
      continue;
    }
    if (ni < n.size()) {
      if (pi < p.size() && (p[pi] == '?' || AsciiLower(p[pi]) == AsciiLower(n[ni]))) {
        ++pi;
        ++ni;
        continue;
      }
      if (starP != std::string_view::npos) {
        pi = starP + 1;
        ni = ++starN;
        continue;
      }
      return false;
    }
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
    return pi == p.size();
  }
}

}  // namespace

bool IsDosForm(std::string_view path) {
  return HasDrive(path) || path.find('\\') != std::string_view::npos;
}

bool IsRootedPath(std::string_view path) {
  return HasDrive(path) || (!path.empty() && IsSep(path[0]));
}

char PathSeparator(std::string_view path) {
  return path.empty() || IsDosForm(path) ? '\\' : '/';
}

std::string DriveRoot(char letter) {
  const std::optional<size_t> i = DriveIndex(letter);
  return i ? Drives()[*i] : std::string();
}

namespace {

// host + "/" + name, without doubling a separator; "" (the current directory) + name is name.
std::string Append(const std::string& host, std::string_view name) {
  std::string out = host;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Folded(std::string_view s) {
  std::string f(s);
  for (char& c : f) c = AsciiLower(c);
  return f;
}

// A change of the run's own comes this soon after the name set was last found to match
// its directory, or the directory's stamp after it no longer vouches for the set.
constexpr int64_t kOwnChangeWindowNs = kStampSettleNs / 20;

// The names of one directory as listed and as the run changed them since, and, built at
// the first lookup by name, their case-folded index: the first spelling of each folded name
// inline, the rare others of the same folded name in more. A caller that only walks the
// names (the numbering of a netmail folder of 20,000) never pays for the index.
//
// The directory's stamp tells whether another program changed it since: taken before the
// listing, and again after each change of the run's own that comes right after the set
// was found to match (a name looked for and missed), while the settle rule trusts it
// (StampTrusted).
struct NameSet {
  std::vector<std::string> names;  // a name the run added may stand twice (once listed)
  std::unordered_set<std::string> added;  // by the run since the listing
  bool indexed = false;
  std::unordered_map<std::string, std::string> byFolded;
  std::unordered_multimap<std::string, std::string> more;
  bool stamped = false;  // the stamp stands for the names
  DirectoryStamp stamp;
  int64_t takenNs = 0;     // when the stamp was taken
  int64_t verifiedNs = 0;  // when the names were last known to match the directory

  bool List(const std::string& dir) {
    names.clear();
    added.clear();
    Unindex();
    // The stamp first: a change made while the directory is listed leaves another stamp.
    stamped = GetHostDirectoryStamp(dir, stamp);
    takenNs = verifiedNs = RealTimeNs();
    const DirStream d = OpenDirStream(dir);
    if (!d) return false;
    while (dirent* e = readdir(d.get())) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      names.emplace_back(n);
    }
    return true;
  }
  // The exact name when present, else the smallest variant in byte order; empty for none.
  std::string Match(std::string_view name) {
    Index();
    const std::string folded = Folded(name);
    const auto first = byFolded.find(folded);
    if (first == byFolded.end()) return {};
    std::string best = first->second;
    bool exact = best == name;
    const auto [from, to] = more.equal_range(folded);
    for (auto it = from; it != to; ++it) {
      if (it->second == name) exact = true;
      if (it->second < best) best = it->second;
    }
    return exact ? std::string(name) : best;
  }
  void Add(const std::string& name) {
    if (!added.insert(name).second || (indexed && !AddToIndex(name))) return;
    names.push_back(name);
  }
  void Remove(const std::string& name) {
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    added.erase(name);
    if (indexed) RemoveFromIndex(name);
  }
  // Whether the directory is as the set knows it, by its stamp.
  bool Unchanged(const std::string& dir) {
    DirectoryStamp now;
    const int64_t nowNs = RealTimeNs();
    if (!stamped || !GetHostDirectoryStamp(dir, now) || !StampTrusted(stamp, takenNs, now, nowNs)) return false;
    verifiedNs = nowNs;
    return true;
  }
  // The run changed the directory (the set has the change): the stamp after the change
  // stands for the set when the set was found to match just before it.
  void ChangedByRun(const std::string& dir) {
    const int64_t nowNs = RealTimeNs();
    stamped = stamped && nowNs - verifiedNs < kOwnChangeWindowNs && GetHostDirectoryStamp(dir, stamp);
    takenNs = nowNs;
  }

 private:
  void Unindex() {
    indexed = false;
    byFolded.clear();
    more.clear();
  }
  void Index() {
    if (indexed) return;
    indexed = true;
    byFolded.reserve(names.size());
    for (const std::string& n : names) AddToIndex(n);
  }
  // False when the index holds the name already.
  bool AddToIndex(const std::string& name) {
    std::string folded = Folded(name);
    const auto [first, isNew] = byFolded.try_emplace(folded, name);
    if (isNew) return true;
    if (first->second == name) return false;
    const auto [from, to] = more.equal_range(folded);
    for (auto it = from; it != to; ++it)
      if (it->second == name) return false;
    more.emplace(std::move(folded), name);
    return true;
  }
  void RemoveFromIndex(const std::string& name) {
    const std::string folded = Folded(name);
    const auto [from, to] = more.equal_range(folded);
    for (auto it = from; it != to; ++it)
      if (it->second == name) {
        more.erase(it);
        return;
      }
    const auto first = byFolded.find(folded);
    if (first == byFolded.end() || first->second != name) return;
    // Another spelling of the same name takes the first place.
    const auto next = more.find(folded);
    if (next == more.end()) {
      byFolded.erase(first);
    } else {
      first->second = std::move(next->second);
      more.erase(next);
    }
  }
};

struct DirectoryId {
  uint64_t device = 0, inode = 0;
  bool operator==(const DirectoryId&) const = default;
};
struct DirectoryIdHash {
  size_t operator()(const DirectoryId& id) const { return std::hash<uint64_t>()(id.inode * 31 + id.device); }
};

// What a run knows of its directories: resolved directories by the form they were asked in,
// the identity of each host directory, and the names of each directory that was listed
// (kept by identity, so two spellings of one directory share their names).
struct Knowledge {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> resolved;  // root + '\0' + components -> host
  std::unordered_map<std::string, DirectoryId> ids;       // host directory -> identity
  std::unordered_map<DirectoryId, NameSet, DirectoryIdHash> names;
};

Knowledge* knowledge = nullptr;  // set while a DirectoryKnowledge lives

// Host directory without its trailing '/'; "" for the current directory.
std::string DirectoryKey(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir == "." ? std::string() : dir;
}

// The name set of host directory dir, listed at the first call; nullptr when the directory
// cannot be read. listed tells whether this call listed it. The caller holds the mutex.
NameSet* NamesOf(Knowledge& k, const std::string& dir, bool* listed = nullptr) {
  const std::string key = DirectoryKey(dir);
  auto id = k.ids.find(key);
  if (id == k.ids.end()) {
    struct stat st;
    if (stat(key.empty() ? "." : key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    id = k.ids.emplace(key, DirectoryId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}).first;
  }
  auto set = k.names.find(id->second);
  if (set == k.names.end()) {
    NameSet fresh;
    if (!fresh.List(key)) return nullptr;
    set = k.names.emplace(id->second, std::move(fresh)).first;
    if (listed) *listed = true;
  } else if (listed) {
    *listed = false;
  }
  return &set->second;
}

// The entry of host directory dir that name stands for (see MatchEntry), from its name set.
// For a name that must exist, a name that is gone from the disk, or one the set lacks while
// the directory's stamp says that it changed, is looked for in a new listing.
std::string MatchKnown(Knowledge& k, const std::string& dir, const std::string& name, names::Use use) {
  bool listed = false;
  NameSet* set = NamesOf(k, dir, &listed);
  if (!set) return {};
  std::string found = set->Match(name);
  if (use == names::Use::kForNew) return found;
  struct stat st;
  if (!found.empty() && lstat(Append(dir, found).c_str(), &st) == 0) return found;
  if (!listed && (!found.empty() || !set->Unchanged(DirectoryKey(dir)))) {
    set->List(DirectoryKey(dir));
    found = set->Match(name);
  }
  return found;
}

// The host form of a stored path split into its root ("" for the cwd) and its components;
// false for an unmapped drive.
bool SplitStored(std::string_view stored, std::string& root, std::vector<std::string>& comps) {
  root.clear();
  std::string_view rest = stored;
  if (HasDrive(stored)) {
    root = DriveRoot(stored[0]);
    if (root.empty()) return false;
    rest = stored.substr(2);
    if (rest.empty() || !IsSep(rest[0])) {
      // Drive-relative ("C:FOO"): the current directory when it lies on that drive.
      const std::string cwd = HostCwd();
      if (Under(cwd, root)) root = cwd;
    }
  } else if (IsSep(stored[0])) {
    root = "/";
  }
  comps = SplitComponents(rest);
  return true;
}

// Each component matched against its directory on the disk, from the root on.
std::string ResolveOnDisk(const std::string& root, const std::vector<std::string>& comps) {
  std::string out = root;
  bool missing = false;  // a component did not exist: the rest keeps its case
  for (const auto& c : comps) {
    std::string name = c;
    if (!missing && c != "." && c != "..") {
      std::string found = MatchEntry(out.empty() ? "." : out, c);
      if (found.empty()) missing = true;
      else name = std::move(found);
    }
    out = Append(out, name);
  }
  return out;
}

// The first n components resolved, with what the run knows; exists is false once one of
// them is not there (the rest keep their case).
std::string ResolveKnown(Knowledge& k, const std::string& root, const std::vector<std::string>& comps,
                         size_t n, names::Use use, bool& exists) {
  exists = true;
  if (n == 0) return root;
  std::string key = root;
  key += '\0';
  for (size_t i = 0; i < n; ++i) key.append(comps[i]).push_back('/');
  if (const auto it = k.resolved.find(key); it != k.resolved.end()) return it->second;
  std::string exact = root;
  for (size_t i = 0; i < n; ++i) exact = Append(exact, comps[i]);
  struct stat st;
  if (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    k.resolved.emplace(std::move(key), exact);
    return exact;
  }
  const std::string parent = ResolveKnown(k, root, comps, n - 1, use, exists);
  const std::string& c = comps[n - 1];
  if (!exists || c == "." || c == "..") return Append(parent, c);
  const std::string found = MatchKnown(k, parent, c, use);
  if (found.empty()) {
    exists = false;
    return Append(parent, c);
  }
  std::string host = Append(parent, found);
  k.resolved.emplace(std::move(key), host);
  return host;
}

}  // namespace

std::string HostPath(std::string_view stored) { return names::HostPathFor(stored, names::Use::kMustExist); }

namespace names {

namespace {

// HostPathFor; with probe set, the exact-case path is looked at with probe (its status goes
// to st) instead of lstat, and exactFound tells whether it was there.
std::string Resolve(std::string_view stored, Use use, int (*probe)(const char*, struct stat*), struct stat& st,
                    bool& exactFound) {
  exactFound = false;
  if (stored.empty()) return {};
  std::string root;
  std::vector<std::string> comps;
  if (!SplitStored(stored, root, comps)) return {};
  const bool trailing = IsSep(stored.back());
  auto finish = [&](std::string out) {
    if (trailing && !out.empty() && out.back() != '/') out += '/';
    return out;
  };
  // The path in its exact case is tried first: when it exists, every component matched
  // exactly.
  std::string exact = root;
  for (const auto& c : comps) exact = Append(exact, c);
  if (comps.empty()) return finish(std::move(exact));
  if (probe(exact.c_str(), &st) == 0) {
    exactFound = true;
    return finish(std::move(exact));
  }
  if (!knowledge) return finish(ResolveOnDisk(root, comps));
  std::lock_guard<std::mutex> guard(knowledge->mutex);
  bool exists = true;
  std::string dir = ResolveKnown(*knowledge, root, comps, comps.size() - 1, use, exists);
  const std::string& last = comps.back();
  if (!exists || last == "." || last == "..") return finish(Append(dir, last));
  const std::string found = MatchKnown(*knowledge, dir, last, use);
  return finish(Append(dir, found.empty() ? last : found));
}

}  // namespace

std::string HostPathFor(std::string_view stored, Use use) {
  struct stat st;
  bool exact = false;
  return Resolve(stored, use, &lstat, st, exact);
}

bool StatFor(std::string_view stored, struct stat& st, bool follow, std::string* host) {
  bool exact = false;
  std::string resolved = Resolve(stored, Use::kMustExist, follow ? &stat : &lstat, st, exact);
  const bool found = exact || (!resolved.empty() && (follow ? stat : lstat)(resolved.c_str(), &st) == 0);
  if (host) *host = std::move(resolved);
  return found;
}

namespace {

void SplitHost(const std::string& hostPath, std::string& dir, std::string& base) {
  std::string p = hostPath;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  dir = cut == std::string::npos ? std::string() : cut == 0 ? std::string("/") : p.substr(0, cut);
  base = cut == std::string::npos ? p : p.substr(cut + 1);
}

// The name set of the directory of hostPath when it was listed, else nullptr (nothing to
// keep current). The caller holds the mutex.
NameSet* ListedNamesOf(Knowledge& k, const std::string& dir) {
  const auto id = k.ids.find(DirectoryKey(dir));
  if (id == k.ids.end()) return nullptr;
  const auto set = k.names.find(id->second);
  return set == k.names.end() ? nullptr : &set->second;
}

// Calls change with the name set of hostPath's directory, when it was listed, the name of
// hostPath and the directory.
template <typename Change>
void ChangeNames(const std::string& hostPath, Change change) {
  if (!knowledge) return;
  std::lock_guard<std::mutex> guard(knowledge->mutex);
  std::string dir, base;
  SplitHost(hostPath, dir, base);
  if (NameSet* set = ListedNamesOf(*knowledge, dir)) change(*set, base, DirectoryKey(dir));
}

}  // namespace

void Added(const std::string& hostPath) {
  ChangeNames(hostPath, [](NameSet& set, const std::string& name, const std::string& dir) {
    set.Add(name);
    set.ChangedByRun(dir);
  });
}

void Taken(const std::string& hostPath) {
  ChangeNames(hostPath, [](NameSet& set, const std::string& name, const std::string&) {
    set.Add(name);
    set.stamped = false;  // another program is at work there
  });
}

void Removed(const std::string& hostPath) {
  ChangeNames(hostPath, [](NameSet& set, const std::string& name, const std::string& dir) {
    set.Remove(name);
    set.ChangedByRun(dir);
  });
}

void Forget() {
  if (!knowledge) return;
  std::lock_guard<std::mutex> guard(knowledge->mutex);
  knowledge->resolved.clear();
  knowledge->ids.clear();
  knowledge->names.clear();
}

bool Kept() { return knowledge != nullptr; }

bool ForEach(const std::string& dir, bool fresh, const std::function<void(const std::string&)>& fn) {
  if (!knowledge) return false;
  std::lock_guard<std::mutex> guard(knowledge->mutex);
  bool listed = false;
  NameSet* set = NamesOf(*knowledge, dir, &listed);
  if (!set || (fresh && !listed && !set->List(DirectoryKey(dir)))) return false;
  for (const std::string& name : set->names) fn(name);
  return true;
}

bool VariantExists(const std::string& dir, const std::string& name) {
  // A name of few letters ("17.msg") is one that other programs make too: its few case
  // variants are looked for on the disk, so that their "17.MSG" of a moment ago is never
  // doubled, and the directory (a netmail folder of thousands) needs no name set for it.
  // A longer name the name set decides, or a listing without it.
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z')) letters.push_back(i);
  constexpr size_t kProbedLetters = 3;
  if (letters.size() <= kProbedLetters) {
    struct stat st;
    std::string variant = name;
    for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
      for (size_t k = 0; k < letters.size(); ++k) {
        const char lower = AsciiLower(name[letters[k]]);
        variant[letters[k]] = (mask >> k) & 1 ? AsciiUpper(lower) : lower;
      }
      if (lstat(Append(dir, variant).c_str(), &st) == 0) return true;
    }
    return false;
  }
  if (knowledge) {
    std::lock_guard<std::mutex> guard(knowledge->mutex);
    NameSet* set = NamesOf(*knowledge, dir);
    return set && !set->Match(name).empty();
  }
  const DirStream d = OpenDirStream(dir);
  if (!d) return false;
  while (dirent* e = readdir(d.get()))
    if (SameNoCase(e->d_name, name)) return true;
  return false;
}

}  // namespace names

DirectoryKnowledge::DirectoryKnowledge() {
  if (!knowledge) {
    knowledge = new Knowledge;
    owner_ = true;
  }
}

DirectoryKnowledge::~DirectoryKnowledge() {
  if (!owner_) return;
  delete knowledge;
  knowledge = nullptr;
}

std::string CurrentDirectory() {
  const std::string cwd = HostCwd();
  const DriveTable drives = Drives();
  const std::optional<size_t> d = DriveOfHostPath(cwd, drives);
  if (!d) return cwd.back() == '/' ? cwd : cwd + "/";
  std::string rest = drives[*d] == "/" ? cwd : cwd.substr(drives[*d].size());
  std::string out(1, static_cast<char>('A' + *d));
  out += ":\\";
  const std::string inner = Join(SplitComponents(rest), '\\');
  if (!inner.empty()) out += inner + "\\";
  return out;
}

std::string FullPath(std::string_view name) {
  if (name.empty()) return CurrentDirectory();
  const bool trailing = IsSep(name.back());
  std::vector<std::string> comps;
  std::string prefix;  // "C:" for a drive, "" for a rooted path
  char sep = '\\';
  const std::string cur = CurrentDirectory();
  if (HasDrive(name)) {
    prefix = std::string(1, AsciiUpper(name[0])) + ":";
    std::string_view rest = name.substr(2);
    if ((rest.empty() || !IsSep(rest[0])) && HasDrive(cur) && cur[0] == prefix[0])
      FoldInto(comps, std::string_view(cur).substr(2));
    FoldInto(comps, rest);
  } else if (IsDosForm(name) || (name.find('/') == std::string_view::npos && HasDrive(cur))) {
    // A DOS-form name, or a bare name while the current directory is on a drive.
    if (!IsSep(name[0])) {
      if (HasDrive(cur)) {
        prefix = cur.substr(0, 2);
        FoldInto(comps, std::string_view(cur).substr(2));
      } else {
        FoldInto(comps, cur);  // rooted DOS form of the host cwd: maps from the host root
      }
    }
    FoldInto(comps, name);
  } else {
    sep = '/';
    if (name[0] != '/') FoldInto(comps, HostCwd());
    FoldInto(comps, name);
  }
  std::string out = prefix + sep + Join(comps, sep);
  if (trailing && !comps.empty()) out += sep;
  return out;
}

bool MatchMask(std::string_view mask, std::string_view name) {
  const size_t maskDot = mask.rfind('.');
  if (maskDot == std::string_view::npos) return MatchPart(mask, name);
  const size_t nameDot = name.rfind('.');
  const std::string_view nameBase = nameDot == std::string_view::npos ? name : name.substr(0, nameDot);
  const std::string_view nameExt =
      nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
  return MatchPart(mask.substr(0, maskDot), nameBase) && MatchPart(mask.substr(maskDot + 1), nameExt);
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (HasDrive(name)) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace olvex
