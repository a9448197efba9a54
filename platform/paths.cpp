// Stored paths (DOS or Unix form) to host paths; DOS masks.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace olvex {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
    if (letter.size() != 1 || DriveIndex(letter[0]) < 0 || root.empty()) continue;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    table[DriveIndex(letter[0])] = std::string(root);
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

// Finds the drive whose root holds the host path (the deepest root wins); -1 when none.
int DriveOfHostPath(const std::string& p, const DriveTable& drives) {
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    if (drives[i].empty() || !Under(p, drives[i])) continue;
    if (best < 0 || drives[i].size() > drives[best].size()) best = i;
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
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The entry of directory dir whose name equals name case-insensitively: the exact name
// when it exists, else the first case variant in byte order; empty when there is none.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  const std::string exact = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    if (!SameNoCase(e->d_name, name)) continue;
    if (best.empty() || best > e->d_name) best = e->d_name;
  }
  closedir(d);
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
      if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(n[ni]))) {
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
  const int i = DriveIndex(letter);
  return i < 0 ? std::string() : Drives()[i];
}

std::string HostPath(std::string_view stored) {
  if (stored.empty()) return {};
  std::string out;  // the host path built so far; empty means the cwd
  std::string_view rest = stored;
  if (HasDrive(stored)) {
    const std::string root = DriveRoot(stored[0]);
    if (root.empty()) return {};
    rest = stored.substr(2);
    out = root;
    if (rest.empty() || !IsSep(rest[0])) {
      // Drive-relative ("C:FOO"): the current directory when it lies on that drive.
      const std::string cwd = HostCwd();
      if (Under(cwd, root)) out = cwd;
    }
  } else if (IsSep(stored[0])) {
    out = "/";
  }
  bool missing = false;  // a component did not exist: the rest keeps its case
  for (const auto& c : SplitComponents(rest)) {
    std::string name = c;
    if (!missing && c != "." && c != "..") {
      std::string found = MatchEntry(out.empty() ? "." : out, c);
      if (found.empty()) missing = true;
      else name = std::move(found);
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  if (IsSep(stored.back()) && !out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string CurrentDirectory() {
  const std::string cwd = HostCwd();
  const DriveTable drives = Drives();
  const int d = DriveOfHostPath(cwd, drives);
  if (d < 0) return cwd.back() == '/' ? cwd : cwd + "/";
  std::string rest = drives[d] == "/" ? cwd : cwd.substr(drives[d].size());
  std::string out(1, static_cast<char>('A' + d));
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
    prefix = std::string(1, static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0])) + ":";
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
