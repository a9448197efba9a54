// Start-up, the run loop and the end of a run of the processor.
#pragma once
#include <string>
#include <vector>

#include "processor/run.h"

namespace olvex {

// A function of a pass: it sees the run as the layers below the processor do.
using PassFunction = void (*)(ComposeRun&);

// The functions a pass can call, in the order the loop calls them. The entry of the program
// fills in the ones that are built; a selected function whose entry is empty is skipped
// with a status line and a log line "<name> is not available in this build".
struct PassFunctions {
  PassFunction thankUploaders = nullptr;   // member 17, U
  PassFunction welcomeNewUsers = nullptr;  // member 18, W
  PassFunction forwardLocal = nullptr;     // member 2, FL
  PassFunction importNetmail = nullptr;    // member 12, I
  PassFunction exportNetmail = nullptr;    // member 13, X
  PassFunction searchRequests = nullptr;   // member 15, R
  PassFunction processTic = nullptr;       // member 9, TIC
  PassFunction processMagic = nullptr;     // member 19, MGR
  PassFunction managerRequests = nullptr;  // member 21, SCAN
  PassFunction hatch = nullptr;            // member 20, H
  PassFunction statusReports = nullptr;    // member 22, LIST
  PassFunction postMessage = nullptr;      // member 1, T=
};

constexpr const char* kBannerText = "Olvex v2.22g1; The Message & File manager";

// The environment variable OLVEX: configuration directory (upper-cased, trailing
// separator) and, after the first comma, the time zone; error 35 outside -12..12.
void ReadEnvironment(Run& run, const std::string& value);
// When -C= names its file with a directory, that directory becomes the configuration
// directory (databases, lock, statistics, serials, new-tick records). Called when OLVEX is
// not set, which names the directory otherwise.
void ConfigDirectoryFromParameter(Run& run);
// The real parameters into the parameter table (each cut to 40 characters, a cut one kept
// as given for the warning; parameters beyond the fifteenth are ignored).
void LoadParameters(Run& run, const std::vector<std::string>& args);
// The words of defined command line n (1..20) into the parameter table (at most 15; any
// further words are ignored).
void LoadDefinedCommandLine(Run& run, int n);
// The usage text, line by line as shown (status lines with their marker byte 254); every
// adds the keywords that the short text (/?) leaves out, as --help shows them.
std::vector<std::string> UsageLines(bool every = false);

// The whole run: start-up, one pass per entry of the definition list, the end. Returns 0
// after a complete run or the usage text; numbered errors end it through ReportError.
int RunProcessor(Run& run, const std::vector<std::string>& args, const PassFunctions& fns);
// RunProcessor with every way out handled: the code of a numbered error, 100 when memory
// ran out; swapping is ended and the interrupt keys are restored on every way out.
int RunOlvex(Run& run, const std::vector<std::string>& args, const PassFunctions& fns);

}  // namespace olvex
