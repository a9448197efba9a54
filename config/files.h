// Paths and file tests of stored paths (DOS or Unix form), the file move.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config/run.h"

namespace olvex {

// Tests a directory and normalises the path in place (trailing separator); see the rules of
// the directory test: 61+ characters are emptied and reported missing, empty is present.
bool DirectoryExists(std::string& path);
// The directory part of a file name, with its separator or drive ("" for a bare name).
std::string DirectoryPart(std::string_view name);
std::string AddBackslash(std::string_view path);  // separator of the path's form
bool FileExists(std::string_view name);
// A file the sysop names (configuration, message file, addressee list): opened for reading
// under the name as given, else, for a relative name, in the configuration directory.
// opened is the name opened or tried last; when neither opens, false, and reason names each
// name tried and why.
class File;
bool OpenGivenFile(const ConfigRun& run, std::string_view name, File& file, std::string& opened,
                   std::string& reason);
int CountFiles(std::string_view mask);
bool FileInDirectory(std::string_view mask, std::string_view name);
bool HasExtension(std::string_view name);
std::string DefaultExtension(std::string_view name, std::string_view ext);
std::string ForceExtension(std::string_view name, std::string_view ext);
std::string NameAfterLastSeparator(std::string_view path);  // after the last '\\' or '/'
// The list file of a directory for a file base type: the directory itself (type 0), its
// FILES.BBS (type 1, a missing separator added), none (types 2 and 3).
std::string DefaultListFile(std::string_view directory, uint8_t fileBaseType);
uint32_t CurrentPackedTime(const ConfigRun& run);
// The results of MoveFile; the numbers are the ones its log lines always had.
enum MoveResult : uint8_t {
  kMoved = 0,
  kMoveNoDestination = 248,     // no destination path given
  kMoveNoSpace = 249,           // not enough free space on the destination drive
  kMoveCannotOpen = 250,        // the source could not be opened
  kMoveNoSource = 251,          // the source does not exist
  kMoveFailed = 252,            // the rename or copy failed
  kMoveTargetExists = 253,      // the destination holds the name already
  kMoveNoSourceDir = 254,       // the source directory does not exist
  kMoveNoDestinationDir = 255,  // the destination directory does not exist
};
// Moves (or with keepSource copies) srcDir + name into destDir. With sourceLeft, a move
// within one file system links the file into place and leaves the source name to the
// caller (*sourceLeft is set then), who removes it once what the move answers is on the
// disk; where the file system has no links the file is renamed as without it.
[[nodiscard]] MoveResult MoveFile(ConfigRun& run, std::string destDir, std::string srcDir,
                                  std::string_view name, bool keepSource, bool* sourceLeft = nullptr);
std::string MoveResultText(const ConfigRun& run, uint8_t code);

}  // namespace olvex
