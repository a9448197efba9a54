// Shared utilities: paths and file tests, the file move, clock and dates, texts and numbers,
// FidoNet addresses, CRC-32, external commands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/run.h"
#include "platform/ascii.h"

namespace olvex {

// ---- paths and files ----
// Tests a directory and normalises the path in place (trailing separator); see the rules of
// the directory test: 61+ characters are emptied and reported missing, empty is present.
bool DirectoryExists(std::string& path);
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
[[nodiscard]] MoveResult MoveFile(ConfigRun& run, std::string destDir, std::string srcDir,
                                  std::string_view name, bool keepSource);
std::string MoveResultText(const ConfigRun& run, uint8_t code);

// ---- clock and dates ----
RunClock ReadClock(const SystemClock& sys);
RunClock ClockFromLocal(const LocalTime& t);
// Moves the run clock to the system clock's "now" (real time; OLVEX_CLOCK plus the real
// seconds elapsed). Never backwards: a system clock set back leaves the run clock where it
// was, so the times of one run's log lines and messages never decrease.
void RefreshClock(ConfigRun& run);
std::string TimeText(const ConfigRun& run);  // "HH:MM" of the current system time
std::string DateText(const ConfigRun& run);  // "MM-DD-YY"
// The date of a packed DOS time as MM-DD-YYYY (date 0 gives 00-00-1980).
std::string PackedDateText(uint32_t packed);
uint32_t EzycomDateToPacked(uint16_t word);
uint16_t PackedToEzycomDate(uint32_t packed);
extern const char* const kDayAbbrev[7];
extern const char* const kMonthAbbrev[12];
// The month tables (kMonthLength: February always 28) are in platform/dostime.h.

// ---- texts and numbers ----
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
// The text cut or filled with blanks to exactly width characters.
std::string Padded(std::string_view s, int width);
std::string UpperCase(std::string_view s);  // a..z only
std::string ExtractWord(std::string& text);
std::string UnderscoresToBlanks(std::string_view s);
// The lines of a text file's contents: CR LF, LF and CR end lines, a Ctrl-Z that ends the
// contents is dropped, a last line without a line end counts.
std::vector<std::string> SplitTextLines(std::string_view data);
std::string BlanksToZeros(std::string_view s);
std::string IntToText(int64_t value, int width);
std::string RealToText(double value, int width, int decimals);
uint8_t TextToByte(std::string_view s);
int16_t TextToInt(std::string_view s);
int32_t TextToLong(std::string_view s);
bool IsNumber(std::string_view s);
std::string HexByte(uint8_t v);
std::string HexWord(uint16_t v);
std::string HexLong(uint32_t v);
std::string HexText(uint32_t v);

// ---- addresses ----
std::string AddressText(const NetAddress& a, bool withPoint);
NetAddress ParseAddress(std::string_view text, const NetAddress& def);
bool AddressesDiffer(const NetAddress& a, const NetAddress& b);
int ClosestAddress(const ConfigRun& run, int number, const NetAddress& destination);

// ---- other ----
std::string GroupText(const ConfigRun& run, char group);
std::string FlowText(int64_t currentDay, int64_t sinceDay, int64_t amount);
std::string RecipientText(std::string_view name, const NetAddress& a, uint16_t flags);
uint32_t Crc32Update(uint32_t reg, const void* bytes, size_t count);  // no final inversion
// The swap file in the swap path, and the memory handed to InitSwapping for the archivers
// and the command interpreter.
constexpr const char* kSwapFileName = "Olvexswp.$$$";
constexpr int64_t kSwapSize = 655360;
bool InitSwapping(ConfigRun& run, int64_t size, const std::string& swapFileName);
void EndSwapping(ConfigRun& run);  // removes the swap file
// Runs a program (found along PATH) with an argument vector; 0 when it ran, 1 when
// swapping is not prepared, else the failure number of the start. Exit code in
// run.lastExitCode.
int RunExternal(ConfigRun& run, const std::string& program, const std::vector<std::string>& args);

}  // namespace olvex
