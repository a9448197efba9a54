// The mailer's netmail folder: numbered stored messages (N.MSG) in the FTS-0001 layout.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/lines.h"
#include "msgbase/match.h"
#include "msgbase/run.h"
#include "platform/files.h"

namespace olvex {

constexpr size_t kStoredHeaderSize = 190;
// A part of a message is closed once its text has passed this many bytes.
constexpr size_t kStoredPartLimit = 32000;

// Attribute bits of a stored message.
enum StoredAttribute : uint16_t {
  kStoredPrivate = 1,
  kStoredCrash = 2,
  kStoredReceived = 4,
  kStoredSent = 8,
  kStoredFileAttached = 16,
  kStoredKillSent = 128,
  kStoredLocal = 256,
  kStoredHold = 512,
  kStoredFileRequest = 2048,
  kStoredUpdateRequest = 32768,
};

// The 190-byte header of a stored message. The raw bytes are kept as read (so rewriting a
// header changes only the fields that were set); the accessors read and write through them.
// All numbers are 16-bit unsigned, least significant byte first.
struct StoredMessageHeader {
  static constexpr size_t kFrom = 0, kTo = 36, kSubject = 72, kDate = 144;
  static constexpr size_t kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170,
                          kOrigNet = 172, kDestNet = 174, kDestZone = 176, kOrigZone = 178,
                          kDestPoint = 180, kOrigPoint = 182, kReplyTo = 184,
                          kAttribute = 186, kNextReply = 188;

  std::array<uint8_t, kStoredHeaderSize> raw{};

  // Texts end at the first NUL of their field; setting one cuts it to the field and fills
  // the rest with NUL bytes (a text of the full width has no NUL inside the field).
  std::string FromName() const { return FieldToText(&raw[kFrom], 36); }
  void SetFromName(std::string_view s) { TextToField(&raw[kFrom], 36, s); }
  std::string ToName() const { return FieldToText(&raw[kTo], 36); }
  void SetToName(std::string_view s) { TextToField(&raw[kTo], 36, s); }
  std::string Subject() const { return FieldToText(&raw[kSubject], 72); }
  void SetSubject(std::string_view s) { TextToField(&raw[kSubject], 72, s); }
  std::string DateTime() const { return FieldToText(&raw[kDate], 20); }
  void SetDateTime(std::string_view s) { TextToField(&raw[kDate], 20, s); }

  uint16_t Word(size_t offset) const { return DecodeFixed16(&raw[offset]); }
  void SetWord(size_t offset, uint16_t v) { EncodeFixed16(&raw[offset], v); }
  uint16_t Attribute() const { return Word(kAttribute); }
  void SetAttribute(uint16_t v) { SetWord(kAttribute, v); }

  NetAddress Destination() const {
    return {static_cast<int16_t>(Word(kDestZone)), static_cast<int16_t>(Word(kDestNet)),
            static_cast<int16_t>(Word(kDestNode)), static_cast<int16_t>(Word(kDestPoint))};
  }
  void SetDestination(const NetAddress& a) {
    SetWord(kDestZone, static_cast<uint16_t>(a.zone));
    SetWord(kDestNet, static_cast<uint16_t>(a.net));
    SetWord(kDestNode, static_cast<uint16_t>(a.node));
    SetWord(kDestPoint, static_cast<uint16_t>(a.point));
  }
  NetAddress Origin() const {
    return {static_cast<int16_t>(Word(kOrigZone)), static_cast<int16_t>(Word(kOrigNet)),
            static_cast<int16_t>(Word(kOrigNode)), static_cast<int16_t>(Word(kOrigPoint))};
  }
  void SetOrigin(const NetAddress& a) {
    SetWord(kOrigZone, static_cast<uint16_t>(a.zone));
    SetWord(kOrigNet, static_cast<uint16_t>(a.net));
    SetWord(kOrigNode, static_cast<uint16_t>(a.node));
    SetWord(kOrigPoint, static_cast<uint16_t>(a.point));
  }
};
static_assert(sizeof(StoredMessageHeader::raw) == kStoredHeaderSize);

// Codec: the header in the first 190 bytes (nothing when fewer are given); 190 bytes at p.
std::optional<StoredMessageHeader> DecodeStoredHeader(std::span<const uint8_t> bytes);
void EncodeStoredHeader(const StoredMessageHeader& h, uint8_t* p);

// folder + number + ".msg" (folder taken as given; a separator is added when it lacks one).
// New files are named in lower case; opening is case-insensitive, so "17.MSG" is found too.
std::string StoredMessageName(std::string_view folder, uint32_t number);

// Attribute of a message written with these attribute letters: local plus each letter's bit.
uint16_t AttributeFromLetters(std::string_view letters);
// "DD Mon YY  HH:MM:SS" of the run clock.
std::string StoredDateText(const RunClock& clock);

// Sets run.messageNumber to the highest number among folder's *.MSG entries (at least 1) and
// returns it. The folder is listed again only when its stamp changed since the last look
// (or since this run's own last message in it).
uint32_t FindHighestNumber(MessageRun& run, std::string_view folder);

// Whether the cached highest number of folder may be used without listing the folder, given
// the folder's stamp now and the real time now (ns): the cache is of this folder and its
// stamp is trusted (StampTrusted).
bool FolderCacheTrusted(const MessageRun::FolderNumberCache& cache, std::string_view folder,
                        const DirectoryStamp& now, int64_t nowNs);

// Writes one netmail into the netmail folder (run.cfg.Path(cfg::kNetmailPath)), split into
// continuation messages above 32000 bytes. Letters are the upper-case attribute letters
// (F: the subject is a list of files to attach, error 25 when one is missing). Each file is
// written whole under a temporary name and then put into place as one more than the
// highest number present, so the mailer never sees half a message; a number another
// program took meanwhile is skipped, never overwritten. Error 19 (with the path and the
// reason) when the folder cannot take a message. Clears run.nothingSent.
void WriteStoredMessage(MessageRun& run, std::string_view sender, std::string_view addresseeName,
                        std::string_view subject, const NetAddress& destination,
                        const NetAddress& origin, std::string_view letters,
                        const LineList& lines);

// Stored messages held back by a group of work, so that they are flushed with the group's
// other files at once: while the object lives (run.heldMessages points at it),
// WriteStoredMessage writes each part under a temporary name unflushed and numbers
// nothing; PlaceHeldMessages flushes what is still unflushed and puts the parts into
// place, numbered in the order they were written.
//   HeldMessages held(run);
//   WriteStoredMessage(run, ...);                 // held
//   std::vector<StagedFile*> files = held.Files();  // + the group's other files
//   if (!FlushStaged(files)) ...;
//   PlaceHeldMessages(run, held);
// Parts not placed are removed when the object goes. Flow lines written meanwhile are not
// flushed one by one either: the group's owner flushes the file systems (SyncFileSystems)
// before it removes the input the group answered.
class HeldMessages {
 public:
  explicit HeldMessages(MessageRun& run);
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  // The parts held, in order (placed ones are no longer staged).
  std::vector<StagedFile*> Files();
  // Parts held so far: a mark for Discard.
  size_t Count() const { return parts_.size(); }
  // Removes the parts held from mark on (up to end), unplaced.
  void Discard(size_t mark, size_t end = SIZE_MAX);
  // A new part for folder, to be staged by the caller.
  StagedFile& Add(std::string_view folder);

 private:
  friend void PlaceHeldMessages(MessageRun& run, HeldMessages& held);
  struct Part {
    std::string folder;
    StagedFile file;
  };
  MessageRun& run_;
  HeldMessages* outer_;
  std::deque<Part> parts_;
  size_t placed_ = 0;  // parts before this one are placed
};
// Places the held parts not placed yet (PlaceHeldMessages on an empty group does nothing);
// error 19 as WriteStoredMessage when one cannot be placed.
void PlaceHeldMessages(MessageRun& run, HeldMessages& held);

// The messages in folder addressed (by net and node) to one of the own addresses 1..10 and
// not yet received; one match per own address that matches, in folder order.
std::vector<AddressMatch> ScanStoredMessages(MessageRun& run, std::string_view folder);

// Reads the first 190 bytes of an open stored message; false when the file is shorter.
bool ReadStoredHeader(File& file, StoredMessageHeader& out);
// Writes the header back over the first 190 bytes of an open stored message.
bool WriteStoredHeader(File& file, const StoredMessageHeader& header);
// Appends the text of an open stored message (from byte 190 up to its terminating NUL) to
// lines: lines end at CR, LF, the soft return 0x8D or after 255 characters; an ending CR
// is kept in the text when run.hardReturn is set. Lines are appended with AppendLine.
// False when the text could not be read (nothing is appended then).
bool ReadStoredText(MessageRun& run, File& file, LineList& lines);

}  // namespace olvex
