// Stored (DOS or Unix form) paths and their host equivalents; DOS masks.
#pragma once
#include <string>
#include <string_view>

namespace olvex {

// True for the DOS form: a drive letter "X:" at the start or any backslash.
bool IsDosForm(std::string_view path);

// True for a path that does not depend on the current directory of its drive: a leading
// separator or a drive letter ("C:FOO" counts: no other directory may stand in front of it).
bool IsRootedPath(std::string_view path);

// Separator a path already uses: '\\' for DOS-form and empty paths, '/' otherwise.
char PathSeparator(std::string_view path);

// Turns a stored path into a host path: drive letters through OLVEX_DRIVES
// ("C=/srv/bbs/c;D=/mnt/cdrom"), '\\' to '/', and each component matched against the
// directory case-insensitively (an exact match wins; a missing component keeps its case).
// An unmapped drive letter yields an empty string (it names nothing).
std::string HostPath(std::string_view stored);

// What one run knows of its directories, for as long as the object lives (the first one
// made counts; the program makes it for the whole run). Resolved directories are remembered
// and each directory that a name is looked up in is listed once into a case-folded name set,
// which the file services keep current as the run creates, moves and removes names; a
// program the run starts makes it start over. Without it every lookup goes to the disk.
class DirectoryKnowledge {
 public:
  DirectoryKnowledge();
  ~DirectoryKnowledge();
  DirectoryKnowledge(const DirectoryKnowledge&) = delete;
  DirectoryKnowledge& operator=(const DirectoryKnowledge&) = delete;

 private:
  bool owner_ = false;
};

// Host directory that a drive letter maps to, or empty when unmapped.
std::string DriveRoot(char letter);

// Expands a name to a full path keeping its form (DOS form against the current directory in
// DOS form, Unix form against the host cwd); "." and ".." components are folded.
std::string FullPath(std::string_view name);

// The current directory: DOS form ("C:\\FD\\") when the host cwd lies under a mapped drive,
// else the host cwd with a trailing '/'.
std::string CurrentDirectory();

// DOS mask matching generalised to long names, case-insensitive: '?' matches one character
// (or nothing at the end of the name or extension part), '*' any run, "*.*" every name.
bool MatchMask(std::string_view mask, std::string_view name);

// True when a name from outside (inbound files, TIC values, request masks) is a plain name:
// no '/', '\\', drive letter, and not "." or "..".
bool IsPlainName(std::string_view name);

}  // namespace olvex
