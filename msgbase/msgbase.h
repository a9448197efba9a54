// The message base as a whole: writing a message into the configured base (Hudson or
// Ezycom) and scanning it for messages addressed to given names.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "msgbase/match.h"
#include "msgbase/run.h"

namespace olvex {

constexpr uint8_t kMessageBaseHudson = 1;
constexpr uint8_t kMessageBaseEzycom = 2;

// A text is split into continued messages once its characters exceed this count.
constexpr size_t kContinuationLimit = 32000;
// The notices that link the parts of a split message.
inline constexpr const char* kContinuedNotice = "\r\rContinued in next message...";
inline constexpr const char* kContinuationNotice = "Continuation of previous message...\r";

// Writes a message into the configured base (type run.cfg.MessageBaseType(), path
// run.cfg.Path(cfg::kMessageBasePath)): the Hudson base on header.board, or the Ezycom
// board run.opts.board. Texts over 32000 characters become several messages joined by
// the two notices. Clears the nothing-sent flag. A Hudson board outside 1..200 and a base
// that cannot be opened end the run with error 2. With flushToDisk the base's files are on
// the disk when it returns (a caller that drops the message's only other copy next needs
// that); a flush that fails ends the run with error 2 as well.
void WriteToMessageBase(MessageRun& run, const HudsonHeader& header, const LineList& lines,
                        bool flushToDisk = false);

// Messages written into the configured base one after another and flushed together, for a
// caller that drops its other copies of them only once all of them are on the disk. The
// base (Hudson) or each board written (Ezycom) stays open until the batch goes. Boards and
// errors as WriteToMessageBase; a failed flush ends the run with error 2.
class MessageBaseBatch {
 public:
  explicit MessageBaseBatch(MessageRun& run);
  ~MessageBaseBatch();
  MessageBaseBatch(const MessageBaseBatch&) = delete;
  MessageBaseBatch& operator=(const MessageBaseBatch&) = delete;

  // How many messages the board holds now (Hudson: the whole base): a mark behind which a
  // later look finds what was written since.
  uint32_t Mark(const HudsonHeader& header);
  // True when the messages from mark on hold this message as Append would write it: every
  // part, with the addressee, sender, subject, board, addresses and text.
  bool Holds(const HudsonHeader& header, const LineList& lines, uint32_t mark);
  void Append(const HudsonHeader& header, const LineList& lines);
  // Puts everything appended so far on the disk.
  void Flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Messages addressed to any of names (compared upper-cased; an empty name matches every
// addressee) on any of boards. Each match is (board, record number from 0 in MSGHDR.BBS or
// in the board's MSGH file), in the order of the base.
std::vector<AddressMatch> ScanMessageBase(MessageRun& run, std::vector<std::string> names,
                                          const std::vector<int>& boards);

// An empty message base of a type (Hudson or Ezycom) in basePath: what the BBS package
// itself starts with. Hudson: MSGINFO.BBS of 406 zero bytes and MSGIDX.BBS, MSGTOIDX.BBS,
// MSGHDR.BBS and MSGTXT.BBS empty. Ezycom: MSGFAST.BBS and MSGCOUNT.BBS empty, and the
// empty MSGHbbb.BBS and MSGTbbb.BBS of boards 1..200 in AREA1 and AREA2. Only missing files
// are made (each appears whole, never replacing one that exists), so a base in use is never
// touched; basePath and the area directories are made when missing.
struct EmptyBaseResult {
  std::vector<std::string> created;  // full names of the files made
  std::string error;                 // the file that could not be made and why; empty: none
};
EmptyBaseResult CreateEmptyMessageBase(uint8_t type, const std::string& basePath);
// True when none of the files of the base type exists in basePath (a type other than
// Hudson and Ezycom has no files and is never missing).
bool MessageBaseMissing(uint8_t type, const std::string& basePath);

}  // namespace olvex
