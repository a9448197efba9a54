// A screen of the kit on a terminal without a person: curses writes to /dev/null and reads
// the bytes a test gives it (none by default, so a widget that waits for one more key than
// the test pushed ends with the "terminal went away" code instead of hanging).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "setup/screen.h"
#include "support/temp_dir.h"

namespace olvex::test {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScreen(""); }
  void TearDown() override { StopScreen(); }

  // Starts the screen with the given bytes as the terminal's input.
  void StartScreen(const std::string& input, bool monochrome = false) {
    StopScreen();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (!input.empty()) {
      ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    close(fds[1]);
    input_ = fdopen(fds[0], "r");
    output_ = fopen("/dev/null", "w");
    ScreenOptions o;
    o.terminalType = "xterm";
    o.output = output_;
    o.input = input_;
    o.monochromeMode = monochrome;
    std::string error;
    ASSERT_TRUE(screen.Start(o, &error)) << error;
  }
  void StopScreen() {
    screen.End();
    if (input_) fclose(input_);
    if (output_) fclose(output_);
    input_ = output_ = nullptr;
  }

  // Text of a row from a column, count characters (bytes of code page 437).
  std::string Text(int col, int row, int count) const {
    return screen.RowText(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(count));
  }
  std::string TrimmedRow(int row) const {
    std::string s = screen.RowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) screen.PushKey(k);
  }
  void Type(const std::string& text) {
    for (char c : text) screen.PushKey(static_cast<unsigned char>(c));
  }

  // Calls look(n) before the n-th key (from 1) is handed to the widget: the screen as the
  // user sees it while waiting for that key.
  void Watch(std::function<void(int n)> look) {
    keysRead_ = 0;
    screen.SetKeyHook([this, look](int key) {
      look(++keysRead_);
      return key;
    });
  }

  ScopedEnv locale_{"LC_ALL", std::string("C.UTF-8")};
  Screen screen;

 private:
  int keysRead_ = 0;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

}  // namespace olvex::test
