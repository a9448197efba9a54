// Shared helpers of the message-base tests: a run whose configuration points at a message
// base in a temporary directory, empty Hudson and Ezycom bases, and byte helpers that read
// and lay out records at the offsets of the Hudson and Ezycom file layouts (without Olvex's
// codecs), so a writer and a reader cannot agree on the same mistake.
#pragma once
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "config/configuration.h"
#include "msgbase/run.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {

// A run with the message base in dir/mb/ (created), screen output into a string. Tests of
// higher layers take the run of their layer.
template <class RunType>
struct BaseRunOf {
  TempDir tmp;
  std::string base;  // host path of the base, with trailing '/'
  std::ostringstream screen;
  RunType run;

  explicit BaseRunOf(uint8_t type = 1) {
    base = tmp / "mb/";
    std::filesystem::create_directories(base);
    run.cfg.SetPath(cfg::kMessageBasePath, base);
    run.cfg.SetByte(cfg::kMessageBaseType, type);
    run.cfg.SetSwitch(kSwScreenOutput, true);
    run.cfg.SetByte(cfg::kLogLevel, 2);
    run.cfg.SetPath(cfg::kLogFile, tmp / "olvex.log");
    run.logFile = tmp / "olvex.log";
    run.screen = &screen;
    run.configDir = tmp.path() + "/";  // files of the configuration directory stay in the tree
  }
  std::string File(const std::string& name) const { return base + name; }
  std::string Bytes(const std::string& name) const { return ReadBytes(base + name); }
  std::string LogText() const { return ReadBytes(run.logFile); }

  // The five Hudson files, empty, and an all-zero MSGINFO record.
  void CreateHudson() {
    WriteBytes(File("MSGINFO.BBS"), std::string(406, '\0'));
    for (const char* n : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      WriteBytes(File(n), "");
  }
  // The two empty files of an Ezycom board in its area directory.
  void CreateEzycomBoard(int board) {
    const std::string area = base + "AREA" + std::to_string((board - 1) / 100 + 1) + "/";
    std::filesystem::create_directories(area);
    char num[8];
    std::snprintf(num, sizeof num, "%03d", board);
    WriteBytes(area + "MSGH" + num + ".BBS", "");
    WriteBytes(area + "MSGT" + num + ".BBS", "");
  }
  std::string EzyFile(int board, char kind) const {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", board);
    return base + "AREA" + std::to_string((board - 1) / 100 + 1) + "/MSG" + kind + num + ".BBS";
  }
};
using BaseRun = BaseRunOf<MessageRun>;

}  // namespace olvex::test
