// For targets whose code uses the current directory (files looked for there first, the
// probe file that gives the file system's time): each input runs with the process's work
// directory as the current directory, and libFuzzer's own relative paths stay valid.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace olvex::fuzz {

// Call from LLVMFuzzerInitialize. libFuzzer writes the input of a crash or a timeout while
// that input runs, so a relative artifact path is made absolute, and the default one (the
// current directory) is named.
inline void AbsoluteArtifactPaths(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  bool prefixed = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (a.rfind(flag, 0) != 0) continue;
      if (a.size() == flag.size() || a[flag.size()] != '/') a = flag + cwd + "/" + a.substr(flag.size());
      prefixed = true;
    }
    texts.push_back(a);
  }
  if (!prefixed) texts.push_back(std::string("-artifact_prefix=") + cwd + "/");
  for (std::string& t : texts) args.push_back(t.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = args.data();
}

// The work directory is the current directory for the life of this object.
class InWorkDirectory {
 public:
  InWorkDirectory() : saved_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (saved_ < 0 || chdir(WorkDirectory().c_str()) != 0) std::abort();
  }
  ~InWorkDirectory() {
    if (fchdir(saved_) != 0) std::abort();
    close(saved_);
  }
  InWorkDirectory(const InWorkDirectory&) = delete;
  InWorkDirectory& operator=(const InWorkDirectory&) = delete;

 private:
  int saved_;
};

}  // namespace olvex::fuzz
