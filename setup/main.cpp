// Entry of the setup program `olvexcfg`.
#include <string>
#include <vector>

#include "setup/setup_program.h"

int main(int argc, char** argv) {
  olvex::ComposeRun run;
  return olvex::RunSetup(run, std::vector<std::string>(argv + 1, argv + argc));
}
