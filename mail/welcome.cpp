// Welcome and thank-you messages from the BBS's log files.
#include "mail/welcome.h"

#include <string>
#include <string_view>
#include <vector>

#include "compose/writer.h"
#include "config/output.h"
#include "mail/bbslog.h"
#include "msgbase/lines.h"
#include "platform/files.h"

namespace olvex {
namespace {

// A pattern of the configuration and its key.
struct Pattern {
  std::string text, key;
  bool On(const std::string& line) const { return line.find(key) != std::string::npos; }
};

// The pattern at offset, with its key; a pattern without two single quotes is error 36.
Pattern TakePattern(ComposeRun& run, size_t offset) {
  Pattern p;
  p.text = run.cfg.Text(offset, 60);
  if (!PatternKey(p.text, p.key)) ReportError(run, "", kErrBadOnlineString);
  return p;
}

// The attribute letters of an addressee suffix (";" + the value of W= or U=).
std::string_view SuffixLetters(std::string_view suffix) {
  return !suffix.empty() && suffix[0] == ';' ? suffix.substr(1) : suffix;
}

// Reads every log of the list from behind its last marker: process(log) reads the calls;
// then the marker is appended, unless the log is the processor's own.
template <class Process>
void ReadLogs(ComposeRun& run, const char* marker, Process process) {
  const std::string ownLog = run.cfg.Path(cfg::kLogFile);
  for (const LogFileRecord& record : run.cfg.logFiles) {
    const std::string name = record.Name();
    ScreenLine(run, Marked("Checking logfile: ") + name + "....");
    AcquireTextBuffer(run);
    LogReader log(run.textBuffer);
    if (!log.Open(name)) {
      ReleaseTextBuffer(run);
      continue;
    }
    ScreenLine(run, Marked("Searching for marker...."));
    // Processing starts behind the line of the last marker, or at the start.
    LogPosition behind;
    log.CountLinesContaining(marker, behind);
    log.Seek(behind);
    process(log);
    log.Close();
    if (ownLog.empty() || !SameFile(name, ownLog)) {
      if (!WriteMarkerLine(run, name, marker)) {
        ReportDamage(run, "Could not append the marker to " + name);
      }
    }
    ReleaseTextBuffer(run);
  }
}

}  // namespace

void WelcomeNewUsers(ComposeRun& run) {
  const Pattern online = TakePattern(run, cfg::kOnlinePattern);
  const Pattern offline = TakePattern(run, cfg::kOfflinePattern);
  const Pattern newUser = TakePattern(run, cfg::kNewUserPattern);
  const std::string& suffix = run.opts.newUsersSuffix;
  int count = 0;
  ReadLogs(run, kWelcomeMarker, [&](LogReader& log) {
    std::string line;
    while (log.ReadLine(line)) {
      if (!online.On(line)) continue;
      std::string user = MatchUserName(run, line, online.text, log);
      // The call lasts until its off-line line; an on-line line before it is a new call
      // whose off-line line is missing, and the user is the new one.
      while (!user.empty() && log.ReadLine(line)) {
        if (offline.On(line) && MatchLine(run, line, offline.text, log)) break;
        if (online.On(line)) user = MatchUserName(run, line, online.text, log);
        if (!user.empty() && newUser.On(line) && MatchLine(run, line, newUser.text, log)) {
          ++count;
          run.stats.Add(StatisticsRecord::kWelcome, 1);
          SendMessageToName(run, run.opts.senderName, user, SuffixLetters(suffix),
                            run.messageText);
          Log(run, 2, "Welcome message send to " + user + suffix);
        }
      }
    }
  });
  Log(run, 1, "Welcome: " + std::to_string(count) + " msgs sent.");
}

void ThankUploaders(ComposeRun& run) {
  const Pattern online = TakePattern(run, cfg::kOnlinePattern);
  const Pattern offline = TakePattern(run, cfg::kOfflinePattern);
  const Pattern upload = TakePattern(run, cfg::kUploadPattern);
  const std::string& suffix = run.opts.uploadsSuffix;
  std::vector<FileEntry>& uploads = run.macros.uploadedFiles;
  uploads.clear();
  int count = 0;
  ReadLogs(run, kThanksMarker, [&](LogReader& log) {
    std::string line;
    bool callStarts = false;  // line is the on-line line of a call not yet read
    while (callStarts || log.ReadLine(line)) {
      callStarts = false;
      if (!online.On(line)) continue;
      const std::string user = MatchUserName(run, line, online.text, log);
      uploads.clear();
      // The call lasts until its off-line line, or until an on-line line starts the next
      // call: the uploads read so far are this user's.
      while (!user.empty() && log.ReadLine(line)) {
        if (offline.On(line) && MatchLine(run, line, offline.text, log)) break;
        if (online.On(line)) {
          callStarts = true;
          break;
        }
        FileEntry entry;
        if (upload.On(line) && MatchUpload(run, line, upload.text, log, entry)) {
          uploads.push_back(entry);
        }
      }
      if (uploads.empty()) continue;
      ++count;
      run.stats.Add(StatisticsRecord::kThankYou, 1);
      SendMessageToName(run, run.opts.senderName, user, SuffixLetters(suffix),
                        run.messageText);
      Log(run, 2, user + suffix + " thanked for uploads");
    }
  });
  uploads.clear();
  Log(run, 2, "Thanks: " + std::to_string(count) + " msgs sent.");
}

}  // namespace olvex
