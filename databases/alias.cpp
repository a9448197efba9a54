// The alias-update list and the rewrite of the mailer's alias file.
#include "databases/alias.h"

#include <algorithm>

#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "platform/files.h"

namespace olvex {

namespace {

constexpr size_t kNameCapacity = 20;
constexpr size_t kPathCapacity = 255;

// The line end the text uses first; CR LF for a text without one.
std::string_view LineEndOfText(std::string_view text) {
  const size_t p = text.find_first_of("\r\n");
  if (p == std::string_view::npos) return "\r\n";
  if (text[p] == '\n') return "\n";
  return p + 1 < text.size() && text[p + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

void AddAlias(AliasList& list, std::string_view name, std::string_view path) {
  AliasEntry e{Cut(name, kNameCapacity), Cut(path, kPathCapacity)};
  auto it = std::lower_bound(list.begin(), list.end(), e.name,
                             [](const AliasEntry& a, const std::string& n) { return a.name < n; });
  list.insert(it, std::move(e));
}

std::string UpdatedAliasText(std::string_view old, const AliasList& list) {
  const std::string_view eol = LineEndOfText(old);
  if (!old.empty() && old.back() == 0x1A) old.remove_suffix(1);  // DOS end-of-file mark
  std::string out;
  out.reserve(old.size() + 64 * list.size());
  size_t pos = 0;
  while (pos < old.size()) {
    size_t end = old.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = old.size();
    std::string line = UpperCase(old.substr(pos, end - pos));
    pos = end;
    if (pos < old.size() && old[pos] == '\r') ++pos;  // CR, CR LF or LF
    if (pos < old.size() && old[pos] == '\n') ++pos;
    // Each entry sees the line as the entries before it left it. An entry without a name
    // would begin every line; it replaces nothing.
    for (const AliasEntry& e : list)
      if (!e.name.empty() && line.compare(0, e.name.size(), e.name) == 0)
        line = e.name + " " + e.path;
    out += line;
    out += eol;
  }
  return out;
}

void UpdateAliasFile(ConfigRun& run, AliasList& list) {
  if (list.empty()) return;
  DebugLine(run, "Updating Alias list");
  const std::string alias = run.cfg.Path(cfg::kAliasFile);
  const std::string backup = ForceExtension(alias, "BAK");
  auto log = [&run](const std::string& text) { WriteLog(run, run.logFile, text); };
  std::string old;
  if (!FileExists(alias)) {
    log(alias + " does not exist");
  } else if (!ReadWholeFile(alias, old)) {
    log("Could not open " + alias);
  } else {
    // The old file stays beside the new one as the backup. The alias file itself is only
    // ever replaced whole, so it never goes missing and a failure leaves it as it was.
    RemoveFile(backup);
    if (!WriteFileAtomic(backup, old))
      log("Could not rename " + alias + " to " + backup);
    else if (!WriteFileAtomic(alias, UpdatedAliasText(old, list)))
      log("Could not create new " + alias);
  }
  list.clear();
}

}  // namespace olvex
