// BBS log files: the line reader and the pattern matchers.
#include "mail/bbslog.h"

#include <algorithm>
#include <cstring>

#include "config/files.h"
#include "config/output.h"
#include "config/text.h"

namespace olvex {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// First CR or LF in [from, to), or to.
const char* FindLineEnd(const char* from, const char* to) {
  const void* lf = std::memchr(from, '\n', static_cast<size_t>(to - from));
  const char* limit = lf ? static_cast<const char*>(lf) : to;
  const void* cr = std::memchr(from, '\r', static_cast<size_t>(limit - from));
  return cr ? static_cast<const char*>(cr) : limit;
}

// The position in text of the character memchr looks for: the rarest one by the frequency
// of capital letters in English text (capitals are rare in logs, digits, blanks and small
// letters are not); the first character when text has no capital.
size_t PivotOf(std::string_view text) {
  static constexpr std::string_view kRarestFirst = "ZQXJKVBPYGFWMUCLDRHSNIOATE";
  size_t best = 0, bestRank = kRarestFirst.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t rank = kRarestFirst.find(text[i]);
    if (rank < bestRank) {
      best = i;
      bestRank = rank;
    }
  }
  return best;
}

// First occurrence of text (not empty) in [from, from + n), or nullptr. memchr finds the
// text's rarest character, which outruns a general substring search many times on log text.
const char* FindText(const char* from, size_t n, std::string_view text, size_t pivot) {
  const size_t m = text.size();
  if (n < m) return nullptr;
  const char* p = from + pivot;            // candidates for the pivot character
  const char* const last = from + (n - m) + pivot;  // the pivot of the last possible start
  while (p <= last) {
    const void* q = std::memchr(p, text[pivot], static_cast<size_t>(last - p) + 1);
    if (!q) return nullptr;
    const char* at = static_cast<const char*>(q) - pivot;
    if (std::memcmp(at, text.data(), m) == 0) return at;
    p = static_cast<const char*>(q) + 1;
  }
  return nullptr;
}

}  // namespace

LogReader::LogReader(std::span<char> buffer) : buffer_(buffer) {}

bool LogReader::Open(std::string_view name) {
  Close();
  return file_.Open(name, File::kRead);
}

void LogReader::OpenText(std::string_view text) {
  Close();
  text_ = text;
  inMemory_ = true;
}

void LogReader::Close() {
  file_.Close();
  text_ = {};
  inMemory_ = false;
  sourcePos_ = base_ = 0;
  begin_ = end_ = 0;
  afterCr_ = false;
}

int64_t LogReader::Fill(size_t at) {
  const size_t room = buffer_.size() - at;
  int64_t n = 0;
  if (inMemory_) {
    const int64_t left = static_cast<int64_t>(text_.size()) - sourcePos_;
    n = std::min<int64_t>(left < 0 ? 0 : left, static_cast<int64_t>(room));
    if (n > 0) std::memcpy(buffer_.data() + at, text_.data() + sourcePos_, static_cast<size_t>(n));
  } else {
    n = file_.Read(buffer_.data() + at, static_cast<int64_t>(room));
    if (n < 0) n = 0;  // a read error ends the log like its end
  }
  sourcePos_ += n;
  return n;
}

bool LogReader::Seek(const LogPosition& position) {
  if (position.offset < 0) return false;
  if (!inMemory_ && !file_.Seek(position.offset)) return false;
  sourcePos_ = base_ = position.offset;
  begin_ = end_ = 0;
  afterCr_ = position.afterCr;
  return true;
}

LogPosition LogReader::Position() const {
  return {base_ + static_cast<int64_t>(begin_), afterCr_};
}

bool LogReader::Rewind() { return Seek({0, false}); }

bool LogReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      base_ += static_cast<int64_t>(end_);
      begin_ = end_ = 0;
      const int64_t n = Fill(0);
      if (n <= 0) return any;
      end_ = static_cast<size_t>(n);
    }
    const char* data = buffer_.data();
    if (afterCr_) {
      afterCr_ = false;
      if (data[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* from = data + begin_;
    const char* stop = FindLineEnd(from, data + end_);
    const size_t take = std::min(static_cast<size_t>(stop - from), kLogLineCapacity - line.size());
    line.append(from, take);
    any = true;
    if (stop == data + end_) {
      begin_ = end_;
      continue;
    }
    afterCr_ = *stop == '\r';
    begin_ = static_cast<size_t>(stop - data) + 1;
    return true;
  }
}

int LogReader::CountLinesContaining(std::string_view text, LogPosition& after) {
  after = {};
  if (!Rewind() || text.empty() || text.size() > kLogLineCapacity ||
      text.find_first_of("\r\n") != std::string_view::npos) {
    return 0;
  }
  // The buffer holds the tail of what was read before (enough for a hit that straddles two
  // reads and for the 255 characters in front of a hit) and then what is read next. A hit
  // counts when it lies within the first 255 characters of its line.
  const size_t m = text.size();
  const size_t pivot = PivotOf(text);
  const size_t carryMax = kLogLineCapacity + m;
  int count = 0;
  size_t carry = 0;            // bytes kept from the previous read at buffer_[0..carry)
  bool pendingEnd = false;     // a counted line goes on behind what has been read
  for (;;) {
    const int64_t n = Fill(carry);
    if (n <= 0) break;
    char* data = buffer_.data();
    const size_t len = carry + static_cast<size_t>(n);
    const int64_t base = sourcePos_ - static_cast<int64_t>(len);  // offset of data[0]
    size_t from = carry >= m ? carry - (m - 1) : 0;  // hits before this were seen already
    if (pendingEnd) {
      const char* stop = FindLineEnd(data + carry, data + len);
      if (stop == data + len) {
        from = len;  // the counted line goes on
      } else {
        pendingEnd = false;
        const size_t end = static_cast<size_t>(stop - data);
        after = {base + static_cast<int64_t>(end) + 1, *stop == '\r'};
        from = end + 1;
      }
    }
    while (from + m <= len) {
      const char* hit = FindText(data + from, len - from, text, pivot);
      if (!hit) break;
      const size_t pos = static_cast<size_t>(hit - data);
      // The line must start at most reach characters before the hit: a line end at
      // pos - reach - 1 or later.
      const size_t reach = kLogLineCapacity - m;
      const size_t lowest = pos > reach ? pos - reach - 1 : 0;
      bool startFound = false;
      for (size_t q = pos; q > lowest;) {
        if (IsLineEnd(data[--q])) {
          startFound = true;
          break;
        }
      }
      // Without a line end in reach, the line starts in reach only when reach goes back to
      // the start of the log: past the first read, the carry holds 255 characters in front
      // of every hit.
      const bool counted = startFound || pos <= reach;
      if (!counted) {
        from = pos + 1;
        continue;
      }
      ++count;
      const char* stop = FindLineEnd(data + pos + m, data + len);
      if (stop == data + len) {
        pendingEnd = true;
        from = len;
        break;
      }
      const size_t end = static_cast<size_t>(stop - data);
      after = {base + static_cast<int64_t>(end) + 1, *stop == '\r'};
      from = end + 1;
    }
    carry = std::min(len, carryMax);
    std::memmove(data, data + len - carry, carry);
  }
  if (pendingEnd) after = {sourcePos_, false};  // the last line of the log was counted
  base_ = sourcePos_;
  begin_ = end_ = 0;
  afterCr_ = false;
  return count;
}

bool PatternKey(std::string_view pattern, std::string& key) {
  const size_t open = pattern.find('\'');
  if (open == std::string_view::npos) return false;
  const size_t close = pattern.find('\'', open + 1);
  if (close == std::string_view::npos) return false;
  key = std::string(pattern.substr(open + 1, close - open - 1));
  return true;
}

namespace {

enum class Matcher { kLine, kUserName, kUpload };

constexpr size_t kPatternCapacity = 60;
constexpr size_t kUploadNameCapacity = 20;

// The literal that starts behind position at (a quote) of the pattern, and the position of
// its closing quote (npos when it has none: the literal then runs to the end).
std::string_view Literal(std::string_view p, size_t at, size_t& close) {
  close = p.find('\'', at + 1);
  return close == std::string_view::npos ? p.substr(at + 1) : p.substr(at + 1, close - at - 1);
}

bool Match(ConfigRun& run, Matcher kind, std::string_view subject, std::string_view pattern,
           LogReader& log, std::string* user, FileEntry* entry) {
  std::string line(subject.substr(0, kLogLineCapacity));
  std::string p(pattern.substr(0, kPatternCapacity));
  p += '~';
  size_t i = 0;
  while (i < p.size()) {
    switch (p[i]) {
      case '!': {
        const char a = i + 1 < p.size() ? p[i + 1] : '\0';
        const char b = i + 2 < p.size() ? p[i + 2] : '\0';
        if (a < '0' || a > '9' || b < '0' || b > '9') ReportError(run, "", kErrBadOnlineString);
        line.erase(0, std::min<size_t>(line.size(), static_cast<size_t>((a - '0') * 10 + (b - '0'))));
        i += 3;
        break;
      }
      case '\'': {
        size_t close = 0;
        const std::string_view text = Literal(p, i, close);
        if (line.size() < text.size() || line.compare(0, text.size(), text) != 0) return false;
        line.erase(0, text.size());
        i = close == std::string_view::npos ? p.size() : close + 1;
        break;
      }
      case ';':
        if (!log.ReadLine(line)) line.clear();
        ++i;
        break;
      case '@':
        ExtractWord(line);
        ++i;
        break;
      case '~':
        return true;
      case '*': {
        if (kind != Matcher::kUserName) return false;
        ++i;  // the pattern goes on at the character behind "*" (there always is one)
        switch (p[i]) {
          case '\'': {
            size_t close = 0;
            const size_t found = line.find(Literal(p, i, close));
            if (found == std::string::npos) {
              user->clear();
            } else {
              *user = line.substr(0, found);
              line.erase(0, found);
            }
            break;
          }
          case ';':
          case '~':
            *user = line;
            line.clear();
            break;
          case '!':
            i = std::min(i + 3, p.size());
            break;
          case '@':
            ++i;
            break;
          default:
            break;
        }
        break;
      }
      case '#': {
        if (kind != Matcher::kUpload) return false;
        const std::string word = ExtractWord(line);
        entry->name = Cut(NameAfterLastSeparator(word) + entry->name, kUploadNameCapacity);
        ++i;
        break;
      }
      case '$': {
        if (kind != Matcher::kUpload) return false;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits > 0) {
          entry->size = TextToLong(std::string_view(line).substr(0, digits));
          line.erase(0, digits);
        }
        ++i;
        break;
      }
      default:
        return false;
    }
  }
  return false;  // the end marker went into a literal or was dropped
}

}  // namespace

bool MatchLine(ConfigRun& run, std::string_view line, std::string_view pattern, LogReader& log) {
  return Match(run, Matcher::kLine, line, pattern, log, nullptr, nullptr);
}

std::string MatchUserName(ConfigRun& run, std::string_view line, std::string_view pattern,
                          LogReader& log) {
  std::string user;
  if (!Match(run, Matcher::kUserName, line, pattern, log, &user, nullptr)) user.clear();
  return user;
}

bool MatchUpload(ConfigRun& run, std::string_view line, std::string_view pattern, LogReader& log,
                 FileEntry& entry) {
  entry.name = std::string(13, ' ');
  entry.size = 0;
  return Match(run, Matcher::kUpload, line, pattern, log, nullptr, &entry);
}

}  // namespace olvex
