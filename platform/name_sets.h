// Directory knowledge of a run (DirectoryKnowledge in paths.h), as the file services of this
// layer use and keep it. Every function works without it too: then each lookup goes to the
// disk.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace olvex::names {

// What a path is resolved for. kMustExist: a name that is not found in the name set is
// looked for on the disk again (the directory is listed anew) unless the directory's stamp
// shows that nothing changed since the set last matched it, so a file that appeared after
// the listing is never missed. kForNew: the name set decides (a name about to be created);
// the kernel still refuses to replace a file that another program made meanwhile.
enum class Use { kMustExist, kForNew };

std::string HostPathFor(std::string_view stored, Use use);

// HostPathFor(stored, kMustExist) and the status of what it names (stat, or lstat when not
// follow) in one go: a path that exists in its exact case costs that one call. False when
// nothing is there; host (when given) is the host path either way.
bool StatFor(std::string_view stored, struct stat& st, bool follow, std::string* host = nullptr);

// The run placed or removed the name of hostPath (a file or directory) in its directory.
void Added(const std::string& hostPath);
void Removed(const std::string& hostPath);
// Another program took the name of hostPath meanwhile (the kernel refused to replace it).
void Taken(const std::string& hostPath);

// Everything known is dropped: another program ran, or a tree was removed.
void Forget();

// True when host directory dir ("" for the current one) holds name or a case variant of
// it: from the name set when the run keeps one, else from the disk; a name of at most three
// letters has all its spellings looked for on the disk.
bool VariantExists(const std::string& dir, const std::string& name);

// True while the run keeps directory knowledge.
bool Kept();

// Calls fn with every name of host directory dir from its name set, listed now when the run
// has none yet or when fresh asks for the disk's names anew; false when it cannot be read.
// Only while Kept(); fn must not call into this layer.
bool ForEach(const std::string& dir, bool fresh, const std::function<void(const std::string&)>& fn);

}  // namespace olvex::names
