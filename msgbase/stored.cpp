// The netmail folder: numbering, writing, scanning and reading stored messages.
#include "msgbase/stored.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/address.h"
#include "config/clock.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/lines.h"
#include "platform/paths.h"

namespace olvex {
namespace {

constexpr size_t kStoredLineLimit = 255;  // longest line read from a stored message
constexpr uint8_t kSoftReturn = 0x8D;

std::string WithSeparator(std::string_view folder) {
  std::string s(folder);
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += PathSeparator(s);
  return s;
}

// The name up to its first ".".
std::string_view BaseName(std::string_view name) { return name.substr(0, name.find('.')); }

// The value of a base name made of digits only; false for any other name (and for values
// beyond the 32-bit counter).
bool MessageNumberOf(std::string_view base, uint32_t& value) {
  if (base.empty()) return false;
  uint64_t v = 0;
  for (char c : base) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// The highest number among folder's *.MSG entries (directories and hidden ones included),
// at least 1. The names alone tell it, from the run's listing of the folder; fresh reads the
// folder anew (another program changed it).
uint32_t ScanHighestNumber(std::string_view folder, bool fresh) {
  uint32_t highest = 1;
  ForEachKnownName(WithSeparator(folder) + "*.MSG", fresh, [&](std::string_view name) {
    uint32_t n = 0;
    if (MessageNumberOf(BaseName(name), n) && n > highest) highest = n;
  });
  return highest;
}

// Records in the cache that this run itself just changed folder (created number n, or a
// temporary when n is 0), so that its own change of the folder's stamp does not cost a
// rescan.
void NoteOwnChange(MessageRun& run, std::string_view folder, uint32_t n) {
  auto& cache = run.folderCache;
  if (!cache.valid || cache.folder != folder) return;
  DirectoryStamp stamp;
  if (!GetDirectoryStamp(folder, stamp)) {
    cache.valid = false;
    return;
  }
  cache.stamp = stamp;
  cache.takenNs = RealTimeNs();
  if (n > cache.highest) cache.highest = n;
}

// Puts one staged part of a message into place as the next stored message: one more than
// the highest number present, never replacing a file. A number that another program took
// meanwhile is a lost race, not an error: the folder is looked at again and the number
// after its highest one is tried, as often as it takes. Error 19 only when the folder
// cannot take the file (or the numbers run out).
void PlaceNextMessage(MessageRun& run, std::string_view folder, StagedFile& file) {
  FindHighestNumber(run, folder);
  uint32_t n = run.messageNumber;
  while (n < 0xFFFFFFFFu) {
    ++n;
    const NewFileResult r = file.Place(std::to_string(n) + ".msg");
    if (r == NewFileResult::kCreated) {
      run.messageNumber = n;
      NoteOwnChange(run, folder, n);
      return;
    }
    if (r == NewFileResult::kFailed)
      ReportError(run, "", kErrCouldNotCreateNetmail, PathReason(StoredMessageName(folder, n), errno));
    run.folderCache.valid = false;
    FindHighestNumber(run, folder);
    if (run.messageNumber > n) n = run.messageNumber;
  }
  ReportError(run, "", kErrCouldNotCreateNetmail, "No message number is left above " + std::to_string(n) + " in " +
                               std::string(folder));
}

// Writes a part under a temporary name in folder (error 19 when it cannot). The temporary
// changes the folder's stamp; when the cached number could be used just before, it stays
// usable, so that placing the part does not list the folder again for our own change.
void StagePart(MessageRun& run, std::string_view folder, StagedFile& file, std::string_view bytes,
               StagedFile::Flush flush) {
  DirectoryStamp before;
  const bool current = GetDirectoryStamp(folder, before) && FolderCacheTrusted(run.folderCache, folder, before, RealTimeNs());
  if (!file.Stage(folder, bytes, flush)) ReportError(run, "", kErrCouldNotCreateNetmail, PathReason(folder, errno));
  if (current) NoteOwnChange(run, folder, 0);
}

// Writes one part of a message as the next stored message: written whole under a name the
// mailer ignores, then placed (PlaceNextMessage). While a group holds the run's messages,
// the part is written unflushed and left to the group.
void WriteNextMessage(MessageRun& run, std::string_view folder, std::string_view bytes) {
  if (run.heldMessages) {
    StagePart(run, folder, run.heldMessages->Add(folder), bytes, StagedFile::kWithGroup);
    return;
  }
  StagedFile file;
  StagePart(run, folder, file, bytes, StagedFile::kNow);
  PlaceNextMessage(run, folder, file);
}

}  // namespace

std::optional<StoredMessageHeader> DecodeStoredHeader(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  const std::span<const uint8_t> raw = in.Bytes(kStoredHeaderSize);
  if (!in.Ok()) return std::nullopt;
  StoredMessageHeader h;
  std::copy(raw.begin(), raw.end(), h.raw.begin());
  return h;
}

void EncodeStoredHeader(const StoredMessageHeader& h, uint8_t* p) {
  std::memcpy(p, h.raw.data(), kStoredHeaderSize);
}

std::string StoredMessageName(std::string_view folder, uint32_t number) {
  return WithSeparator(folder) + std::to_string(number) + ".msg";
}

uint16_t AttributeFromLetters(std::string_view letters) {
  uint16_t attr = kStoredLocal;
  for (char c : letters) {
    switch (c) {
      case 'P': attr |= kStoredPrivate; break;
      case 'C': attr |= kStoredCrash; break;
      case 'F': attr |= kStoredFileAttached; break;
      case 'K': attr |= kStoredKillSent; break;
      case 'H': attr |= kStoredHold; break;
      case 'R': attr |= kStoredFileRequest; break;
      case 'U': attr |= kStoredUpdateRequest; break;
      default: break;
    }
  }
  return attr;
}

std::string StoredDateText(const RunClock& clock) {
  const int month = clock.month >= 1 && clock.month <= 12 ? clock.month - 1 : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", clock.day % 100,
                kMonthAbbrev[month], ((clock.year % 100) + 100) % 100, clock.hour % 100,
                clock.minute % 100, clock.second % 100);
  return buf;
}

bool FolderCacheTrusted(const MessageRun::FolderNumberCache& cache, std::string_view folder,
                        const DirectoryStamp& now, int64_t nowNs) {
  return cache.valid && cache.folder == folder && StampTrusted(cache.stamp, cache.takenNs, now, nowNs);
}

uint32_t FindHighestNumber(MessageRun& run, std::string_view folder) {
  // The stamp is taken before the listing: a change made while the folder is listed leaves
  // a different stamp behind and is seen at the next call.
  DirectoryStamp stamp;
  const bool stamped = GetDirectoryStamp(folder, stamp);
  const int64_t now = RealTimeNs();
  auto& cache = run.folderCache;
  if (stamped && FolderCacheTrusted(cache, folder, stamp, now)) {
    run.messageNumber = cache.highest;
    return cache.highest;
  }
  // The first look at a folder may use the run's listing of it (the sweep of dead runs'
  // temporaries made one); a look again means the folder changed and reads it anew.
  const uint32_t highest = ScanHighestNumber(folder, cache.folder == folder);
  cache.folder = std::string(folder);
  cache.stamp = stamp;
  cache.takenNs = now;
  cache.highest = highest;
  cache.valid = stamped;
  run.messageNumber = highest;
  return highest;
}

void WriteStoredMessage(MessageRun& run, std::string_view sender, std::string_view addresseeName,
                        std::string_view subject, const NetAddress& destination,
                        const NetAddress& origin, std::string_view letters,
                        const LineList& lines) {
  std::string subjectText(subject);
  if (letters.find('F') != std::string_view::npos) {
    // The subject names the files to attach; each must exist, and the mailer gets them
    // with their full paths.
    std::string rest(subject);
    std::string rebuilt;
    while (!rest.empty()) {
      const std::string word = ExtractWord(rest);
      if (word.empty()) continue;
      if (!FileExists(word)) ReportError(run, subject, kErrAttachNotFound);
      rebuilt += FullPath(word) + " ";
    }
    // Cut to 72, then the last character goes: the trailing blank, or the 72nd character
    // of a cut list, so that the subject field always ends in a NUL.
    rebuilt = Cut(rebuilt, 72);
    if (!rebuilt.empty()) rebuilt.pop_back();
    subjectText = rebuilt;
  }

  const RunOptions& o = run.opts;
  if (!run.unitCounter) {  // a counter of units on the screen stands for these lines
    ScreenWrite(run, Marked(o.runSet.Has(kMemExport)         ? "Exporting "
                            : o.runSet.Has(kMemForwardLocal) ? "Forwarding "
                                                             : "Writing "));
    if (!letters.empty() && letters.back() == '!') ScreenWrite(run, "CC");
    ScreenLine(run, "message to: " + std::string(addresseeName) + " at " +
                        AddressText(destination, destination.point != 0));
  }

  StoredMessageHeader header;
  header.SetFromName(sender);
  header.SetToName(addresseeName);
  header.SetSubject(subjectText);
  RefreshClock(run);
  header.SetDateTime(StoredDateText(run.clock));
  header.SetDestination(destination);
  header.SetOrigin(origin);
  header.SetAttribute(AttributeFromLetters(letters));
  const std::string headerBytes(reinterpret_cast<const char*>(header.raw.data()),
                                kStoredHeaderSize);

  const std::string folder = run.cfg.Path(cfg::kNetmailPath);
  std::string part = headerBytes;
  size_t count = kStoredHeaderSize;
  for (size_t i = 0; i < lines.size(); ++i) {
    const MessageLine& line = lines[i];
    part += line.text;
    count += line.text.size();
    if (line.hardReturn) {
      part += '\r';
      ++count;
    }
    // A part is closed only when more text follows, so no continuation is ever empty.
    if (count > kStoredPartLimit && i + 1 < lines.size()) {
      part += "\r\rContinued in next message...";
      part += '\0';
      WriteNextMessage(run, folder, part);
      part = headerBytes + "Continuation of previous message...\r\r";
      count = kStoredHeaderSize;
    }
  }
  part += '\0';
  WriteNextMessage(run, folder, part);
  run.nothingSent = false;
}

HeldMessages::HeldMessages(MessageRun& run) : run_(run), outer_(run.heldMessages) { run.heldMessages = this; }

HeldMessages::~HeldMessages() { run_.heldMessages = outer_; }

std::vector<StagedFile*> HeldMessages::Files() {
  std::vector<StagedFile*> files;
  for (Part& p : parts_) files.push_back(&p.file);
  return files;
}

void HeldMessages::Discard(size_t mark, size_t end) {
  for (size_t i = std::max(mark, placed_); i < std::min(end, parts_.size()); ++i) parts_[i].file.Discard();
}

StagedFile& HeldMessages::Add(std::string_view folder) {
  parts_.emplace_back();
  parts_.back().folder = std::string(folder);
  return parts_.back().file;
}

void PlaceHeldMessages(MessageRun& run, HeldMessages& held) {
  // The group's files are flushed together, not one by one as Place would.
  std::vector<StagedFile*> files = held.Files();
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(held.placed_));
  if (!FlushStaged(files)) ReportError(run, "", kErrCouldNotCreateNetmail, PathReason(held.parts_.front().folder, errno));
  for (; held.placed_ < held.parts_.size(); ++held.placed_) {
    HeldMessages::Part& part = held.parts_[held.placed_];
    if (part.file.Staged()) PlaceNextMessage(run, part.folder, part.file);
  }
}

std::vector<AddressMatch> ScanStoredMessages(MessageRun& run, std::string_view folder) {
  std::vector<AddressMatch> matches;
  const std::string dir = WithSeparator(folder);
  DirSearch search;
  DirEntry entry;
  for (bool ok = search.First(dir + "*.MSG", kAttrAll, entry); ok; ok = search.Next(entry)) {
    const std::string_view base = BaseName(entry.name);
    ScreenWrite(run, "\r" + Marked("Scanning messages: ") + std::string(base) + "    ");
    // A directory named like a message holds none.
    if (entry.attr & kAttrDirectory) continue;
    uint32_t number = 0;
    if (!MessageNumberOf(base, number)) continue;
    File file;
    if (!file.Open(dir + entry.name, File::kRead)) continue;
    StoredMessageHeader header;
    if (!ReadStoredHeader(file, header)) continue;
    if (header.Attribute() & kStoredReceived) continue;
    const uint16_t net = header.Word(StoredMessageHeader::kDestNet);
    const uint16_t node = header.Word(StoredMessageHeader::kDestNode);
    for (int i = 1; i <= 10; ++i) {
      const NetAddress own = run.cfg.Address(i).address;
      if (own == NetAddress{}) continue;  // an unused entry of the address table
      if (static_cast<uint16_t>(own.net) == net && static_cast<uint16_t>(own.node) == node)
        matches.push_back({static_cast<uint16_t>(i), number});
    }
  }
  ScreenLine(run, "");
  return matches;
}

bool ReadStoredHeader(File& file, StoredMessageHeader& out) {
  uint8_t buf[kStoredHeaderSize];
  if (!file.Seek(0) || !file.ReadExact(buf, kStoredHeaderSize)) return false;
  const std::optional<StoredMessageHeader> h = DecodeStoredHeader(buf);
  if (!h) return false;
  out = *h;
  return true;
}

bool WriteStoredHeader(File& file, const StoredMessageHeader& header) {
  uint8_t buf[kStoredHeaderSize];
  EncodeStoredHeader(header, buf);
  return file.Seek(0) && file.Write(buf, kStoredHeaderSize);
}

bool ReadStoredText(MessageRun& run, File& file, LineList& lines) {
  if (!file.Seek(kStoredHeaderSize)) return false;
  std::string text;
  char buf[8192];
  bool done = false;
  while (!done) {
    const int64_t n = file.Read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    for (int64_t i = 0; i < n; ++i) {
      if (buf[i] == '\0') {  // the text ends at its NUL; what follows is not text
        done = true;
        break;
      }
      text += buf[i];
    }
  }
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == '\r' || c == '\n' || c == kSoftReturn) {
      if (c == '\r' && run.hardReturn) line += '\r';
      AppendLine(run, lines, line);
      line.clear();
      continue;
    }
    line += static_cast<char>(c);
    if (line.size() == kStoredLineLimit) {
      AppendLine(run, lines, line);
      line.clear();
    }
  }
  if (!line.empty()) AppendLine(run, lines, line);
  return true;
}

}  // namespace olvex
