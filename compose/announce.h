// New-file and new-tick announcements: the list macros %NEWFILES and %NEWTICKS and the
// new-tick information file "Olvex.TCI" that inbound TIC processing appends to.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/macros.h"
#include "compose/run.h"

namespace olvex {

inline constexpr const char* kTickFileName = "Olvex.TCI";
constexpr size_t kTickRecordSize = 303;
// Group byte of a tick whose area was created by the TIC that brought it.
constexpr uint8_t kTickNewAreaGroup = 254;

// One 303-byte record of "Olvex.TCI". The raw bytes are kept, so a record that stays in the
// file is written back exactly as it was found.
// A file name longer than the 12 characters of the name field: the field holds its first 12
// (what a reader of the plain layout shows), and the whole name stands behind the
// description's text in the description field, between two 0 bytes, where the plain layout
// has unused bytes. The description is cut to make room for it.
struct TickRecord : RawRecord<TickRecord, kTickRecordSize> {
  std::string FileName() const;
  // Set after the description: the whole name of a long one is kept behind it.
  void SetFileName(std::string_view s);
  int32_t Size() const { return DecodeSigned32(&raw[13]); }
  void SetSize(int32_t v) { EncodeFixed32(&raw[13], static_cast<uint32_t>(v)); }
  std::string AreaTag() const { return DecodeCounted(&raw[17], 20); }
  void SetAreaTag(std::string_view s) { EncodeCounted(&raw[17], 20, s); }
  NetAddress Origin() const { return DecodeAddress(&raw[38]); }
  void SetOrigin(const NetAddress& a) { EncodeAddress(&raw[38], a); }
  char Group() const { return static_cast<char>(raw[46]); }
  void SetGroup(char g) { raw[46] = static_cast<uint8_t>(g); }
  static constexpr size_t kDescriptionOffset = 47, kDescriptionCapacity = 255;
  std::string Description() const { return DecodeCounted(&raw[kDescriptionOffset], kDescriptionCapacity); }
  void SetDescription(std::string_view s) { EncodeCounted(&raw[kDescriptionOffset], kDescriptionCapacity, s); }
};
static_assert(sizeof(TickRecord{}.raw) == kTickRecordSize);

// "Olvex.TCI" in the configuration directory. It is rewritten whole and atomically when
// listed records are consumed (in place of the old "Olvex$$$.TCI" and rename).
std::string TickFileName(const ComposeRun& run);

// A group selection: which of the group characters "0".."9", "A".."Z" are chosen.
struct GroupSelection {
  std::array<bool, 256> chosen{};
  bool Has(char g) const { return chosen[static_cast<uint8_t>(g)]; }
};
// Reads ":" and group characters from the front of text and removes them. Without ":" all
// 36 group characters are chosen, and with ticks also the blank (no group) and byte 254 (a
// new area), whose records would otherwise never be announced and pile up in the tick
// file; with ":", the list ends at the first character that is no group character
// (lower-case letters count as capitals for new files, not for ticks).
GroupSelection ReadGroupSelection(std::string& text, bool forTicks);

// The list macros, called by ExpandLine with the working line in which the macro was found.
// NEWFILES lists the new files of the selected areas (the line is taken); NEWTICKS lists
// and consumes the selected records of "Olvex.TCI" (the line is emptied, so an empty line
// follows the list).
void NewFilesMacro(ComposeRun& run, std::string& line, ExpandContext& ctx);
void NewTicksMacro(ComposeRun& run, std::string& line, ExpandContext& ctx);

}  // namespace olvex
