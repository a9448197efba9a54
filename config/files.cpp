// Paths and file tests of stored paths, the file move.
#include "config/files.h"

#include <algorithm>
#include <cerrno>

#include "config/output.h"
#include "config/text.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The directory part of a file name ("" for a bare name).
std::string DirectoryPart(std::string_view name) {
  size_t p = name.find_last_of("\\/");
  if (p != std::string_view::npos) return std::string(name.substr(0, p + 1));
  if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) return std::string(name.substr(0, 2));
  return {};
}

bool DirectoryExists(std::string& path) {
  if (path.size() >= 61) {
    path.clear();
    return false;
  }
  if (path.empty()) return true;
  const char sep = PathSeparator(path);
  const bool hadSeparator = IsSeparator(path.back());
  std::string test = path;
  if (hadSeparator) test.pop_back();
  bool present;
  if (test.empty()) {
    present = IsDirectory(path);  // the root "/" or "\"
  } else if (test.size() == 2 && test[1] == ':' && IsDriveLetter(test[0])) {
    const std::string root = DriveRoot(test[0]);
    present = !root.empty() && IsDirectory(root);
  } else {
    present = FileExists(test);
  }
  path = test;
  if (hadSeparator || path.size() > 2) path += sep;
  return present;
}

std::string AddBackslash(std::string_view path) {
  std::string s(path);
  if (!s.empty() && !IsSeparator(s.back())) s += PathSeparator(s);
  return s;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  // A name without wildcards is looked up (in any case) rather than searched for: a search
  // reads its whole directory.
  const std::string last = NameAfterLastSeparator(name);
  if (!last.empty() && last != "." && last != ".." && last.find_first_of("*?") == std::string::npos &&
      !(name.size() == 2 && name[1] == ':'))
    return PathExists(name);
  DirSearch search;
  DirEntry entry;
  return search.First(name, kAttrAll, entry);
}

bool OpenGivenFile(const ConfigRun& run, std::string_view name, File& file, std::string& opened,
                   std::string& reason) {
  reason.clear();
  std::vector<std::string> names{std::string(name)};
  // The configuration directory stands in front of a relative name only: "/tmp/x.msg" or
  // "C:\\X.MSG" behind it would name nothing.
  if (!run.configDir.empty() && !IsRootedPath(name)) names.push_back(run.configDir + names[0]);
  for (const std::string& n : names) {
    opened = n;
    if (file.Open(n, File::kRead)) return true;
    const int err = errno;
    if (!reason.empty()) reason += '\n';
    reason += PathReason(n, err);
  }
  return false;
}

int CountFiles(std::string_view mask) {
  if (mask.empty()) return 0;
  DirSearch search;
  DirEntry entry;
  int n = 0;
  for (bool ok = search.First(mask, kAttrAll, entry); ok; ok = search.Next(entry)) ++n;
  return n;
}

bool FileInDirectory(std::string_view mask, std::string_view name) {
  if (mask.empty()) return false;
  DirSearch search;
  DirEntry entry;
  // Names compare as DOS compares them: without regard to case.
  for (bool ok = search.First(mask, kAttrAll, entry); ok; ok = search.Next(entry))
    if (EqualNoCase(entry.name, name)) return true;
  return false;
}

bool HasExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return name.find_first_of("\\/", dot) == std::string_view::npos;
}

std::string DefaultExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  if (!HasExtension(s)) {
    s += '.';
    s += ext;
  }
  return s;
}

std::string ForceExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  if (HasExtension(s)) s.erase(s.rfind('.'));
  s += '.';
  s += ext;
  return s;
}

std::string NameAfterLastSeparator(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string DefaultListFile(std::string_view directory, uint8_t fileBaseType) {
  if (fileBaseType == 0) return std::string(directory);
  if (fileBaseType == 1) return AddBackslash(directory) + "FILES.BBS";
  return {};
}

uint32_t CurrentPackedTime(const ConfigRun& run) {
  // The file system's idea of "now" (on a network, the server's), moved along with the
  // run's system clock; the clock itself when the current directory cannot be written.
  static constexpr const char* kProbe = "OLVEXTMP.TIM";
  uint32_t packed = 0;
  if (CreateEmptyFile(kProbe)) {
    bool ok = GetFileTime(kProbe, packed);
    RemoveFile(kProbe);
    if (ok) {
      if (run.sysclock.Offset() == 0) return packed;
      std::time_t t = FromLocalTime(UnpackDosTime(packed)) + run.sysclock.Offset();
      return PackedFromUnix(t);
    }
  }
  return PackedFromUnix(run.sysclock.Now());
}

MoveResult MoveFile(ConfigRun& run, std::string destDir, std::string srcDir, std::string_view name,
                    bool keepSource, bool* sourceLeft) {
  if (sourceLeft) *sourceLeft = false;
  MoveNames& names = run.lastMove;
  names = MoveNames{};
  names.sourceDir = Cut(srcDir, 100);
  names.destinationDir = Cut(destDir, 100);
  if (!DirectoryExists(destDir)) return kMoveNoDestinationDir;
  if (!DirectoryExists(srcDir)) return kMoveNoSourceDir;
  if (srcDir == destDir) return kMoved;
  if (destDir.empty()) return kMoveNoDestination;

  const std::string source = FullPath(srcDir + std::string(name));
  const std::string dest = FullPath(destDir + std::string(name));
  names.sourceFile = Cut(source, 100);
  names.destinationFile = Cut(dest, 100);
  if (!FileExists(source)) return kMoveNoSource;
  if (FileExists(dest)) return kMoveTargetExists;

  if (!keepSource && SameFileSystem(source, destDir)) {
    // Never replaces a file that appeared at the destination in the meantime.
    if (sourceLeft) {
      if (LinkNoReplace(source, dest)) {
        *sourceLeft = true;
        return kMoved;
      }
      if (errno == EEXIST) return kMoveTargetExists;  // another program took the name meanwhile
      if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV)
        return kMoveFailed;
    }
    if (RenameNoReplace(source, dest)) return kMoved;
    if (errno == EEXIST) return kMoveTargetExists;  // another program took the name meanwhile
    if (errno != EXDEV) return kMoveFailed;
    // A mount point in between after all: copy instead.
  }

  File in;
  if (!in.Open(source, File::kRead)) return kMoveCannotOpen;
  const int64_t size = in.Size();
  in.Close();
  const int64_t free = FreeSpaceOf(destDir);
  if (free >= 0 && free < size) return kMoveNoSpace;
  // The copy keeps the time stamp, appears whole and is flushed to disk before the source
  // goes; an existing target is never replaced.
  if (!CopyFileBlocks(source, dest)) return errno == EEXIST ? kMoveTargetExists : kMoveFailed;
  if (!keepSource) RemoveFile(source);
  return kMoved;
}

std::string MoveResultText(const ConfigRun& run, uint8_t code) {
  const MoveNames& n = run.lastMove;
  switch (code) {
    case kMoved: return "Ok";
    case kMoveNoDestination: return "No destination path given";
    case kMoveNoSpace: return "Not enough free space on destination drive";
    case kMoveCannotOpen: return "Could not open " + n.sourceFile;
    case kMoveNoSource: return n.sourceFile + " does not exist";
    case kMoveFailed: return "Could not move " + n.sourceFile + " to " + n.destinationFile;
    case kMoveTargetExists: return n.sourceFile + " exists in " + n.destinationDir;
    case kMoveNoSourceDir: return n.sourceDir + " does not exist";
    case kMoveNoDestinationDir: return n.destinationDir + " does not exist";
    default: return "Unknown";
  }
}

}  // namespace olvex
