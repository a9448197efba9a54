// A file search request from another system: the words of its subject made into masks, the
// search of a file area for each mask, and the address of the request's MSGID line. The
// input is the maximum number of wildcards, the minimum number of characters, the subject
// up to the first NUL, and the message text.
//
// Checked beyond the absence of faults:
// - a mask is a plain upper-case name of at most 28 characters without "..", that obeys
//   the wildcard and length rules, and a subject gives at most one mask per word;
// - a search lists only files of the area (not the files beside or above it that FILES.BBS
//   also names), and counts what it lists;
// - the MSGID address is what follows the first MSGID kludge, up to a blank, "@" or the end
//   of its line.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "config/files.h"
#include "config/text.h"
#include "fuzz_support.h"
#include "mail/search.h"
#include "platform/paths.h"

namespace {

using namespace olvex;

using fuzz::Check;

const std::set<std::string> kAreaFiles = {"DOOM.ZIP", "DOOM2.ZIP", "GAMES.TXT", "README", "A.B.C"};

void CheckMask(const std::string& mask, int maxWildcards, int minCharacters) {
  Check(IsPlainName(mask) && mask.find("..") == std::string::npos && UpperCase(mask) == mask);
  Check(mask.size() <= 28);
  const size_t dot = mask.find('.');
  if (dot == std::string::npos) {
    Check(static_cast<int>(mask.size()) >= minCharacters);
  } else {
    Check(mask.ends_with("???"));
    Check(std::count(mask.begin(), mask.end() - 3, '?') <= maxWildcards);
  }
}

void CheckMsgidAddress(std::string_view text) {
  static constexpr std::string_view kKludge = "\x01MSGID: ";
  const std::string address = MsgidAddress(text);
  const size_t at = text.find(kKludge);
  if (at == std::string_view::npos) {
    Check(address.empty());
    return;
  }
  const std::string_view rest = text.substr(at + kKludge.size());
  Check(rest.starts_with(address));
  Check(address.size() == rest.size() || std::string_view(" @\r\n", 5).find(rest[address.size()]) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int maxWildcards = data[0] % 10, minCharacters = data[1] % 14;
  const std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view subject = in.substr(0, in.find('\0'));
  const std::string_view text = subject.size() < in.size() ? in.substr(subject.size() + 1) : std::string_view();
  CheckMsgidAddress(text);

  const std::vector<std::string> masks = SearchMasks(subject, maxWildcards, minCharacters);
  size_t words = 0;
  for (size_t i = 0; i < subject.size(); ++i) words += subject[i] != ' ' && (i == 0 || subject[i - 1] == ' ');
  Check(masks.size() <= words);
  for (const std::string& m : masks) CheckMask(m, maxWildcards, minCharacters);
  if (masks.empty()) return 0;

  // One area that FILES.BBS describes, beside files that no search may list.
  const std::string& dir = fuzz::FreshDirectory();
  const std::string area = dir + "files/";
  for (const std::string& name : kAreaFiles) fuzz::PutFile(area + name, name);
  for (const char* outside : {"SECRET.TXT", "other/OTHER.ZIP", "files.old/DOOM3.ZIP"}) fuzz::PutFile(dir + outside, "x");
  fuzz::PutFile(area + "FILES.BBS",
                "DOOM.ZIP     Doom shareware, the games classic\r\n"
                "DOOM2.ZIP    Doom II\r\n"
                "GAMES.TXT    List of games\r\n"
                "README       Read me first\r\n"
                "A.B.C        Three parts\r\n"
                "../SECRET.TXT  Secret games\r\n"
                "SECRET.TXT   Secret games\r\n"
                "..\\other\\OTHER.ZIP  Other games\r\n"
                "DOOM3.ZIP    Doom III\r\n");
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  run.cfg.SetText(cfg::kReqFilesFormat, 60, "%1");
  fuzz::AddGamesArea(run, area);
  for (size_t k = 0; k < masks.size() && k < 4; ++k) {
    run.macros.requestLines.clear();
    run.macros.requestFileCount = 0;
    fuzz::Guarded([&] { SearchFileAreas(run, masks[k]); });
    Check(run.macros.requestLines.size() == static_cast<size_t>(run.macros.requestFileCount));
    for (const MessageLine& line : run.macros.requestLines) Check(kAreaFiles.count(Trim(line.text)) == 1);
  }
  return 0;
}
