// An open directory stream of the platform layer, closed when its owner goes.
#pragma once
#include <dirent.h>

#include <memory>
#include <string>

namespace olvex {

struct DirStreamCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirStream = std::unique_ptr<DIR, DirStreamCloser>;

// Opens host directory dir ("" is the current one); empty when it cannot be (errno says why).
inline DirStream OpenDirStream(const std::string& dir) {
  return DirStream(opendir(dir.empty() ? "." : dir.c_str()));
}

}  // namespace olvex
