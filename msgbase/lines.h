// Message text lines: cutting texts into lines of at most 100 characters, word wrapping,
// reading text files into line lists.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/run.h"

namespace olvex {

constexpr size_t kLineCapacity = 100;

// One line of a message text: at most 100 characters (bytes, code page 437), a hard-return
// flag (a CR follows when written) and an expand flag (macros are substituted).
struct MessageLine {
  std::string text;
  bool hardReturn = true;
  bool expand = true;
};
// A line list owns its lines; the vector plays the singly linked list (head = front).
using LineList = std::vector<MessageLine>;

// Appends text (up to 255 characters) as one or more lines of at most 100 characters: only
// the last carries the hard-return setting; every line gets the expand setting.
void AppendLine(MessageRun& run, LineList& list, std::string_view text);
void PrependLine(MessageRun& run, LineList& list, std::string_view text);
// Appends text wrapped at 70 characters; continuation lines are indented by indent blanks.
// Sets the hard-return setting to 1.
void AppendWrapped(MessageRun& run, LineList& list, std::string_view text, int indent);
// Reads a text file (CR LF, LF or CR line ends; lines cut to 255) and appends its lines.
// Tries the configuration directory when the name does not exist; error 9 when it cannot be
// opened.
void ReadTextFile(MessageRun& run, LineList& list, const std::string& name);

// The read buffer given to a text file while it is read (51200 bytes).
size_t AcquireTextBuffer(MessageRun& run);
void ReleaseTextBuffer(MessageRun& run);

}  // namespace olvex
