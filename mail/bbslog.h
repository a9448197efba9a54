// BBS log files: a reader of their lines, and the pattern language that recognises the
// lines of a call in them (a user coming on line, going off line, an upload, a completed
// new-user procedure).
//
// A pattern is read from left to right and consumes the line from its left:
//   !nn      removes the first nn characters (two digits; anything else is error 36)
//   'text'   the line must go on with text (case counts), which is removed
//   ;        the line is replaced by the next line of the log
//   @        skips one word (blanks trimmed, then up to and including the first blank)
//   ~        end: the match succeeds ("~" is appended to every pattern)
//   *        user-name matcher: the user name (see MatchUserName)
//   #        upload matcher: the next word, after its last backslash, is the file name
//   $        upload matcher: the digits at the start of the line are the file size
// Any other character fails the match.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/run.h"
#include "platform/files.h"

namespace olvex {

// Longest log line: the rest of a longer line is skipped.
constexpr size_t kLogLineCapacity = 255;

// Where reading goes on in a log: a byte offset, and whether the byte before it was a CR
// (so that an LF there still belongs to that line end).
struct LogPosition {
  int64_t offset = 0;
  bool afterCr = false;
};

// Reads a log line by line through a caller's buffer (the text buffer). Lines end with
// CR LF, LF or CR; a last line without a line end counts. Every byte other than CR and LF
// is text, a Ctrl-Z too: BBS programs append to their logs behind any end-of-file mark.
class LogReader {
 public:
  // buffer: at least 1024 bytes; it must outlive the reader's use.
  explicit LogReader(std::span<char> buffer);

  bool Open(std::string_view name);  // a log file, for reading
  void OpenText(std::string_view text);  // a log held in memory; text must outlive the reader
  void Close();

  // The next line, cut to 255 characters; false at the end of the log.
  bool ReadLine(std::string& line);

  // Reads the whole log from its start and counts the lines whose first 255 characters
  // contain text (not empty); after receives the position behind the last of them ({0} when
  // there is none). The reader then stands at the end of the log.
  int CountLinesContaining(std::string_view text, LogPosition& after);

  // Goes on reading at a position that CountLinesContaining or Position gave.
  bool Seek(const LogPosition& position);
  LogPosition Position() const;

 private:
  int64_t Fill(size_t at);  // reads into buffer_[at..]; the count, 0 at the end
  bool Rewind();

  std::span<char> buffer_;
  File file_;
  std::string_view text_;    // the log in memory, when not a file
  bool inMemory_ = false;
  int64_t sourcePos_ = 0;    // offset of the next byte to fill from
  int64_t base_ = 0;         // offset of buffer_[0]
  size_t begin_ = 0, end_ = 0;  // unread bytes of the buffer
  bool afterCr_ = false;
};

// The key of a pattern: the text between its first two single quotes. A line is only
// handed to a matcher when it contains the key. False when the pattern has fewer than two
// single quotes.
bool PatternKey(std::string_view pattern, std::string& key);

// True when the pattern reaches its end marker on the line (off-line and new-user lines).
bool MatchLine(ConfigRun& run, std::string_view line, std::string_view pattern, LogReader& log);

// The user name of an on-line line; empty when the match fails. "*" takes the name: before
// a literal ('*'text'), the part of the line up to the first occurrence of text; before
// ";" or "~", the rest of the line; "*!nn" and "*@" drop the "!nn" or "@" from the pattern.
std::string MatchUserName(ConfigRun& run, std::string_view line, std::string_view pattern,
                          LogReader& log);

// Name and size of an uploaded file: true on success. The name is the file name followed by
// blanks, 20 characters at most; the size 0 when the line gave none.
bool MatchUpload(ConfigRun& run, std::string_view line, std::string_view pattern, LogReader& log,
                 FileEntry& entry);

}  // namespace olvex
