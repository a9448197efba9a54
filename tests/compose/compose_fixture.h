// A run in a temporary tree for the composition tests: a configuration built in memory
// (board 2:280/1 and friends), a fixed clock, screen output captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "compose/run.h"
#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "msgbase/stored.h"
#include "support/config_builder.h"
#include "support/temp_dir.h"

namespace olvex::test {

class ComposeTest : public ::testing::Test {
 protected:
  TempDir tmp;
  olvex::ComposeRun run;
  std::ostringstream screen;

  void SetUp() override {
    ConfigBuilder b(tmp.path());
    b.Basics()
        .Address(2, {2, 280, 2, 0}, 1)
        .Address(3, {2, 280, 1, 7}, 1)
        .Address(4, {1, 100, 5, 0}, 1)
        .Sysop("John Sysop")
        .OriginLine(1, "First origin")
        .OriginLine(3, "Olvex Test BBS - third origin")
        .GroupName('A', "Group A files")
        .GroupName('B', "Group B files")
        .GroupName('3', "Group three");
    Configure(b);
    run.cfg = b.Config();
    run.screen = &screen;
    // Monday 17 May 1993, 12:00:00.
    run.clock = ClockFromLocal({1993, 5, 17, 1, 12, 0, 0});
    run.definitionList = std::string(1, static_cast<char>(254));
    run.configDir = tmp.path() + "/";
  }
  // Hook for fixtures that need more configuration before it is copied into the run.
  virtual void Configure(ConfigBuilder&) {}
};

// A run that delivers: a netmail folder and an empty Hudson base in the tree.
class DeliveryTest : public ComposeTest {
 protected:
  void Configure(ConfigBuilder& b) override {
    std::filesystem::create_directory(tmp / "netmail");
    std::filesystem::create_directory(tmp / "msgbase");
    b.NetmailPath(tmp / "netmail/").MessageBasePath(tmp / "msgbase/").MessageBaseType(1);
    WriteBytes(tmp / "msgbase/MSGINFO.BBS", std::string(406, '\0'));
    for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
      WriteBytes(tmp / (std::string("msgbase/") + f), "");
    }
  }
  StoredMessageHeader StoredHeader(int n) {
    const std::string bytes = ReadBytes(tmp / ("netmail/" + std::to_string(n) + ".msg"));
    EXPECT_GE(bytes.size(), kStoredHeaderSize) << n << ".msg";
    StoredMessageHeader h;
    if (bytes.size() >= kStoredHeaderSize)
      h = DecodeStoredHeader(AsBytes(bytes)).value();
    return h;
  }
  std::string StoredText(int n) {
    const std::string bytes = ReadBytes(tmp / ("netmail/" + std::to_string(n) + ".msg"));
    return bytes.size() > kStoredHeaderSize ? bytes.substr(kStoredHeaderSize) : std::string();
  }
};

inline std::vector<std::string> Texts(const LineList& list) {
  std::vector<std::string> out;
  for (const MessageLine& l : list) out.push_back(l.text);
  return out;
}

inline LineList Body(std::initializer_list<std::string> lines) {
  LineList list;
  for (const std::string& s : lines) list.push_back({s, true, true});
  return list;
}

}  // namespace olvex::test
