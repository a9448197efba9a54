// New-file and new-tick announcements.
#include "compose/announce.h"

#include <algorithm>
#include <utility>

#include "config/output.h"
#include "config/text.h"
#include "filebase/filebase.h"
#include "msgbase/lines.h"
#include "platform/files.h"

namespace olvex {
namespace {

// Takes digits and capitals only; a caller that accepts lower case must raise the letter first.
bool IsGroupChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Removes the working line from its first character through "%" + name.
void DropThroughMacro(std::string& line, std::string_view name) {
  // The search runs on an upper-cased copy, so the macro is found in any case, but name itself
  // must be given in capitals. The position found is then used on the original line:
  // "x%NewFiles:AB" has "%" at 1, 1 + 1 + 8 = 10 characters go, and ":AB" is left for
  // ReadGroupSelection.
  const std::string upper = UpperCase(line);
  size_t p = upper.find(std::string("%") + std::string(name));
  if (p == std::string::npos) {
    line.clear();
    return;
  }
  line.erase(0, p + 1 + name.size());
}

// Marking the run as having listed something keeps ExpandText from holding the message back as
// empty.
void CountListed(ComposeRun& run, int32_t size) {
  run.listedSomething = true;
  run.stats.Add(StatisticsRecord::kNewFiles, 1);
  run.stats.Add(StatisticsRecord::kNewBytes, static_cast<uint32_t>(size));
}

// Bytes at the end of "Olvex.TCI" that make no whole record cannot be read as a tick; they
// are kept in a side file instead of being lost or misaligning later records.
void SetAsideTail(ComposeRun& run, const std::string& file, std::string_view tail) {
  const std::string aside = file + ".bad";
  // Stays empty when there is no side file yet; otherwise the new tail goes behind the bytes set
  // aside earlier.
  std::string old;
  // A side file that is there but cannot be read is not written over.
  const bool kept = (ReadWholeFile(aside, old) || !PathExists(aside)) &&
                    WriteFileAtomic(aside, old + std::string(tail));
  const std::string text = std::string(kTickFileName) + " ends with " +
                           std::to_string(tail.size()) + " bytes that are no whole record; " +
                           (kept ? "moved to " + aside : "could not save them to " + aside);
  ScreenLine(run, Marked(text));
  Log(run, 1, text);
}

}  // namespace

std::string TickRecord::FileName() const {
  std::string name = DecodeCounted(&raw[0], 12);
  // A name that does not fill the field was never cut, so there is nothing to look for behind the
  // description.
  if (name.size() < 12) return name;
  // First byte behind the description's text: with 10 characters of text, 47 + 1 + 10 = 58. A full
  // description of 255 gives 303, one past the record, hence the range check before the byte is
  // read.
  size_t at = kDescriptionOffset + 1 + raw[kDescriptionOffset];
  if (at >= raw.size() || raw[at] != 0) return name;
  const auto begin = raw.begin() + static_cast<std::ptrdiff_t>(at + 1);
  const auto end = std::find(begin, raw.end(), uint8_t{0});
  if (end == raw.end()) return name;
  std::string whole(begin, end);
  // Only a whole name that the name field begins: anything else there is not ours.
  return whole.size() > 12 && whole.compare(0, 12, name) == 0 ? whole : name;
}

void TickRecord::SetFileName(std::string_view s) {
  EncodeCounted(&raw[0], 12, s);
  if (s.size() <= 12) return;
  // Room for the description, the two 0 bytes and the name in the 255 text bytes.
  const size_t room = kDescriptionCapacity > s.size() + 2 ? kDescriptionCapacity - s.size() - 2 : 0;
  // Only the length byte shrinks. A name of 20 characters leaves room for 233: the first 0 then
  // stands at 281, the name at 282 to 301 and the closing 0 at 302, the last byte of the record.
  if (raw[kDescriptionOffset] > room) raw[kDescriptionOffset] = static_cast<uint8_t>(room);
  size_t at = kDescriptionOffset + 1 + raw[kDescriptionOffset];
  raw[at++] = 0;
  // The bound keeps the last byte free for the closing 0, without which FileName would ignore the
  // long name; a name of more than 253 characters loses its end.
  for (size_t i = 0; i < s.size() && at < raw.size() - 1; ++i) raw[at++] = static_cast<uint8_t>(s[i]);
  raw[at] = 0;
}

std::string TickFileName(const ComposeRun& run) { return run.configDir + kTickFileName; }

GroupSelection ReadGroupSelection(std::string& text, bool forTicks) {
  GroupSelection sel;
  const bool lowerToo = !forTicks;
  if (text.empty() || text[0] != ':') {
    for (char c = '0'; c <= '9'; ++c) sel.chosen[static_cast<uint8_t>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) sel.chosen[static_cast<uint8_t>(c)] = true;
    if (forTicks) sel.chosen[' '] = sel.chosen[254] = true;
    return sel;
  }
  text.erase(0, 1);
  while (!text.empty()) {
    char c = text[0];
    if (lowerToo) c = AsciiUpper(c);
    // The character that ends the list stays in text. A ":" with no group character behind it
    // chooses nothing, so the caller's list comes out empty.
    if (!IsGroupChar(c)) break;
    sel.chosen[static_cast<uint8_t>(c)] = true;
    text.erase(0, 1);
  }
  return sel;
}

void NewFilesMacro(ComposeRun& run, std::string& line, ExpandContext& ctx) {
  // Also makes the count and size macros for new files give numbers instead of empty text from
  // here on.
  run.newFilesUsed = true;
  run.newFilesListed = true;
  DropThroughMacro(line, "NEWFILES");
  const GroupSelection sel = ReadGroupSelection(line, false);
  // Text left behind the group list is not output, but ExpandLine still expands the macros in it.
  ctx.lineTaken = true;

  const bool addPrivate = run.cfg.SwitchOn(kSwAddPrivateFiles);
  const bool showArea = run.cfg.SwitchOn(kSwShowAreaName);
  const bool blankLine = run.cfg.SwitchOn(kSwInsertBlankLine);
  const std::string format = run.cfg.Text(cfg::kNewFilesFormat, 60);
  bool listedHere = false;
  bool headingShown = false;
  // Runs parallel to cfg.areas by index.
  if (run.areaNewFiles.size() < run.cfg.areas.size()) run.areaNewFiles.resize(run.cfg.areas.size());
  for (size_t a = 0; a < run.cfg.areas.size(); ++a) {
    const FileAreaRecord& area = run.cfg.areas[a];
    if (!area.ForNewFiles() || !sel.Has(area.Group())) continue;
    AreaNewFiles& found = run.areaNewFiles[a];
    // The scan result is kept in the run, so a later %NEWFILES that selects the same area lists it
    // without another scan.
    if (!found.scanned) {
      ScreenLine(run, Marked("Checking file area ") + area.Path() + "....");
      found.files = ScanArea(run, area.Path(), area.ListFile(), area.AreaNumber(), "*.*",
                             run.cfg.NewfileTimestamp(), false);
      found.scanned = true;
    }
    bool first = true;
    for (const FileEntry& f : found.files) {
      // Skipping comes before the heading, so an area whose files are all skipped shows no
      // heading.
      if (f.description.empty() && !addPrivate) continue;
      if (first && showArea) {
        if (blankLine && headingShown) AppendLine(run, *ctx.target, "");
        AppendLine(run, *ctx.target, area.Description());
        headingShown = true;
      }
      first = false;
      FormatEntry(run, format, f, NetAddress{}, "", *ctx.target);
      listedHere = true;
      // Counted per listing: a file listed by two macros counts twice.
      ++run.macros.newFilesCount;
      run.macros.newFilesBytes += static_cast<uint32_t>(f.size);
      CountListed(run, f.size);
    }
  }
  // This line does not count as something listed, so ExpandText can still stop the message.
  if (!listedHere) AppendLine(run, *ctx.target, "No new files found.");
}

void NewTicksMacro(ComposeRun& run, std::string& line, ExpandContext& ctx) {
  run.newTicksUsed = true;
  DropThroughMacro(line, "NEWTICKS");
  const GroupSelection sel = ReadGroupSelection(line, true);
  line.clear();  // emptied, not taken: an empty line follows the list

  const std::string file = TickFileName(run);
  const bool skipReset = run.opts.runSet.Has(kMemSkipReset);
  std::string data;
  const bool present = ReadWholeFile(file, data);
  // Length of the whole records: 650 bytes hold 2 of them, 606 bytes, and the other 44 are the
  // tail.
  const size_t whole = data.size() / kTickRecordSize * kTickRecordSize;

  // Selected records with their sort key; the others stay in the file.
  std::vector<std::pair<std::string, TickRecord>> selected;
  std::string kept;
  for (ByteReader in(AsBytes(data).first(whole)); in.Remaining() > 0;) {
    // Taken before the read moves on, because a record that is not selected is copied from data by
    // this offset.
    const size_t off = in.Position();
    const TickRecord r = TickRecord::Read(in);
    if (sel.Has(r.Group())) {
      // The group leads the key, so sorting brings each group together, as the headings below
      // require; area tag and file name order the records within it.
      selected.emplace_back(std::string(1, r.Group()) + r.AreaTag() + " " + r.FileName(), r);
      run.listedSomething = true;
    } else {
      kept.append(data, off, kTickRecordSize);
    }
  }
  // Equal keys keep the order of the file.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  if (!present && PathExists(file)) {
    // There but unreadable: nothing is listed, and the file is left as it is rather than
    // replaced by an empty one.
    ScreenLine(run, Marked("Could not read ") + file);
    Log(run, 1, "Could not read " + file);
  } else if (!skipReset) {
    // kept holds whole records only, so the tail must be set aside before the rewrite drops it
    // from the file. When the reset is skipped, the file keeps both its records and its tail.
    if (whole != data.size()) SetAsideTail(run, file, std::string_view(data).substr(whole));
    if (!WriteFileAtomic(file, kept)) Log(run, 1, "Could not rewrite " + file);  // old one stays
  }

  const bool showArea = run.cfg.SwitchOn(kSwShowAreaName);
  const bool blankLine = run.cfg.SwitchOn(kSwInsertBlankLine);
  const std::string format = run.cfg.Text(cfg::kNewTicksFormat, 60);
  // Records with a blank group sort ahead of digits and letters and match this start value, so
  // they are listed first and without a heading.
  char previous = ' ';
  bool headingShown = false;
  for (const auto& [key, r] : selected) {
    if (r.Group() != previous) {
      previous = r.Group();
      if (showArea) {
        if (blankLine && headingShown) AppendLine(run, *ctx.target, "");
        AppendLine(run, *ctx.target, GroupText(run, r.Group()));
        headingShown = true;
      }
    }
    FileEntry entry;
    entry.name = r.FileName();
    entry.size = r.Size();
    entry.description = r.Description();
    // A tick record has no date field.
    entry.date = 0;
    FormatEntry(run, format, entry, r.Origin(), r.AreaTag(), *ctx.target);
    ++run.macros.newTicksCount;
    run.macros.newTicksBytes += static_cast<uint32_t>(r.Size());
    // CountListed is not needed here, since listedSomething was already set when the record was
    // selected.
    run.stats.Add(StatisticsRecord::kNewFiles, 1);
    run.stats.Add(StatisticsRecord::kNewBytes, static_cast<uint32_t>(r.Size()));
  }
  if (selected.empty()) AppendLine(run, *ctx.target, "No new ticks found.");
}

}  // namespace olvex
