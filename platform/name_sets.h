// Directory knowledge of a run (DirectoryKnowledge in paths.h), as the file services of this
// layer use and keep it. Every function works without it too: then each lookup goes to the
// disk.
#pragma once
#include <string>
#include <string_view>

namespace olvex::names {

// What a path is resolved for. kMustExist: a name that is not found in the name set is
// looked for on the disk again (the directory is listed anew), so a file that appeared after
// the listing is never missed. kForNew: the name set decides (a name about to be created);
// the kernel still refuses to replace a file that another program made meanwhile.
enum class Use { kMustExist, kForNew };

std::string HostPathFor(std::string_view stored, Use use);

// The run placed or removed the name of hostPath (a file or directory) in its directory.
void Added(const std::string& hostPath);
void Removed(const std::string& hostPath);

// Everything known is dropped: another program ran, or a tree was removed.
void Forget();

// True when host directory dir ("" for the current one) holds name or a case variant of
// it: from the name set when the run keeps one, else from the disk.
bool VariantExists(const std::string& dir, const std::string& name);

}  // namespace olvex::names
