// Welcome and thank-you messages end to end (W and U): a BBS log from the input is read with
// RemoteAccess-style patterns (or, when the first byte says so, patterns from the input),
// and the messages go onto a board of a Hudson base through the writer, with the uploaded
// files listed in the thank-you text.
//
// Checked beyond the absence of faults:
// - each log gets its marker, so a second run over the same logs writes nothing;
// - a run never writes more welcomes than the log has new-user lines, nor more thank-yous
//   than it has on-line lines;
// - nothing is written but the base, the logs, the processor's log and the serial file.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base_files.h"
#include "check.h"
#include "config/files.h"
#include "fuzz_support.h"
#include "mail/welcome.h"
#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "platform/files.h"

namespace {

using namespace olvex;
using fuzz::Check;

size_t MessageCount(const std::string& base) { return fuzz::HudsonHeaders(base).size(); }

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  fuzz::PutEmptyHudsonBase(dir);
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "John Sysop";
  run.opts.runSet.Add(kMemBoard);
  run.opts.runSet.Add(kMemMessageFile);
  run.opts.board = 6;

  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  const bool givenPatterns = how & 1;
  run.cfg.SetText(cfg::kOnlinePattern, 60, givenPatterns ? in.ConsumeRandomLengthString(60) : "!12*' on-line at'");
  run.cfg.SetText(cfg::kOfflinePattern, 60, givenPatterns ? in.ConsumeRandomLengthString(60) : "!12'User off-line'");
  run.cfg.SetText(cfg::kNewUserPattern, 60,
                  givenPatterns ? in.ConsumeRandomLengthString(60) : "!12'Completed new-user procedure'");
  run.cfg.SetText(cfg::kUploadPattern, 60, givenPatterns ? in.ConsumeRandomLengthString(60) : "!12'Upload-'@#;!12'CPS: '@'('$");
  run.cfg.SetText(cfg::kUploadedFilesFormat, 60, in.ConsumeRandomLengthString(60));
  const std::string suffix = (how & 2) ? ";" + in.ConsumeRandomLengthString(4) : std::string();
  run.opts.uploadsSuffix = run.opts.newUsersSuffix = suffix;
  // The message text names the lists and counters of both functions.
  run.expand = run.hardReturn = true;
  for (const char* line : {"Hello %TONAME, %WELCOMETODAY", "%UPLOADEDFILES", "%NRUPLOADEDFILES %KBUPLOADEDFILES"})
    AppendLine(run, run.messageText, line);

  // One or two BBS logs (the second is the processor's own when the byte says so).
  const std::string first = in.ConsumeRandomLengthString(20000);
  const std::string second = in.ConsumeRemainingBytesAsString();
  LogFileRecord a, b;
  a.SetName(dir + "RA.LOG");
  b.SetName(dir + ((how & 4) ? "olvex.log" : "EZY.LOG"));
  run.cfg.logFiles = {a, b};
  fuzz::PutFile(dir + "RA.LOG", first);
  fuzz::PutFile(b.Name(), second);

  const bool thanks = how & 8;
  auto once = [&] {
    return RunEndCode([&] {
      if (thanks) ThankUploaders(run);
      else WelcomeNewUsers(run);
    });
  };
  const int code = once();
  if (code != kRunDidNotEnd) {
    // A pattern from the input that cannot be read ends the run with 36.
    Check(code == 36 && givenPatterns);
    return 0;
  }
  // The processor's own log grows while it is read and gets no marker: the checks of the
  // counts hold for the logs of the BBS alone.
  const bool ownLog = how & 4;
  const size_t written = MessageCount(dir + "mb/");
  const std::string logs = first + "\n" + second;
  const std::string key = thanks ? " on-line at" : "Completed new-user procedure";
  if (!givenPatterns && !ownLog) Check(written <= Occurrences(logs, key));

  const int again = once();
  Check(again == kRunDidNotEnd || (again == 36 && givenPatterns));
  if (!ownLog) Check(MessageCount(dir + "mb/") == written);

  const std::set<std::string> allowed = {"mb", "olvex.log", "Olvex.Ser", "RA.LOG", "EZY.LOG"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
