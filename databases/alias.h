// The mailer's file-request alias list (configuration: Aliasfile Name). While the MGR
// function runs, every processed file of a magic with the AliasList option is collected;
// at its end the alias file is rewritten so that each magic's name points at its file.
//
//   AliasList aliases;
//   AddAlias(aliases, "NODELIST", "C:\\FILES\\NODELIST.123");
//   UpdateAliasFile(run, aliases);   // frees the list
//
// The update upper-cases every line and replaces each line that begins with an entry's
// name by name + " " + path. The old file is kept as the .BAK of its name, and the new one
// replaces it atomically: every failure leaves the alias file exactly as it was.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/run.h"

namespace olvex {

struct AliasEntry {
  std::string name;  // MagicName
  std::string path;  // Destination + file name
};
// Sorted by name (byte order); an entry goes in front of entries with an equal name.
using AliasList = std::vector<AliasEntry>;

void AddAlias(AliasList& list, std::string_view name, std::string_view path);
// The alias file's new text from its old text (line ends kept as the file uses them).
std::string UpdatedAliasText(std::string_view old, const AliasList& list);
// Rewrites the alias file when the list is not empty; frees the list.
void UpdateAliasFile(ConfigRun& run, AliasList& list);

}  // namespace olvex
