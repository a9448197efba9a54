// The BBS's file base: FILES.BBS lists, the Ezycom file base and the RemoteAccess 2.00 file
// base. Lists are rewritten whole and atomically; records of the shared bases are appended
// and changed under byte-range locks of their own size.
#include "filebase/filebase.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "filebase/list_text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {

namespace {

constexpr size_t kDescriptionColumn = 13;  // description from column 14
constexpr size_t kDescriptionCap = 255;
constexpr size_t kEzycomDescriptionCap = 50;
constexpr size_t kRaTextCap = 254;         // stored description, without its 0 byte
constexpr int64_t kRaTextLock = 256;

bool NewerThan(uint32_t time, uint32_t since) {
  return static_cast<int32_t>(time) > static_cast<int32_t>(since);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return UpperCase(a) == UpperCase(b);
}

// The record at byte offset at of a file's bytes (all zero when the bytes end before it).
template <typename Record>
Record RecordAt(std::string_view bytes, size_t at) {
  ByteReader in(AsBytes(bytes));
  in.Seek(at);
  return Record::Read(in);
}

// ---- FILES.BBS text ----------------------------------------------------------------

// The description of the file line at index i (of a file whose name has nameLength
// characters) and its "+" continuation lines: from column 14, or after the name and its
// blank when the name is longer than the 12 name columns.
std::string DescriptionAt(const ListText& list, size_t i, size_t nameLength) {
  const std::string& first = list.lines[i].text;
  const size_t column = std::max(kDescriptionColumn, nameLength + 1);
  std::string d = first.size() > column ? first.substr(column) : "";
  for (size_t j = i + 1; j < list.lines.size() && IsContinuation(list.lines[j].text); ++j) {
    d += ' ';
    d += list.lines[j].text.substr(1);
  }
  d = Trim(d);
  if (!d.empty() && d[0] == '[') {
    size_t close = d.find(']');
    if (close != std::string::npos) d = Trim(std::string_view(d).substr(close + 1));
  }
  return Cut(d, kDescriptionCap);
}

// The first line whose upper-cased text begins with the name and a blank.
std::optional<size_t> FindFileLine(const ListText& list, const std::string& upperName) {
  const std::string prefix = upperName + ' ';
  for (size_t i = 0; i < list.lines.size(); ++i) {
    const std::string& t = list.lines[i].text;
    if (t.size() >= prefix.size() && UpperCase(std::string_view(t).substr(0, prefix.size())) == prefix)
      return i;
  }
  return std::nullopt;
}

// ---- Ezycom and RemoteAccess records ---------------------------------------------------

std::string AreaDigits(int n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Appends bytes at the end of a shared file under a lock of lockLen bytes at the end, the
// range the format names and no more. A file whose length is not a whole number of records
// (a writer stopped halfway) is padded with zero bytes to the next record boundary first, so
// that new records stay aligned; only then does the lock grow to cover the padding too.
// Returns the offset written at, or -1.
int64_t AppendLocked(File& f, const std::string& path, const uint8_t* data, size_t len,
                     size_t recordSize, int64_t lockLen) {
  const int64_t rec = static_cast<int64_t>(recordSize);
  RegionLock lock = RegionLock::AtEnd(f, lockLen, 1);
  if (!lock.Held()) return -1;
  const int64_t size = lock.Position();
  const int64_t pos = (size + rec - 1) / rec * rec;
  if (!lock.Extend(pos - size + static_cast<int64_t>(len))) return -1;
  std::string bytes(static_cast<size_t>(pos - size), '\0');
  bytes.append(reinterpret_cast<const char*>(data), len);
  const bool ok = f.Seek(size) && f.Write(bytes);
  if (!ok) (void)TruncateFile(path, size);  // leave no half record behind, if it can
  return ok ? pos : -1;
}

// Marks the first live record of a file with the given name as deleted, in place: the record
// is read again under its lock, so a record changed by the BBS meanwhile is not overwritten.
template <typename Record>
void MarkDeleted(ConfigRun& run, const std::string& path, const std::string& fileName, size_t flagOffset,
                 uint8_t flag) {
  constexpr size_t kSize = Record::kSize;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return;
  File f;
  if (!f.Open(path, File::kReadWrite)) return;
  for (ByteReader in(AsBytes(bytes)); in.Remaining() >= kSize;) {
    const int64_t pos = static_cast<int64_t>(in.Position());
    Record r = Record::Read(in);
    if (r.Deleted() || !SameName(r.Name(), fileName)) continue;
    const RegionLock lock(f, pos, kSize);
    if (!lock.Held()) {
      Log(run, 2, "FileBase error");
      return;
    }
    std::array<uint8_t, kSize> now{};
    bool ok = f.Seek(pos) && f.ReadExact(now.data(), kSize);
    if (ok) {
      ByteReader again(now);
      r = Record::Read(again);
      if (!r.Deleted() && SameName(r.Name(), fileName)) {
        r.raw[flagOffset] |= flag;
        ok = f.Seek(pos) && f.Write(r.raw.data(), kSize);
      } else {
        ok = true;  // changed meanwhile: leave it
      }
    }
    if (!ok) Log(run, 2, "FileBase error");
    return;
  }
}

// ---- description lookups --------------------------------------------------------------

// The descriptions of one area, read once. A single lookup searches the records or lines in
// order; a scan indexes them by upper-cased name first, with the same result.
class DescriptionSource {
 public:
  DescriptionSource(ConfigRun& run, const std::string& listFile, int areaNumber, bool indexed)
      : type_(run.cfg.FileBaseType()), indexed_(indexed) {
    switch (type_) {
      case kFileBaseFilesBbs: {
        if (listFile.empty()) return;
        std::string bytes;
        if (!ReadWholeFile(listFile, bytes)) return;
        list_ = ParseList(bytes);
        loaded_ = true;
        if (indexed) {
          for (size_t i = 0; i < list_.lines.size(); ++i) {
            const std::string& t = list_.lines[i].text;
            size_t blank = t.find(' ');
            if (blank == 0 || blank == std::string::npos) continue;
            byName_.emplace(UpperCase(std::string_view(t).substr(0, blank)), i);
          }
        }
        break;
      }
      case kFileBaseEzycom:
        if (areaNumber <= 0) return;
        if (!ReadWholeFile(EzycomAreaFileName(run, areaNumber), records_)) return;
        loaded_ = true;
        if (indexed) IndexRecords<EzycomFileRecord>(records_);
        break;
      case kFileBaseRa:
        if (areaNumber <= 0) return;
        if (!ReadWholeFile(RaAreaFileName(run, "IDX", areaNumber), records_)) return;
        if (!text_.Open(RaAreaFileName(run, "TXT", areaNumber), File::kRead)) return;
        // The header records run parallel to the index; a deleted header hides its entry
        // (without the file none is hidden).
        (void)ReadWholeFile(RaAreaFileName(run, "HDR", areaNumber), headers_);
        loaded_ = true;
        if (indexed) IndexRecords<RaIndexRecord>(records_);
        break;
      default:
        break;
    }
  }

  void Fill(FileEntry& entry) {
    if (!loaded_) return;
    const std::string up = UpperCase(entry.name);
    switch (type_) {
      case kFileBaseFilesBbs: {
        std::optional<size_t> i;
        if (indexed_ && up.find(' ') == std::string::npos) {
          auto it = byName_.find(up);
          if (it != byName_.end()) i = it->second;
        } else {
          i = FindFileLine(list_, up);
        }
        if (i) entry.description = DescriptionAt(list_, *i, entry.name.size());
        break;
      }
      case kFileBaseEzycom: {
        std::optional<size_t> at = FindRecord<EzycomFileRecord>(up);
        if (!at) break;
        const EzycomFileRecord r = RecordAt<EzycomFileRecord>(records_, *at);
        entry.description = r.Description();
        entry.size = r.Size();
        entry.date = EzycomDateToPacked(r.DateWord());
        break;
      }
      case kFileBaseRa: {
        std::optional<size_t> at = FindRecord<RaIndexRecord>(up);
        if (!at) break;
        const RaIndexRecord r = RecordAt<RaIndexRecord>(records_, *at);
        char buf[kDescriptionCap];
        int64_t n = text_.Seek(r.TextOffset()) ? text_.Read(buf, sizeof buf) : -1;
        if (n <= 0) break;
        std::string_view s(buf, static_cast<size_t>(n));
        entry.description = std::string(s.substr(0, s.find('\0')));
        break;
      }
      default:
        break;
    }
  }

 private:
  // Whether the record at offset at is live: Ezycom records carry their own flag; an index
  // record is live unless its parallel header record is marked deleted.
  template <typename Record>
  bool Live(size_t at) const {
    if constexpr (std::is_same_v<Record, EzycomFileRecord>) {
      return !RecordAt<Record>(records_, at).Deleted();
    } else {
      const size_t h = at / Record::kSize * kRaHeaderRecordSize;
      if (h + kRaHeaderRecordSize > headers_.size()) return true;
      return !RecordAt<RaHeaderRecord>(headers_, h).Deleted();
    }
  }

  template <typename Record>
  void IndexRecords(const std::string& bytes) {
    for (size_t at = 0; at + Record::kSize <= bytes.size(); at += Record::kSize) {
      if (!Live<Record>(at)) continue;
      byName_.emplace(UpperCase(RecordAt<Record>(bytes, at).Name()), at);
    }
  }

  template <typename Record>
  std::optional<size_t> FindRecord(const std::string& upperName) const {
    if (indexed_) {
      auto it = byName_.find(upperName);
      if (it == byName_.end()) return std::nullopt;
      return it->second;
    }
    for (size_t at = 0; at + Record::kSize <= records_.size(); at += Record::kSize) {
      if (UpperCase(RecordAt<Record>(records_, at).Name()) == upperName && Live<Record>(at))
        return at;
    }
    return std::nullopt;
  }

  int type_;
  bool indexed_;
  bool loaded_ = false;
  ListText list_;
  std::string records_, headers_;
  File text_;
  std::unordered_map<std::string, size_t> byName_;
};

// ---- the result list of a scan ---------------------------------------------------------

// Collects entries up to a limit; when full, a new file replaces the one with the oldest date
// (unless the new file is older still). The sorted list is made once at the end.
class ScanCollector {
 public:
  explicit ScanCollector(size_t limit) : limit_(limit) {}

  void Add(FileEntry e) {
    const uint64_t seq = next_++;
    if (slots_.size() < limit_) {
      slots_.push_back({std::move(e), seq});
      if (slots_.size() == limit_) BuildAgeIndex();
      return;
    }
    if (byAge_.empty()) return;  // a limit of 0 keeps nothing
    auto oldest = byAge_.begin();
    if (static_cast<int32_t>(e.date) < std::get<0>(*oldest)) return;
    const size_t slot = std::get<2>(*oldest);
    byAge_.erase(oldest);
    slots_[slot] = {std::move(e), seq};
    byAge_.insert(AgeKey(slot));
  }

  // Sorted by name in byte order; among equal names the entry added last comes first.
  std::vector<FileEntry> Take() {
    std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
      if (a.entry.name != b.entry.name) return a.entry.name < b.entry.name;
      return a.seq > b.seq;
    });
    std::vector<FileEntry> out;
    out.reserve(slots_.size());
    for (Slot& s : slots_) out.push_back(std::move(s.entry));
    slots_.clear();
    byAge_.clear();
    return out;
  }

 private:
  struct Slot {
    FileEntry entry;
    uint64_t seq;
  };
  using Key = std::tuple<int32_t, std::string, size_t>;
  Key AgeKey(size_t slot) const {
    return {static_cast<int32_t>(slots_[slot].entry.date), slots_[slot].entry.name, slot};
  }
  void BuildAgeIndex() {
    for (size_t i = 0; i < slots_.size(); ++i) byAge_.insert(AgeKey(i));
  }

  size_t limit_;
  uint64_t next_ = 0;
  std::vector<Slot> slots_;
  std::set<Key> byAge_;
};

int32_t ClampSize(int64_t size) {
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

constexpr uint8_t kFileAttrs = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// ---- description search ----------------------------------------------------------------
// The searches read their files through one buffer of about 64 KB each, so that a list or
// base of any size costs what reading it once costs.

constexpr size_t kTextLineCap = 255;  // a line of a text file as read
constexpr size_t kRaTextRead = 255;   // bytes of a long description read at its offset
constexpr size_t kReadChunk = 65536;

// Finds an upper-case text in texts compared upper-cased (a..z only, as UpperCase), by
// Boyer-Moore-Horspool: most characters of a text are skipped, none is copied.
class UpperSearch {
 public:
  explicit UpperSearch(std::string_view upperText) : text_(upperText) {
    const size_t m = text_.size();
    skip_.fill(m);
    for (size_t i = 0; i + 1 < m; ++i) {
      const char c = text_[i];
      skip_[static_cast<uint8_t>(c)] = m - 1 - i;
      skip_[static_cast<uint8_t>(AsciiLower(c))] = m - 1 - i;
    }
  }
  // The first place at or after from where the text starts, or npos.
  size_t Find(std::string_view s, size_t from = 0) const {
    const size_t m = text_.size();
    if (m == 0) return from <= s.size() ? from : std::string_view::npos;
    for (size_t i = from; i + m <= s.size(); i += skip_[static_cast<uint8_t>(s[i + m - 1])]) {
      size_t k = m;
      while (k > 0 && AsciiUpper(s[i + k - 1]) == text_[k - 1]) --k;
      if (k == 0) return i;
    }
    return std::string_view::npos;
  }
  bool In(std::string_view s) const { return Find(s) != std::string_view::npos; }
  size_t size() const { return text_.size(); }
  bool HasLineEnd() const { return text_.find_first_of("\r\n") != std::string_view::npos; }

 private:
  std::string_view text_;
  std::array<size_t, 256> skip_;
};

// A counted string of a record's own bytes, as a view.
template <size_t N>
std::string_view CountedView(const std::array<uint8_t, N>& raw, size_t offset, size_t cap) {
  const size_t n = std::min<size_t>(raw[offset], cap);
  return {reinterpret_cast<const char*>(raw.data() + offset + 1), n};
}

// Calls found(line) for every line of a text file (CR LF, LF or CR line ends, end-of-file
// marks dropped; each line cut to 255 characters) that holds the text searched for, until
// found returns false. Only the lines that hold it are split out. False when the file
// cannot be opened.
template <typename Found>
bool ForLinesContaining(const std::string& path, const UpperSearch& search, Found found) {
  File f;
  if (!f.Open(path, File::kRead)) return false;
  if (search.HasLineEnd()) return true;  // no line holds a line end
  std::string buf;
  for (bool end = false; !end;) {
    const size_t old = buf.size();
    buf.resize(old + kReadChunk);
    const int64_t n = f.Read(buf.data() + old, kReadChunk);
    buf.resize(old + static_cast<size_t>(std::max<int64_t>(n, 0)));
    end = n <= 0;
    // The whole lines read so far; a line that goes on waits for the next read. (A CR at
    // the end whose LF comes with the next read leaves an empty line, which holds nothing.)
    size_t stop = buf.size();
    if (end) {
      while (stop > 0 && buf[stop - 1] == '\x1A') --stop;
    } else {
      // What was kept from the last read holds no line end: only the new part is searched.
      const size_t last = std::string_view(buf).substr(old).find_last_of("\r\n");
      if (last == std::string::npos) continue;
      stop = old + last + 1;
    }
    const std::string_view text = std::string_view(buf).substr(0, stop);
    for (size_t from = 0, hit; (hit = search.Find(text, from)) != std::string::npos;) {
      const size_t before = hit == 0 ? std::string::npos : text.find_last_of("\r\n", hit - 1);
      const size_t start = before == std::string::npos ? 0 : before + 1;
      const size_t lineEnd = std::min(text.find_first_of("\r\n", hit), stop);
      // The first place in the line is the one found; past the cut it does not count, and a
      // text that holds a line end (a word of a request from outside may) is in no line.
      const size_t matchEnd = hit + search.size();
      if (lineEnd > start && matchEnd <= lineEnd && matchEnd <= start + kTextLineCap &&
          !found(text.substr(start, std::min(lineEnd - start, kTextLineCap))))
        return true;
      from = lineEnd + 1;  // each line is looked at once
    }
    buf.erase(0, stop);
  }
  return true;
}

// Calls each(record) for the whole records of a file in order until each returns false.
// False when the file cannot be opened.
template <typename Record, typename Each>
bool ForEachRecord(const std::string& path, Each each) {
  File f;
  if (!f.Open(path, File::kRead)) return false;
  constexpr size_t kPerRead = kReadChunk / Record::kSize;
  std::string chunk;
  for (uint64_t first = 0;;) {
    chunk.clear();
    const size_t n = ReadRecords(f, Record::kSize, first, kPerRead, chunk);
    if (n == 0) break;
    ByteReader in(AsBytes(chunk));
    for (size_t i = 0; i < n; ++i)
      if (!each(Record::Read(in))) return true;
    first += n;
  }
  return true;
}

// Texts of a file by offset, each up to its first 0 byte and at most 255 bytes, read
// through a window: offsets that rise through the file, as a base's descriptions do, read
// each part of it once.
class TextWindow {
 public:
  TextWindow(const std::string& path, size_t windowSize) : size_(windowSize) {
    open_ = f_.Open(path, File::kRead);
  }
  bool IsOpen() const { return open_; }

  std::string_view TextAt(uint32_t offset) {
    const uint64_t want = offset;
    const bool inside = loaded_ && want >= start_ && want <= start_ + buf_.size() &&
                        (want + kRaTextRead <= start_ + buf_.size() || atEnd_);
    if (!inside) {
      buf_.resize(std::max(size_, kRaTextRead));
      const int64_t n = f_.Seek(static_cast<int64_t>(want))
                            ? f_.Read(buf_.data(), static_cast<int64_t>(buf_.size()))
                            : -1;
      buf_.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
      start_ = want;
      atEnd_ = buf_.size() < std::max(size_, kRaTextRead);
      loaded_ = true;
    }
    std::string_view s =
        std::string_view(buf_).substr(static_cast<size_t>(want - start_), kRaTextRead);
    return s.substr(0, s.find('\0'));
  }

 private:
  File f_;
  bool open_ = false;
  size_t size_;
  std::string buf_;
  uint64_t start_ = 0;
  bool loaded_ = false, atEnd_ = false;
};

// FILES.BBS: file lines (not beginning with a blank) that contain the text, whose file is
// in the area's directory; without Add Private Files a line needs a description (a blank
// after the name). The entry has the directory's name, size and date and the whole line.
void SearchFilesBbs(ConfigRun& run, const std::string& path, const std::string& listFile,
                    const UpperSearch& text, size_t limit, std::vector<FileEntry>& out) {
  if (listFile.empty()) return;
  const bool addPrivate = run.cfg.SwitchOn(kSwAddPrivateFiles);
  DirectoryLookup files(AddBackslash(path));
  ForLinesContaining(listFile, text, [&](std::string_view line) {
    if (line[0] == ' ') return true;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos && !addPrivate) return true;
    // Only a plain name is looked up: any other would name a file outside the area.
    DirEntry e;
    if (!files.Find(line.substr(0, blank), e) || (e.attr & kAttrDirectory)) return true;
    FileEntry f;
    f.name = std::move(e.name);
    f.size = ClampSize(e.size);
    f.date = e.time;
    f.description = std::string(line);
    out.push_back(std::move(f));
    return out.size() < limit;
  });
}

// Ezycom: live records whose description contains the text.
void SearchEzycom(ConfigRun& run, int areaNumber, const UpperSearch& text, size_t limit,
                  std::vector<FileEntry>& out) {
  if (areaNumber <= 0) return;
  const std::string name = EzycomAreaFileName(run, areaNumber);
  ForEachRecord<EzycomFileRecord>(name, [&](const EzycomFileRecord& r) {
    if (r.Deleted() || !text.In(CountedView(r.raw, 13, 50))) return true;
    FileEntry f;
    f.name = r.Name();
    f.description = r.Description();
    f.size = r.Size();
    f.date = EzycomDateToPacked(r.DateWord());
    out.push_back(std::move(f));
    return out.size() < limit;
  });
}

// RemoteAccess 2.00: live, named records whose keywords or long description contain the
// text; with Fast Description Search the keywords alone decide, and the long description is
// read only for the records found.
void SearchRa(ConfigRun& run, int areaNumber, const UpperSearch& text, size_t limit,
              std::vector<FileEntry>& out) {
  if (areaNumber <= 0) return;
  const bool fast = run.cfg.SwitchOn(kSwFastDescriptionSearch);
  TextWindow texts(RaAreaFileName(run, "TXT", areaNumber), fast ? kRaTextRead : kReadChunk);
  if (!texts.IsOpen()) return;
  const std::string headers = RaAreaFileName(run, "HDR", areaNumber);
  ForEachRecord<RaHeaderRecord>(headers, [&](const RaHeaderRecord& h) {
    if (h.Deleted()) return true;
    // The five keywords joined by blanks.
    char joined[5 * 16];
    size_t n = 0;
    for (size_t k = 0; k < 5; ++k) {
      if (k) joined[n++] = ' ';
      const std::string_view w = CountedView(h.raw, 88 + 16 * k, 15);
      n += w.copy(joined + n, w.size());
    }
    bool hit = text.In(std::string_view(joined, n));
    if (!hit && !fast) hit = text.In(texts.TextAt(h.TextOffset()));
    if (!hit || h.raw[0] == 0) return true;  // no name: no file
    FileEntry f;
    f.name = h.Name();
    f.description = std::string(texts.TextAt(h.TextOffset()));
    f.size = h.Size();
    f.date = h.FileDate();
    out.push_back(std::move(f));
    return out.size() < limit;
  });
}

// ---- FILES.BBS insert and remove -------------------------------------------------------

void InsertListLine(ConfigRun& run, const std::string& listFile, const std::string& text7,
                    const FileEntry& entry) {
  if (listFile.empty() || entry.name.empty()) return;
  DebugLine(run, "Inserting description of " + entry.name + " in " + listFile);
  const bool existed = PathExists(listFile);
  std::string bytes;
  if (existed && !ReadWholeFile(listFile, bytes)) {
    Log(run, 2, "Could not create " + listFile);
    return;
  }
  ListText list = ParseList(bytes);
  if (!InsertIntoList(list, entry.name, FormatListLine(run, entry, text7))) return;
  if (!WriteFileAtomic(listFile, SerializeList(list)))
    Log(run, 2, existed ? std::string("FileBase error") : "Could not create " + listFile);
}

void RemoveListLines(ConfigRun& run, const std::string& listFile, const std::string& fileName) {
  if (listFile.empty() || fileName.empty()) return;
  DebugLine(run, "Removing description of " + fileName + " from " + listFile);
  std::string bytes;
  if (!ReadWholeFile(listFile, bytes)) return;
  ListText list = ParseList(bytes);
  if (!RemoveFromList(list, fileName)) return;
  if (!WriteFileAtomic(listFile, SerializeList(list))) Log(run, 2, "FileBase error");
}

// ---- Ezycom and RemoteAccess insert ----------------------------------------------------

void InsertEzycom(ConfigRun& run, int areaNumber, const FileEntry& entry) {
  if (areaNumber <= 0) return;
  const std::string path = EzycomAreaFileName(run, areaNumber);
  File f;
  if (!f.Open(path, File::kReadWrite)) return;
  EzycomFileRecord r;
  r.SetName(entry.name);
  r.SetDescription(Cut(entry.description, kEzycomDescriptionCap));
  r.SetSize(entry.size);
  r.SetDateWord(PackedToEzycomDate(entry.date));
  r.SetUploader(run.cfg.UploaderName());
  if (AppendLocked(f, path, r.raw.data(), r.raw.size(), kEzycomFileRecordSize,
                   kEzycomFileRecordSize) < 0)
    Log(run, 2, "FileBase error");
}

void InsertRa(ConfigRun& run, int areaNumber, const FileEntry& entry) {
  if (areaNumber <= 0) return;
  const std::string hdrPath = RaAreaFileName(run, "HDR", areaNumber);
  const std::string idxPath = RaAreaFileName(run, "IDX", areaNumber);
  const std::string txtPath = RaAreaFileName(run, "TXT", areaNumber);
  File hdr, idx, txt;
  if (!hdr.Open(hdrPath, File::kReadWrite) || !idx.Open(idxPath, File::kReadWrite) ||
      !txt.Open(txtPath, File::kReadWrite))
    return;
  const uint32_t now = CurrentPackedTime(run);

  std::string text = Cut(entry.description, kRaTextCap);
  text.push_back('\0');
  const int64_t offset = AppendLocked(txt, txtPath, reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size(), 1, kRaTextLock);
  if (offset < 0 || offset > static_cast<int64_t>(UINT32_MAX)) {
    Log(run, 2, "FileBase error");
    return;
  }

  RaHeaderRecord h;
  h.SetName(entry.name);
  h.SetSize(entry.size);
  h.SetCrc(entry.crc);
  h.SetUploader(run.cfg.UploaderName());
  h.SetUploadDate(now);
  h.SetFileDate(entry.date);
  h.SetLastDownload(now);
  for (size_t k = 0; k < 5; ++k) h.SetKeyword(k, " ");
  h.SetTextOffset(static_cast<uint32_t>(offset));

  RaIndexRecord x;
  x.SetName(entry.name);
  x.SetUploadDate(now);
  x.SetTextOffset(static_cast<uint32_t>(offset));

  if (AppendLocked(hdr, hdrPath, h.raw.data(), h.raw.size(), kRaHeaderRecordSize,
                   kRaHeaderRecordSize) < 0 ||
      AppendLocked(idx, idxPath, x.raw.data(), x.raw.size(), kRaIndexRecordSize,
                   kRaIndexRecordSize) < 0)
    Log(run, 2, "FileBase error");
}

}  // namespace

// ---- file names -------------------------------------------------------------------------

std::string EzycomAreaFileName(const ConfigRun& run, int areaNumber) {
  const std::string base = AddBackslash(run.cfg.FileBasePath());
  const char sep = PathSeparator(base);
  return base + "AREA" + std::to_string(areaNumber / 200 + 1) + sep + "FILE" +
         AreaDigits(areaNumber, 3) + ".BBS";
}

std::string RaAreaFileName(const ConfigRun& run, std::string_view kind, int areaNumber) {
  const std::string base = AddBackslash(run.cfg.FileBasePath());
  const char sep = PathSeparator(base);
  std::string k(kind);
  return base + k + sep + "FDB" + std::to_string(areaNumber) + "." + k;
}

// ---- operations -------------------------------------------------------------------------

std::vector<FileEntry> ScanArea(ConfigRun& run, const std::string& path, const std::string& listFile,
                                int areaNumber, const std::string& mask, uint32_t since,
                                bool useDirectory) {
  std::string dir = path;
  if (!DirectoryExists(dir)) {
    Log(run, 1, "WARNING! Path: " + (dir.empty() ? path : dir) + " not found");
    Log(run, 1, "This area will be skipped");
    return {};
  }
  // The mask is a plain name: one that names another directory lists nothing.
  if (!IsPlainName(mask)) {
    DebugLine(run, "Invalid file mask: " + mask);
    return {};
  }

  std::unordered_set<std::string> excluded;
  for (const SkipFileRecord& skip : run.cfg.skipFiles) {
    const std::string m = skip.Mask();
    if (!IsPlainName(m)) continue;
    for (const DirEntry& e : ListDirectory(dir + m, kAttrAll))
      if (!(e.attr & kAttrDirectory)) excluded.insert(UpperCase(e.name));
  }

  ScanCollector collector(run.fileListLimit);
  const int type = run.cfg.FileBaseType();
  if (useDirectory || type != kFileBaseRa) {
    for (DirEntry& e : ListDirectory(dir + mask, kFileAttrs)) {
      if ((e.attr & kAttrDirectory) || !NewerThan(e.time, since)) continue;
      if (excluded.count(UpperCase(e.name))) continue;
      FileEntry f;
      f.name = std::move(e.name);
      f.size = ClampSize(e.size);
      f.date = e.time;
      collector.Add(std::move(f));
    }
  } else if (areaNumber > 0) {
    std::string headers;
    if (ReadWholeFile(RaAreaFileName(run, "HDR", areaNumber), headers)) {
      std::unordered_set<std::string> present;
      for (const DirEntry& e : ListDirectory(dir + mask, kFileAttrs))
        if (!(e.attr & kAttrDirectory)) present.insert(UpperCase(e.name));
      for (ByteReader in(AsBytes(headers)); in.Remaining() >= kRaHeaderRecordSize;) {
        const RaHeaderRecord h = RaHeaderRecord::Read(in);
        if (h.Deleted() || !NewerThan(h.UploadDate(), since)) continue;
        const std::string up = UpperCase(h.Name());
        if (!present.count(up) || excluded.count(up)) continue;
        FileEntry f;
        f.name = h.Name();
        f.size = h.Size();
        f.date = h.FileDate();
        collector.Add(std::move(f));
      }
    }
  }

  std::vector<FileEntry> result = collector.Take();
  if (!result.empty()) {
    DescriptionSource source(run, listFile, areaNumber, true);
    for (FileEntry& e : result) source.Fill(e);
  }
  return result;
}

std::vector<FileEntry> SearchDescriptions(ConfigRun& run, const std::string& path,
                                          const std::string& listFile, int areaNumber,
                                          const std::string& text, size_t limit) {
  std::vector<FileEntry> out;
  const std::string up = UpperCase(text);
  if (up.empty() || limit == 0) return out;
  const UpperSearch search(up);
  switch (run.cfg.FileBaseType()) {
    case kFileBaseFilesBbs: SearchFilesBbs(run, path, listFile, search, limit, out); break;
    case kFileBaseEzycom: SearchEzycom(run, areaNumber, search, limit, out); break;
    case kFileBaseRa: SearchRa(run, areaNumber, search, limit, out); break;
    default: break;
  }
  return out;
}

void LookupDescription(ConfigRun& run, const std::string& listFile, int areaNumber, FileEntry& entry) {
  DescriptionSource source(run, listFile, areaNumber, false);
  source.Fill(entry);
}

struct ListBatch::Impl {
  struct List {
    std::string name;  // as the first caller gave it
    IndexedList text;  // indexed: the batch inserts file by file without walking it
    bool existed = false, unreadable = false, changed = false;
    int readError = 0;  // why an unreadable list could not be read
    bool missed = false;  // a line for it was not written: it could not be read
  };
  std::map<std::string, List> lists;          // by host path
  std::map<std::string, List*> byGivenName;  // the names callers gave

  List& Get(const std::string& listFile) {
    if (const auto given = byGivenName.find(listFile); given != byGivenName.end()) return *given->second;
    const std::string host = HostPath(listFile);
    auto [it, added] = lists.try_emplace(host.empty() ? listFile : host);
    List& l = it->second;
    byGivenName.emplace(listFile, &l);
    if (added) {
      l.name = listFile;
      l.existed = PathExists(listFile);
      std::string bytes;
      if (l.existed && !ReadWholeFile(listFile, bytes)) {
        l.unreadable = true;
        l.readError = errno;
      }
      l.text = IndexedList(bytes);
    }
    return l;
  }
};

ListBatch::ListBatch() : impl_(std::make_unique<Impl>()) {}
ListBatch::~ListBatch() = default;

bool ListBatch::Flush(ConfigRun& run) {
  bool ok = true;
  for (auto& [host, l] : impl_->lists) {
    if (l.missed) {
      ok = false;
      ReportWriteFailure(run, "Could not read " + PathReason(l.name, l.readError));
    }
    if (!l.changed || WriteFileAtomic(l.name, l.text.Serialize())) continue;
    const int e = errno;
    ok = false;
    Log(run, 2, l.existed ? std::string("FileBase error") : "Could not create " + l.name);
    ReportWriteFailure(run, "Could not write " + PathReason(l.name, e));
  }
  impl_->lists.clear();
  impl_->byGivenName.clear();
  return ok;
}

void InsertDescription(ConfigRun& run, const std::string& listFile, const std::string& text7,
                       int areaNumber, const FileEntry& entry, int type, ListBatch* batch) {
  switch (type) {
    case kFileBaseFilesBbs:
      if (!batch) {
        InsertListLine(run, listFile, text7, entry);
      } else if (!listFile.empty() && !entry.name.empty()) {
        DebugLine(run, "Inserting description of " + entry.name + " in " + listFile);
        ListBatch::Impl::List& l = batch->impl_->Get(listFile);
        if (l.unreadable) {
          Log(run, 2, "Could not create " + listFile);
          l.missed = true;
        } else if (l.text.Insert(entry.name, FormatListLine(run, entry, text7))) l.changed = true;
      }
      break;
    case kFileBaseEzycom: InsertEzycom(run, areaNumber, entry); break;
    case kFileBaseRa: InsertRa(run, areaNumber, entry); break;
    default: break;
  }
}

void RemoveDescription(ConfigRun& run, const std::string& listFile, int areaNumber,
                       const std::string& fileName, int type, ListBatch* batch) {
  switch (type) {
    case kFileBaseFilesBbs:
      if (!batch) {
        RemoveListLines(run, listFile, fileName);
      } else if (!listFile.empty() && !fileName.empty()) {
        DebugLine(run, "Removing description of " + fileName + " from " + listFile);
        ListBatch::Impl::List& l = batch->impl_->Get(listFile);
        if (!l.unreadable && l.text.Remove(fileName)) l.changed = true;
      }
      break;
    case kFileBaseEzycom:
      if (areaNumber > 0)
        MarkDeleted<EzycomFileRecord>(run, EzycomAreaFileName(run, areaNumber), fileName, 70,
                                      kEzycomDeleted);
      break;
    case kFileBaseRa:
      if (areaNumber > 0)
        MarkDeleted<RaHeaderRecord>(run, RaAreaFileName(run, "HDR", areaNumber), fileName, 71,
                                    kRaDeleted);
      break;
    default: break;
  }
}

std::string PaddedListName(std::string_view name) {
  std::string n(name);
  // A name given in a wider field (blanks behind it) still fills the 12 columns.
  if (n.size() > kListNameField && n.find_first_not_of(' ', kListNameField) == std::string::npos) n.resize(kListNameField);
  if (n.size() < kListNameField) n.resize(kListNameField, ' ');
  return n;
}

std::string FormatListLine(const ConfigRun& run, const FileEntry& entry, const std::string& text7) {
  std::string format = run.cfg.Text(cfg::kFilesBbsFormat, 60);
  if (format.empty()) format = "%1 [00] %3";
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 >= format.size()) break;  // a lone "%" at the end is dropped
    switch (format[++i]) {
      case '0': out += ';'; break;
      case '1': {
        out += PaddedListName(entry.name);
        break;
      }
      case '2': out += IntToText(entry.size, 8); break;
      case '3': out += entry.description; break;
      case '6': out += PackedDateText(entry.date); break;
      case '7': out += text7; break;
      default: break;
    }
  }
  // One entry is one line: line ends in a name or description from outside become blanks.
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace olvex
