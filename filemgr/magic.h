// Magic files: files that arrive in the inbound directory without a TIC file and are
// recognised by name (the MGR function, olvex -MGR).
//
//   ProcessMagicFiles(run);   // loads and saves its databases itself
//
// For every magic of OLVEX.FLS on its weekdays: new files the sysop put into its destination
// are forwarded (Auto Forward); then every inbound file matching its mask that is not a
// duplicate runs through the magic's commands, is moved (or copied) into the destination,
// entered into the file base and sent to the magic's nodes as a netmail file attach, with
// the message text of M= behind the file's path (%PW, %MAGICNAME and %DESC set for it).
// Afterwards files beyond each magic's KeepLatest are deleted, the magic database is saved
// and the mailer's alias list updated.
//
// Names of inbound files come from other systems: one that is not a plain name is left in
// the inbound, and a name substituted into a command line is quoted for the interpreter.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/run.h"
#include "databases/databases.h"

namespace olvex {

inline constexpr const char* kBatchFileName = "OLVEX$$$.BAT";

void ProcessMagicFiles(ComposeRun& run);

// The name as 8.3 columns: a name without "." gets one, blanks go in front of the "." until
// it is the 9th character, and blanks after a shorter name make it 12 long ("README" gives
// "README  .   "). Longer names stay whole.
std::string MagicDisplayName(std::string_view name);

// The description with its position macros replaced: "%" and decimal digits N give the
// display name's character N (1..8) or N+1 (9..11, past the "."); other numbers and a "%"
// without digits are only removed.
std::string ReplacePositionMacros(std::string_view description, std::string_view displayName);

// The batch lines of Commands for one inbound file: split at ";" (a last ";" adds no line),
// "%1" the file's full path, "%2" its name before the last ".", "%3" the "." and what
// follows; "%" and any other character are removed. The values are quoted for the
// interpreter (IsPosixShell). Empty when a value cannot be quoted for it.
std::optional<std::vector<std::string>> BatchLines(std::string_view commands,
                                                   const std::string& path,
                                                   std::string_view name, bool posixShell);

// Runs the magic's commands for the inbound file name in directory inbound: the batch file
// is written into a private directory (removed afterwards whatever happens) and run by the
// command interpreter (CommandInterpreter) from the current directory.
void RunMagicCommands(ComposeRun& run, const MagicRecord& magic, const std::string& inbound,
                      const std::string& name);

// Sends the file at path to every node of the magic: one netmail file attach each, whose
// body is text with the path in front (the subject). A node the node database does not
// know gets the message addressed to its sysop. With mailer type 4 each node gets a line of
// its flow file instead, and no message. The number of nodes it went to.
size_t SendFileToMagicNodes(ComposeRun& run, const NodeDatabase& nodes, const MagicRecord& magic,
                            const std::string& path, const std::string& displayName, LineList& text);

// Deletes the files of each magic's destination beyond its KeepLatest newest ones (the
// magic's list file and anything but a regular file directly in the destination are never
// counted or deleted), and their file-base entries.
void RemoveOldFiles(ComposeRun& run, const MagicDatabase& magics);

}  // namespace olvex
