// The terminal of the setup program over ncurses and its panel library. Each window is a
// panel; the kit keeps the bytes and attributes of every panel beside it, so that what a
// window covers comes back when it closes, shadows show what lies under them, and tests
// can read the screen as shown.
#include "setup/screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <panel.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstring>
#include <unordered_map>

#include "config/output.h"
#include "platform/ascii.h"

// term.h defines names that clash with ordinary words.
#undef lines
#undef columns

namespace olvex {
namespace {

// ---- state shared with the signal handlers (the only process-wide state of the kit) ----
volatile sig_atomic_t gEndSignal = 0;  // SIGTERM, SIGHUP or SIGINT received
volatile sig_atomic_t gResized = 0;
int gWakePipe[2] = {-1, -1};           // written by the handlers, polled by ReadKey
char gCrashFile[PATH_MAX] = "";        // removed when the program dies of a fatal signal
char gRestore[512] = "";               // what puts the terminal back (alternate screen off ...)
size_t gRestoreLength = 0;
int gTerminalFd = -1;
struct termios gShellModes;
bool gHaveShellModes = false;
bool gScreenRunning = false;
FILE* gOutput = nullptr;  // where tputs writes while curses is suspended

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gOldEnd[3], gOldFatal[5], gOldWinch;

void OnEndSignal(int sig) {
  gEndSignal = sig;
  const int saved = errno;
  if (gWakePipe[1] >= 0) (void)!write(gWakePipe[1], "e", 1);
  errno = saved;
}

void OnResize(int) {
  gResized = 1;
  const int saved = errno;
  if (gWakePipe[1] >= 0) (void)!write(gWakePipe[1], "w", 1);
  errno = saved;
}

// A crash still gives the terminal back and frees the configuration: only calls that are
// safe in a signal handler, then the signal's own action.
void OnFatalSignal(int sig) {
  if (gTerminalFd >= 0 && gRestoreLength > 0) (void)!write(gTerminalFd, gRestore, gRestoreLength);
  if (gHaveShellModes) tcsetattr(gTerminalFd, TCSANOW, &gShellModes);
  if (gCrashFile[0]) unlink(gCrashFile);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

int PutOutput(int c) { return gOutput ? fputc(c, gOutput) : c; }

void PutCapability(const char* name) {
  const char* s = tigetstr(name);
  if (s && s != reinterpret_cast<char*>(-1)) tputs(s, 1, PutOutput);
}

void AppendRestore(const char* s) {
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(s);
  if (gRestoreLength + n >= sizeof gRestore) return;
  std::memcpy(gRestore + gRestoreLength, s, n);
  gRestoreLength += n;
}

// Glyphs of the code page 437 control bytes 0..31 and 127 (the table of the processor
// covers 128..255 and ASCII).
constexpr uint16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

uint32_t GlyphOf(uint8_t byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 127) return 0x2302;
  return Cp437ToUnicode(byte);
}

// The code page 437 byte a typed character stands for; -1 when it has none.
int ByteOfCharacter(uint32_t cp) {
  static const std::unordered_map<uint32_t, uint8_t> table = [] {
    std::unordered_map<uint32_t, uint8_t> t;
    for (int b = 128; b < 256; ++b) t.emplace(Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
    return t;
  }();
  auto it = table.find(cp);
  return it == table.end() ? -1 : it->second;
}

// A terminal without UTF-8 shows the drawing characters through its line-drawing set.
chtype AcsOf(uint8_t byte) {
  switch (byte) {
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: return ACS_ULCORNER;
    case 191: case 187: return ACS_URCORNER;
    case 192: case 200: return ACS_LLCORNER;
    case 217: case 188: return ACS_LRCORNER;
    case 219: case 254: return ACS_BLOCK;
    default: return byte >= 32 && byte < 127 ? byte : '?';
  }
}

// DOS colour number to curses colour.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

Colors Colors::Monochrome() {
  Colors c;
  c.highlight = MakeAttr(kWhite, kBlack);
  c.banner = MakeAttr(kBlack, kLightGrey);
  c.typing = MakeAttr(kBlack, kLightGrey);
  return c;
}

struct Screen::Layer {
  Rect frame;  // the window itself
  Rect box;    // the window and its shadow, as far as they are on the screen
  bool shadow = false;
  std::vector<Cell> cells;  // of box
  WINDOW* win = nullptr;
  PANEL* panel = nullptr;

  // The cell of a position inside box.
  Cell& At(int col, int row) { return cells[Offset(col, row)]; }
  const Cell& At(int col, int row) const { return cells[Offset(col, row)]; }
  size_t Offset(int col, int row) const {
    return static_cast<size_t>((row - box.top) * box.Width() + (col - box.left));
  }
  // Cells of box outside the frame let the screen below show through.
  bool SeeThrough(int col, int row) const { return !frame.Contains(col, row); }
  bool InShadow(int col, int row) const {
    return shadow && ((col > frame.right && row > frame.top) ||
                      (row > frame.bottom && col >= frame.left + 2));
  }
};

Screen::Screen() = default;

Screen::~Screen() { End(); }

bool Screen::Start(const ScreenOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (gScreenRunning) return fail("the screen is already in use");
  utf8_ = TerminalIsUtf8();
  // Wide characters go out in the terminal's encoding; the rest of the program compares
  // bytes and never asks the locale.
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  savedLocale_ = locale ? locale : "C";
  std::setlocale(LC_CTYPE, "");
  FILE* out = options.output ? options.output : stdout;
  FILE* in = options.input ? options.input : stdin;
  inputFd_ = fileno(in);
  outputFd_ = fileno(out);
  output_ = out;
  gOutput = out;
  gTerminalFd = outputFd_;
  gHaveShellModes = tcgetattr(inputFd_, &gShellModes) == 0;

  if (pipe(gWakePipe) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  for (int fd : gWakePipe) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  gEndSignal = 0;
  gResized = 0;
  // Installed before curses starts, so that curses leaves window size changes to the kit
  // (it would cut the windows down to a smaller terminal and lose what they hold).
  Install(SIGWINCH, OnResize, &gOldWinch);
  for (size_t i = 0; i < std::size(kEndSignals); ++i) Install(kEndSignals[i], OnEndSignal, &gOldEnd[i]);

  const char* type = options.terminalType.empty() ? nullptr : options.terminalType.c_str();
  // A terminal that cannot put the cursor at a place (TERM=dumb, a printing terminal) would
  // show every window as a stream of garbage: it is refused before anything is drawn.
  const std::string typeName = type ? type : getenv("TERM") ? getenv("TERM") : "";
  int setupError = 0;
  if (setupterm(const_cast<char*>(typeName.c_str()), outputFd_, &setupError) != OK)
    return fail("unknown terminal type " + typeName);
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) return fail("TERM=" + typeName + " cannot move the cursor");
  SCREEN* sp = newterm(type, out, in);
  if (!sp) {
    sigaction(SIGWINCH, &gOldWinch, nullptr);
    for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &gOldEnd[i], nullptr);
    for (int& fd : gWakePipe) close(fd), fd = -1;
    return fail("unknown terminal type " + std::string(type ? type : getenv("TERM") ? getenv("TERM") : ""));
  }
  screen_ = sp;
  set_term(sp);
  gScreenRunning = true;
  active_ = true;
  raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other here
  noecho();
  nonl();
  set_escdelay(25);
  curs_set(0);
  cursorShown_ = false;
  WINDOW* input = newwin(1, 1, 0, 0);
  keypad(input, TRUE);
  nodelay(input, TRUE);
  inputWin_ = input;
  mousemask(BUTTON1_PRESSED, nullptr);
  mouseinterval(0);

  colour_ = false;
  if (!options.monochromeMode && has_colors() && start_color() == OK)
    colour_ = COLORS >= 8 && COLOR_PAIRS >= 64;  // known once colours are started
  if (colour_) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0: light grey on black
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        const short pair = CursesPair(MakeAttr(static_cast<Color>(fg), static_cast<Color>(bg)));
        if (pair != 0) init_pair(pair, kCursesColor[fg], kCursesColor[bg]);
      }
  }

  gRestoreLength = 0;
  for (const char* cap : {"rmcup", "cnorm", "sgr0", "rmkx"}) AppendRestore(tigetstr(cap));
  AppendRestore("\033[?1000l");  // mouse reports off
  gTerminalFd = outputFd_;

  if (LINES < kRows || COLS < kColumns) resize_term(std::max(LINES, kRows), std::max(COLS, kColumns));
  Centre();
  wnoutrefresh(stdscr);
  wnoutrefresh(input);  // never drawn again, so reading keys through it redraws nothing

  auto background = std::make_unique<Layer>();
  background->frame = background->box = Rect{1, 1, kColumns, kRows};
  background->cells.assign(kColumns * kRows, Cell{' ', colors.normal});
  background->win = newwin(kRows, kColumns, top_, left_);
  background->panel = new_panel(background->win);
  layers_.push_back(std::move(background));
  FillRect(Rect{1, 1, kColumns, kRows}, ' ', colors.normal);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) Install(kFatalSignals[i], OnFatalSignal, &gOldFatal[i]);
  CheckSize();
  Update();
  return true;
}

void Screen::End() {
  if (!active_) return;
  while (!layers_.empty()) {
    del_panel(layers_.back()->panel);
    delwin(layers_.back()->win);
    layers_.pop_back();
  }
  delwin(static_cast<WINDOW*>(inputWin_));
  inputWin_ = nullptr;
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  active_ = false;
  gScreenRunning = false;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &gOldFatal[i], nullptr);
  for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &gOldEnd[i], nullptr);
  sigaction(SIGWINCH, &gOldWinch, nullptr);
  for (int& fd : gWakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  gCrashFile[0] = 0;
  gRestoreLength = 0;
  gOutput = nullptr;
  std::setlocale(LC_CTYPE, savedLocale_.c_str());
}

void Screen::SetFileToRemoveOnCrash(const std::string& hostPath) {
  if (hostPath.size() >= sizeof gCrashFile) return;
  std::memcpy(gCrashFile, hostPath.c_str(), hostPath.size() + 1);
}

// ---- attributes ----

short Screen::CursesPair(Attr a) const {
  const int fg = a & 7, bg = (a >> 4) & 7;
  return static_cast<short>(bg * 8 + (7 - fg));  // light grey on black is pair 0
}

unsigned long Screen::CursesAttr(Attr a) const {
  const int fg = a & 15, bg = (a >> 4) & 7;
  if (colour_) return COLOR_PAIR(CursesPair(a)) | ((fg & 8) ? A_BOLD : A_NORMAL);
  // As a monochrome adapter shows colours.
  if (bg != 0) return A_REVERSE;
  if (fg == kDarkGrey) return A_DIM;
  unsigned long r = (fg & 8) ? A_BOLD : A_NORMAL;
  if ((fg & 7) == kBlue) r |= A_UNDERLINE;
  return r;
}

// ---- cells ----

void Screen::PutCell(Layer& layer, int col, int row, Cell cell) {
  layer.At(col, row) = cell;
  WINDOW* win = layer.win;
  const int y = row - layer.box.top, x = col - layer.box.left;
  const attr_t attr = static_cast<attr_t>(CursesAttr(cell.attr));
  if (utf8_) {
    wchar_t wc[2] = {static_cast<wchar_t>(GlyphOf(cell.byte)), 0};
    cchar_t cc;
    setcchar(&cc, wc, attr & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attr)), nullptr);
    mvwadd_wch(win, y, x, &cc);
  } else {
    mvwaddch(win, y, x, AcsOf(cell.byte) | attr);
  }
}

size_t Screen::TopLayerAt(int col, int row, size_t below) const {
  for (size_t i = below; i-- > 1;)
    if (layers_[i]->frame.Contains(col, row)) return i;
  return 0;
}

Screen::Cell Screen::ComposedBelow(size_t layer, int col, int row) const {
  for (size_t i = layer; i-- > 0;)
    if (layers_[i]->box.Contains(col, row)) return layers_[i]->At(col, row);
  return Cell{};
}

// Puts a cell into a layer and renews the copies that windows above it show through their
// shadows and corners.
void Screen::PutCellAndAbove(size_t layer, int col, int row, Cell cell) {
  PutCell(*layers_[layer], col, row, cell);
  for (size_t j = layer + 1; j < layers_.size(); ++j) {
    Layer& above = *layers_[j];
    if (!above.box.Contains(col, row) || !above.SeeThrough(col, row)) continue;
    Cell seen = ComposedBelow(j, col, row);
    if (above.InShadow(col, row)) seen.attr = colors.shadow;
    PutCell(above, col, row, seen);
  }
}

void Screen::Write(int col, int row, std::string_view bytes, Attr attr) {
  if (!active_ || row < 1 || row > kRows) return;
  for (char c : bytes) {
    if (col > kColumns) break;
    if (col >= 1) {
      const size_t layer = TopLayerAt(col, row, layers_.size());
      PutCellAndAbove(layer, col, row, Cell{static_cast<uint8_t>(c), attr});
    }
    ++col;
  }
}

void Screen::Fill(int col, int row, int count, uint8_t byte, Attr attr) {
  if (count > 0) Write(col, row, std::string(static_cast<size_t>(count), static_cast<char>(byte)), attr);
}

void Screen::FillRect(const Rect& r, uint8_t byte, Attr attr) {
  for (int row = r.top; row <= r.bottom; ++row) Fill(r.left, row, r.Width(), byte, attr);
}

uint8_t Screen::ByteAt(int col, int row) const {
  if (!active_ || !Rect{}.Contains(col, row)) return ' ';
  return ComposedBelow(layers_.size(), col, row).byte;
}

Attr Screen::AttrAt(int col, int row) const {
  if (!active_ || !Rect{}.Contains(col, row)) return 0;
  return ComposedBelow(layers_.size(), col, row).attr;
}

std::string Screen::RowText(int row) const {
  std::string s;
  for (int col = 1; col <= kColumns; ++col) s += static_cast<char>(ByteAt(col, row));
  return s;
}

// ---- windows ----

bool Screen::OpenWindow(const Rect& r, std::string_view title, bool framed) {
  if (!active_ || WindowCount() >= kMaxWindows) return false;
  auto layer = std::make_unique<Layer>();
  layer->frame = Rect{std::max(r.left, 1), std::max(r.top, 1), std::min(r.right, kColumns),
                      std::min(r.bottom, kRows)};
  layer->shadow = framed;
  layer->box = layer->frame;
  if (framed) {
    layer->box.right = std::min(layer->frame.right + 2, kColumns);
    layer->box.bottom = std::min(layer->frame.bottom + 1, kRows);
  }
  const Rect& box = layer->box;
  layer->cells.assign(static_cast<size_t>(box.Width() * box.Height()), Cell{});
  layer->win = newwin(box.Height(), box.Width(), box.top - 1 + top_, box.left - 1 + left_);
  layer->panel = new_panel(layer->win);
  layers_.push_back(std::move(layer));
  Layer& w = *layers_.back();
  const size_t index = layers_.size() - 1;
  const Rect& f = w.frame;
  for (int row = box.top; row <= box.bottom; ++row) {
    for (int col = box.left; col <= box.right; ++col) {
      Cell cell{' ', colors.normal};
      if (w.SeeThrough(col, row)) {
        cell = ComposedBelow(index, col, row);
        if (w.InShadow(col, row)) cell.attr = colors.shadow;
      } else if (framed) {
        const bool top = row == f.top, bottom = row == f.bottom;
        const bool left = col == f.left, right = col == f.right;
        uint8_t b = ' ';
        if (top && left) b = cp437::kTopLeft;
        else if (top && right) b = cp437::kTopRight;
        else if (bottom && left) b = cp437::kBottomLeft;
        else if (bottom && right) b = cp437::kBottomRight;
        else if (top || bottom) b = cp437::kHorizontal;
        else if (left || right) b = cp437::kVertical;
        if (b != ' ') cell = Cell{b, colors.frame};
      }
      PutCell(w, col, row, cell);
    }
  }
  if (framed && !title.empty()) {
    const std::string text = "[ " + std::string(title) + " ]";
    const int start = f.right - 4 - static_cast<int>(text.size()) + 1;
    Write(std::max(start, f.left + 1), f.top, text.substr(0, static_cast<size_t>(std::max(f.Width() - 2, 0))), colors.frame);
  }
  return true;
}

void Screen::CloseWindow() {
  if (!active_ || WindowCount() == 0) return;
  del_panel(layers_.back()->panel);
  delwin(layers_.back()->win);
  layers_.pop_back();
}

// ---- cursor and output ----

void Screen::ShowCursor(int col, int row, bool block) {
  cursorShown_ = true;
  cursorCol_ = col;
  cursorRow_ = row;
  if (active_) curs_set(block ? 2 : 1);
}

void Screen::HideCursor() {
  if (cursorShown_ && active_) curs_set(0);
  cursorShown_ = false;
}

void Screen::Update() {
  if (!active_ || tooSmall_) return;
  update_panels();
  if (cursorShown_) setsyx(cursorRow_ - 1 + top_, cursorCol_ - 1 + left_);
  doupdate();
}

// ---- terminal size ----

void Screen::CheckSize() {
  int rows = LINES, cols = COLS;
  struct winsize ws {};
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  const bool wasTooSmall = tooSmall_;
  tooSmall_ = rows < kRows || cols < kColumns;
  if (tooSmall_) {
    // Curses keeps its idea of the size, so the windows keep what they hold; the message
    // goes straight to the terminal and the screen is drawn again once it fits.
    ShowTooSmall(cols, rows);
    return;
  }
  const bool resized = rows != LINES || cols != COLS;
  if (resized) {
    resize_term(rows, cols);
    Centre();
    for (const auto& layer : layers_) move_panel(layer->panel, layer->box.top - 1 + top_, layer->box.left - 1 + left_);
  }
  if (wasTooSmall || resized) clearok(curscr, TRUE);
}

void Screen::Centre() {
  top_ = std::max(0, (LINES - kRows) / 2);
  left_ = std::max(0, (COLS - kColumns) / 2);
}

void Screen::ShowTooSmall(int cols, int rows) {
  const std::string lines[] = {
      "OlvexCfg needs a terminal of 80 columns and 25 rows;",
      "this one has " + std::to_string(cols) + " columns and " + std::to_string(rows) + " rows.",
      "Enlarge it to go on, or press Esc to leave without saving.",
  };
  PutCapability("sgr0");
  PutCapability("clear");
  for (const std::string& line : lines) {
    const std::string cut = line.substr(0, static_cast<size_t>(std::max(cols - 1, 0)));
    fputs(cut.c_str(), output_);
    fputs("\r\n", output_);
  }
  fflush(output_);
}

// ---- keys ----

int AltKey(char letter) {
  // PC scan codes of the letter keys.
  static constexpr uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  letter = AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return kKeyNone;
  return kScan[letter - 'A'] + 128;
}

int Screen::MapInput(int rc, unsigned code) {
  if (rc == KEY_CODE_YES) {
    if (code >= static_cast<unsigned>(KEY_F(1)) && code <= static_cast<unsigned>(KEY_F(10)))
      return kKeyF1 + static_cast<int>(code - KEY_F(1));
    switch (code) {
      case KEY_HOME: case KEY_FIND: case KEY_A1: return kKeyHome;
      case KEY_END: case KEY_SELECT: case KEY_C1: return kKeyEnd;
      case KEY_UP: return kKeyUp;
      case KEY_DOWN: return kKeyDown;
      case KEY_LEFT: return kKeyLeft;
      case KEY_RIGHT: return kKeyRight;
      case KEY_PPAGE: case KEY_A3: return kKeyPgUp;
      case KEY_NPAGE: case KEY_C3: return kKeyPgDn;
      case KEY_IC: return kKeyIns;
      case KEY_DC: return kKeyDel;
      case KEY_BACKSPACE: return kKeyBackspace;
      case KEY_ENTER: return kKeyEnter;
      case KEY_MOUSE: {
        MEVENT ev;
        if (getmouse(&ev) != OK || !(ev.bstate & BUTTON1_PRESSED)) return kKeyNone;
        mouse_ = MousePoint{ev.x + 1 - left_, ev.y + 1 - top_};
        return kKeyMouse;
      }
      default: return kKeyNone;
    }
  }
  if (code == 27) {
    // ALT and a letter arrive as ESC and the letter at once; a key that follows later, or
    // is no letter, stands on its own.
    wint_t next;
    const int r2 = wget_wch(static_cast<WINDOW*>(inputWin_), &next);
    if (r2 != ERR) {
      if (r2 == OK && next < 128) {
        const int alt = AltKey(static_cast<char>(next));
        if (alt != kKeyNone) return alt;
      }
      const int k = MapInput(r2, next);
      if (k != kKeyNone) pending_.push_front(k);
    }
    return kKeyEsc;
  }
  if (code == '\r' || code == '\n') return kKeyEnter;
  if (code == 127 || code == 8) return kKeyBackspace;
  if (code < 128) return static_cast<int>(code);
  if (!utf8_) return code < 256 ? kKeyChar + static_cast<int>(code) : kKeyNone;
  const int byte = ByteOfCharacter(code);
  return byte < 0 ? kKeyNone : kKeyChar + byte;
}

int Screen::NextKey(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (!pending_.empty()) {
      const int key = pending_.front();
      pending_.pop_front();
      if (key == kKeyMouse && !pendingMouse_.empty()) {
        mouse_ = pendingMouse_.front();
        pendingMouse_.pop_front();
      }
      return key;
    }
    if (!active_) throw RunEnd{128 + SIGHUP};
    if (gEndSignal) throw RunEnd{128 + gEndSignal};
    if (gResized) {
      gResized = 0;
      CheckSize();
    }
    Update();
    wint_t code;
    const int rc = wget_wch(static_cast<WINDOW*>(inputWin_), &code);
    if (rc != ERR) {
      emptyReads_ = 0;
      const int key = MapInput(rc, static_cast<unsigned>(code));
      if (key == kKeyNone) continue;
      if (tooSmall_) {
        if (key == kKeyEsc) throw RunEnd{0};
        continue;  // nothing to see: keys wait until the screen fits again
      }
      return key;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return kKeyNone;
      wait = static_cast<int>(left.count());
    }
    struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int n = poll(fds, 2, wait);
    if (n == 0) return kKeyNone;
    if (n < 0) continue;  // a signal; its flag is looked at above
    if (fds[1].revents) {
      char drain[64];
      while (read(gWakePipe[0], drain, sizeof drain) > 0) {
      }
      continue;
    }
    // Input that is readable but gives no key, or a hang-up: the terminal went away.
    const bool hangUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN);
    if (hangUp || ++emptyReads_ > 2) throw RunEnd{128 + SIGHUP};
  }
}

int Screen::Hooked(int key) {
  if (key == kKeyNone || !hook_ || inHook_) return key;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{inHook_};
  inHook_ = true;  // a key read inside the hook (a message it shows) is not hooked again
  return hook_(key);
}

int Screen::ReadKey() { return Hooked(NextKey(-1)); }

int Screen::ReadKeyFor(int milliseconds) { return Hooked(NextKey(milliseconds)); }

void Screen::PushKey(int key) { pending_.push_back(key); }

void Screen::PushMouse(int col, int row) {
  pending_.push_back(kKeyMouse);
  pendingMouse_.push_back(MousePoint{col, row});
}

// ---- suspending ----

void Screen::Suspend() {
  if (!active_) return;
  def_prog_mode();
  endwin();
}

void Screen::WritePlain(std::string_view bytes, Attr attr) {
  if (!output_) return;
  PutCapability("clear");
  if (attr & 8) PutCapability("bold");
  const std::string text = utf8_ ? Cp437ToUtf8(bytes) : std::string(bytes);
  fwrite(text.data(), 1, text.size(), output_);
  PutCapability("sgr0");
  fputs("\r\n", output_);
  fflush(output_);
}

void Screen::Resume() {
  if (!active_) return;
  reset_prog_mode();
  curs_set(cursorShown_ ? 1 : 0);
  CheckSize();
  Update();
}

}  // namespace olvex
