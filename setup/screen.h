// The terminal of the setup program: the one place that owns curses (start and end,
// colours, key mapping, the signals that end a session) and the stack of windows that save
// what they cover. Everything above it draws in an 80x25 region with columns 1..80 and rows
// 1..25, in code page 437 bytes and DOS text attributes, as the screens are laid out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/keys.h"

namespace olvex {

// DOS text attribute: foreground colour in bits 0..3, background in bits 4..6.
using Attr = uint8_t;
enum Color : uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};
constexpr Attr MakeAttr(Color fg, Color bg) { return static_cast<Attr>(fg | (bg << 4)); }

// Colours by role.
struct Colors {
  Attr normal = MakeAttr(kLightGrey, kBlack);     // labels, values, list lines
  Attr highlight = MakeAttr(kBlue, kLightGrey);   // current field, current line, members
  Attr frame = MakeAttr(kLightCyan, kBlack);      // window frames and titles
  Attr background = MakeAttr(kLightGrey, kBlack); // the shaded background, rows 3..23
  Attr lines = MakeAttr(kBlue, kBlack);           // the lines on rows 2 and 24
  Attr banner = MakeAttr(kBlue, kLightGrey);
  Attr typing = MakeAttr(kBlue, kGreen);          // field being typed
  Attr status = MakeAttr(kLightGrey, kBlack);     // row 25
  Attr hotkey = MakeAttr(kWhite, kBlack);         // hotkey letters of the menu
  Attr shadow = MakeAttr(kDarkGrey, kBlack);      // what a window's shadow leaves visible
  static Colors Monochrome();
};

// Code page 437 bytes the screens draw with.
namespace cp437 {
constexpr uint8_t kLightShade = 176, kMediumShade = 177, kSmallSquare = 254;
constexpr uint8_t kHorizontal = 196, kVertical = 179, kTopLeft = 218, kTopRight = 191;
constexpr uint8_t kBottomLeft = 192, kBottomRight = 217, kDoubleHorizontal = 205;
}  // namespace cp437

// A rectangle of the screen, columns and rows inclusive.
struct Rect {
  int left = 1, top = 1, right = 80, bottom = 25;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(int col, int row) const {
    return col >= left && col <= right && row >= top && row <= bottom;
  }
};

struct MousePoint {
  int col = 0, row = 0;
};

struct ScreenOptions {
  // Monochrome text mode: no colours are used at all; attributes are shown the way a
  // monochrome adapter shows them (light background reversed, bright foreground bold).
  bool monochromeMode = false;
  // Tests run the screen without a terminal: a terminal type and the two streams. Empty
  // for the real terminal on stdin and stdout.
  std::string terminalType;
  FILE* output = nullptr;
  FILE* input = nullptr;
};

class Screen {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  static constexpr int kMaxWindows = 10;

  Screen();
  ~Screen();  // ends the screen if it is still active
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Starts curses, clears the region, hides the cursor and installs the handlers of the
  // signals that end a session (SIGTERM, SIGHUP, SIGINT) and of the fatal ones. False (with
  // the reason in *error) when the terminal cannot be used. Only one screen runs at a time.
  bool Start(const ScreenOptions& options, std::string* error = nullptr);
  // Restores the terminal as it was found (the screen found at start, cursor shown) and the
  // signal handlers; safe to call more than once.
  void End();
  bool Active() const { return active_; }

  // A file the program removes when it dies of a fatal signal (the configuration lock);
  // host path, empty for none.
  void SetFileToRemoveOnCrash(const std::string& hostPath);

  Colors colors;

  // ---- drawing (columns 1..80, rows 1..25; anything outside is cut) ----
  // Writes bytes at a column and row into the most recent window that holds the position
  // (the background when none does).
  void Write(int col, int row, std::string_view bytes, Attr attr);
  void Fill(int col, int row, int count, uint8_t byte, Attr attr);
  void FillRect(const Rect& r, uint8_t byte, Attr attr);
  // The screen as shown: the byte and attribute at a position, a whole row as bytes.
  uint8_t ByteAt(int col, int row) const;
  Attr AttrAt(int col, int row) const;
  std::string RowText(int row) const;

  // ---- windows ----
  // Opens a window over the given rectangle: a single-line frame (light cyan), a title
  // "[ title ]" in the top line ending four columns before the right frame, a shadow two
  // columns wide to the right and one row below, and a blank inside. Without frame the
  // rectangle is only cleared (and there is no shadow). False when 10 windows are open.
  bool OpenWindow(const Rect& r, std::string_view title = {}, bool framed = true);
  // Closes the most recent window, showing again what it covered.
  void CloseWindow();
  int WindowCount() const { return static_cast<int>(layers_.size()) - 1; }

  // ---- cursor and output ----
  void ShowCursor(int col, int row, bool block = false);
  void HideCursor();
  // Sends what was drawn to the terminal (ReadKey does so before it waits).
  void Update();

  // ---- keys ----
  // Waits for a key; every key goes through the key hook. A signal that ends the session,
  // or a terminal that went away, ends it here: RunEnd with 128 + the signal number.
  int ReadKey();
  // As ReadKey, but gives up after the given time with kKeyNone.
  int ReadKeyFor(int milliseconds);
  // Queues keys read before any from the terminal.
  void PushKey(int key);
  void PushMouse(int col, int row);
  MousePoint LastMouse() const { return mouse_; }
  // Called with every key read; returns the key the reader goes on with.
  void SetKeyHook(std::function<int(int)> hook) { hook_ = std::move(hook); }

  // ---- leaving curses mode for a shell ----
  void Suspend();  // the terminal as the program found it, cursor shown
  void Resume();   // the screen again as it was left

  // Writes to the terminal while curses is suspended: clears it and writes the text at the
  // top left in the given attribute.
  void WritePlain(std::string_view bytes, Attr attr);

 private:
  struct Cell {
    uint8_t byte = ' ';
    Attr attr = 0x07;
  };
  struct Layer;

  size_t TopLayerAt(int col, int row, size_t below) const;  // layer index holding the position
  Cell ComposedBelow(size_t layer, int col, int row) const;
  void PutCell(Layer& layer, int col, int row, Cell cell);
  void PutCellAndAbove(size_t layer, int col, int row, Cell cell);
  int NextKey(int timeoutMs);  // without the hook
  int Hooked(int key);
  int MapInput(int rc, unsigned code);
  void CheckSize();
  void ShowTooSmall(int cols, int rows);
  unsigned long CursesAttr(Attr a) const;
  short CursesPair(Attr a) const;

  std::vector<std::unique_ptr<Layer>> layers_;
  std::deque<int> pending_;
  std::deque<MousePoint> pendingMouse_;
  MousePoint mouse_;
  std::function<int(int)> hook_;
  bool inHook_ = false;
  bool active_ = false;
  bool colour_ = false;
  bool utf8_ = false;
  bool tooSmall_ = false;
  bool cursorShown_ = false;
  int cursorCol_ = 1, cursorRow_ = 1;
  // Where row 1 and column 1 stand on the terminal: a larger terminal shows the 80x25
  // screen in its middle.
  int top_ = 0, left_ = 0;
  void Centre();
  int inputFd_ = 0;
  int outputFd_ = 1;
  int emptyReads_ = 0;
  FILE* output_ = nullptr;
  std::string savedLocale_;
  void* screen_ = nullptr;   // SCREEN*
  void* inputWin_ = nullptr; // WINDOW* that keys are read through (never drawn)
};

}  // namespace olvex
