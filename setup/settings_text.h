// The whole setup as a text that olvexcfg writes and reads back: the configuration with its
// four lists, the node, magic-file and file-area databases and the twenty carbon-copy
// definitions, in sections of "Key = value" lines, UTF-8.
//
//   [Configuration]
//   BoardName = "The Olvex Demo BBS"
//   MailerType = FrontDoor
//   Switches = InsertBlankLine ScreenOutput ShowAreaName
//   ...
//   [Node]
//   Address = 2:280/2
//   Flags = Crash Forward
//   ...
//   [End]
//
// Texts stand between double quotes: everything between the first and the last quote of
// the line is the text, so a quote inside needs no escape. Their code page 437 bytes are
// written as the Unicode characters the DOS screen shows (control bytes too: 1 is "☺").
// Numbers are decimal, addresses zone:net/node[.point], bit sets a list of the names of the
// bits set ("BitN" for a bit without a name), choices a name or the stored number. A key
// left out is zero or empty; a key written only when it is not zero is said so in the
// tables of the source. Lines beginning with ";" are comments.
//
// What the text does not hold: the bytes no program gives a meaning (reserved areas,
// bytes past a text's length, old-layout leftovers), the run-time fields and links, and
// address entry 21 (the forwarding work slot); importing writes zero there.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/carbon_copy.h"
#include "config/configuration.h"
#include "databases/databases.h"

namespace olvex {

// Everything the text holds.
struct SetupTree {
  Configuration cfg;
  NodeDatabase nodes;
  MagicDatabase magics;
  AreaDatabase areas;
  std::vector<CarbonCopyRecord> copies;  // the twenty definitions, empty ones included
};

// The settings text of a tree, from its header comment to "[End]", LF lines.
std::string SettingsText(const SetupTree& tree);

// Reads a settings text into tree (which it replaces). A text that holds a summary export
// first (up to its line "*** End of file ***") is read from the line after it. False, with
// the line number (from 1) and what was wrong, for the first fault found; tree is then
// unspecified.
struct SettingsError {
  int line = 0;
  std::string text;
  std::string Message() const { return "line " + std::to_string(line) + ": " + text; }
};
bool ParseSettingsText(std::string_view text, SetupTree& tree, SettingsError& error);

// Code page 437 bytes as the UTF-8 of the characters a DOS screen shows for them, control
// bytes included; and back (false for text that is not UTF-8 or holds a character outside
// code page 437).
std::string Cp437ScreenText(std::string_view bytes);
bool Cp437FromScreenText(std::string_view utf8, std::string& bytes);

}  // namespace olvex
