#include "display/tty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <unordered_map>

#include "display/cellscreen.h"
#include "display/ttyinput.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace display {
namespace tty {

int nearest256(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  static const int kLevels[] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  auto dist = [&](int r2, int g2, int b2) { return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2); };
  int ri = level(r), gi = level(g), bi = level(b);
  int cube = 16 + 36 * ri + 6 * gi + bi;
  int cubeDist = dist(kLevels[ri], kLevels[gi], kLevels[bi]);
  int avg = (r + g + b) / 3;
  int gi2 = avg < 8 ? 0 : avg > 238 ? 23 : (avg - 8 + 5) / 10;
  int grey = 8 + 10 * gi2;
  int greyDist = dist(grey, grey, grey);
  return greyDist < cubeDist ? 232 + gi2 : cube;
}

int nearest8(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0);
}

std::string base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {
std::string utf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace

Shade shadeOf(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  int luma = r * 3 + g * 6 + b;
  if (luma < 128 * 10) return Shade::Dark;
  bool grey = std::abs(r - g) < 16 && std::abs(g - b) < 16;
  return grey && luma < 232 * 10 ? Shade::Grey : Shade::Light;
}

wchar_t asciiBox(wchar_t c) {
  switch (c) {
    case L'\u2500': return L'-';
    case L'\u2502': return L'|';
    case L'\u250C': case L'\u2510': case L'\u2514': case L'\u2518': return L'+';
    default: return c;
  }
}

std::string osc52(const std::u16string& text) { return "\x1b]52;c;" + base64(utf8(text)) + "\x07"; }

}  // namespace tty

namespace {

constexpr int kEscDelayMs = 25;
// Below this size the program cannot be used; the terminal shows a notice.
constexpr int kMinCols = 20;
constexpr int kMinRows = 5;
// Mouse reports, and bracketed paste (a paste arrives marked, not as keys).
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr char kMouseOff[] = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// What the signal handlers may touch: plain data prepared in advance, so
// that restoring the terminal needs only write() and tcsetattr().
struct SignalState {
  volatile sig_atomic_t active = 0;
  int pipeW = -1;
  int inFd = 0, outFd = 1;
  termios shellModes{};
  termios progModes{};
  char leave[256] = {};
  std::size_t leaveLen = 0;
  char enter[256] = {};
  std::size_t enterLen = 0;
};
SignalState g;

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

// Async-signal-safe: leaves the terminal as the shell expects it.
void restoreTerminalRaw() {
  if (!g.active) return;
  writeAll(g.outFd, g.leave, g.leaveLen);
  tcsetattr(g.inFd, TCSADRAIN, &g.shellModes);
}

void notify(char code) {
  int saved = errno;
  if (g.pipeW >= 0) {
    ssize_t w = write(g.pipeW, &code, 1);
    (void)w;
  }
  errno = saved;
}

void onSignal(int sig) {
  switch (sig) {
    case SIGWINCH: notify('W'); break;
    case SIGHUP: notify('H'); break;
    case SIGCONT: notify('R'); break;
    default: notify('C'); break;  // SIGTERM, SIGINT
  }
}

void onStop(int) {
  int saved = errno;
  restoreTerminalRaw();
  kill(getpid(), SIGSTOP);
  // Running again: SIGCONT has asked the loop to restore the screen.
  errno = saved;
}

void onCrash(int sig) {
  restoreTerminalRaw();
  g.active = 0;
  signal(sig, SIG_DFL);
  raise(sig);
}

const int kNotifySignals[] = {SIGWINCH, SIGTERM, SIGINT, SIGHUP, SIGCONT};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

class TtyDriver;
TtyDriver* live = nullptr;

void appendCap(char* buf, std::size_t& len, std::size_t cap, const char* s) {
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (len + n >= cap) return;
  std::memcpy(buf + len, s, n);
  len += n;
}

class TtyDriver : public Driver {
 public:
  TtyDriver() : screen_(0, 0) {}
  ~TtyDriver() override {
    shutdown();
    if (scr_) delscreen(scr_);
  }
  TtyDriver(const TtyDriver&) = delete;
  TtyDriver& operator=(const TtyDriver&) = delete;

  bool start();

  const char* name() const override { return "tty"; }
  int width() const override { return screen_.cols() * kCellWidth; }
  int height() const override { return screen_.rows() * kCellHeight; }
  int dialogUnitWidthPercent() const override { return 125; }
  int rowGrid() const override { return kCellHeight; }

  void fillRect(const Rect& r, Color c) override { screen_.fillRect(r, c); }
  void drawFrame(const Rect& r, Color line, Color fill, Color shadow) override {
    screen_.drawFrame(r, line, fill, shadow);
  }
  void drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                Color fg) override {
    screen_.drawText(x, y, clip, font, text, count, fg);
  }
  void setCaret(bool visible, int x, int y, int) override { screen_.setCaret(visible, x, y); }
  void present() override;

  FontMetrics metrics(const FontSpec&) override { return CellScreen::metrics(); }
  int charWidth(const FontSpec&, char32_t ch) override { return CellScreen::charWidth(ch); }
  std::vector<std::u16string> fontFamilies() override { return {u"Courier New", u"Tahoma"}; }

  int inputFd() const override { return epollFd_; }
  bool poll(InputEvent& ev) override;

  void setWaitCursor(bool on) override;
  void setClipboard(const std::u16string& text) override;
  void shutdown() override;

 private:
  void drawCell(int col, int row, const Cell& cell);
  void drawIndicator();
  short pairFor(Color fg, Color bg);
  void readSignals();
  // A half-read key sequence typed before a close request counts as typed.
  void flushPending() {
    if (decoder_.pending()) decoder_.flush();
    InputEvent e;
    while (decoder_.next(e)) events_.push_back(e);
  }
  void resized();
  void resumed();
  void armEscTimer(bool on);
  // terminal: the terminal is to be read, ready: and is known to hold input.
  void readInput(bool terminal, bool ready, bool timer);
  void push(EventKind kind) {
    InputEvent e;
    e.kind = kind;
    events_.push_back(e);
  }

  SCREEN* scr_ = nullptr;
  bool shut_ = true;
  CellScreen screen_;
  TtyInputDecoder decoder_;
  std::deque<InputEvent> events_;
  int epollFd_ = -1, pipeR_ = -1, timerFd_ = -1;
  bool escArmed_ = false;
  bool inputGone_ = false;
  bool hangupSent_ = false;
  int colors_ = 0;
  bool boxAscii_ = false;
  bool tooSmall_ = false;
  std::unordered_map<std::uint32_t, short> pairs_;
  std::unordered_map<std::uint64_t, short> pairsByColour_;
  int nextPair_ = 1;
  bool wait_ = false;
  bool indicatorShown_ = false;
  int cursorState_ = -1;
  struct sigaction oldActions_[NSIG] = {};
};

void atExitRestore() {
  if (live) live->shutdown();
}

bool TtyDriver::start() {
  // Wide characters need a UTF-8 character type whatever the host locale says.
  std::setlocale(LC_CTYPE, "");
  // A terminal that is not UTF-8 gets frames of ASCII characters.
  boxAscii_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
  if (boxAscii_) std::setlocale(LC_CTYPE, "C.UTF-8");

  if (tcgetattr(g.inFd, &g.shellModes) != 0) return false;
  // Remember the handlers from before curses installs its own.
  for (int sig : kNotifySignals) sigaction(sig, nullptr, &oldActions_[sig]);
  sigaction(SIGTSTP, nullptr, &oldActions_[SIGTSTP]);
  for (int sig : kCrashSignals) sigaction(sig, nullptr, &oldActions_[sig]);
  scr_ = newterm(nullptr, stdout, stdin);
  if (!scr_) return false;
  set_term(scr_);
  shut_ = false;
  // Curses sends every cursor move of a screen it counts as never shown
  // straight to the terminal, one write each; a screen left once and taken
  // back (below) is sent a frame at a time.
  endwin();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // sequences are decoded here, see TtyInputDecoder
  scrollok(stdscr, FALSE);
  // Input is read here, before any frame is drawn: no poll of the terminal
  // between lines, and a frame goes out in one write.
  typeahead(-1);
  set_escdelay(kEscDelayMs);
  // Every key reaches us: no flow control (Ctrl+S/Q), no signal keys (Ctrl+C/Z).
  termios t;
  tcgetattr(g.inFd, &t);
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(g.inFd, TCSANOW, &t);
  def_prog_mode();
  g.progModes = t;
  doupdate();

  // NO_COLOR: attributes only (reverse video marks what is dark).
  const char* noColor = std::getenv("NO_COLOR");
  if ((!noColor || !*noColor) && has_colors() && start_color() == OK)
    colors_ = COLORS >= 256 ? 256 : COLORS >= 8 ? 8 : 0;

  g.leaveLen = g.enterLen = 0;
  appendCap(g.leave, g.leaveLen, sizeof g.leave, kMouseOff);
  appendCap(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("sgr0")));
  appendCap(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("cnorm")));
  appendCap(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("rmcup")));
  appendCap(g.enter, g.enterLen, sizeof g.enter, tigetstr(const_cast<char*>("smcup")));
  appendCap(g.enter, g.enterLen, sizeof g.enter, kMouseOn);

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  pipeR_ = fds[0];
  g.pipeW = fds[1];
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (timerFd_ < 0 || epollFd_ < 0) return false;
  for (int fd : {g.inFd, pipeR_, timerFd_}) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &e) != 0) return false;
  }

  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onSignal;
  sa.sa_flags = SA_RESTART;
  for (int sig : kNotifySignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = onStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = onCrash;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(atExitRestore);
  }
  live = this;
  g.active = 1;

  writeAll(g.outFd, kMouseOn, sizeof kMouseOn - 1);
  curs_set(0);
  cursorState_ = 0;
  screen_.resize(COLS, LINES);
  clearok(curscr, TRUE);
  return true;
}

void TtyDriver::shutdown() {
  if (shut_) return;
  shut_ = true;
  g.active = 0;
  for (int sig : kNotifySignals) sigaction(sig, &oldActions_[sig], nullptr);
  sigaction(SIGTSTP, &oldActions_[SIGTSTP], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &oldActions_[sig], nullptr);
  if (live == this) live = nullptr;
  writeAll(g.outFd, kMouseOff, sizeof kMouseOff - 1);
  curs_set(1);
  endwin();
  for (int* fd : {&epollFd_, &pipeR_, &timerFd_, &g.pipeW})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

short TtyDriver::pairFor(Color fg, Color bg) {
  if (colors_ == 0) return 0;
  // Colours repeat from cell to cell: the nearest palette entries are looked up once per pair.
  std::uint64_t colours = std::uint64_t(fg) << 32 | bg;
  auto known = pairsByColour_.find(colours);
  if (known != pairsByColour_.end()) return known->second;
  int f = colors_ == 256 ? tty::nearest256(fg) : tty::nearest8(fg);
  int b = colors_ == 256 ? tty::nearest256(bg) : tty::nearest8(bg);
  std::uint32_t key = std::uint32_t(f) << 16 | std::uint32_t(b);
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return pairsByColour_[colours] = it->second;
  if (nextPair_ >= COLOR_PAIRS || nextPair_ > 32767) return 0;
  short pair = short(nextPair_++);
  init_pair(pair, short(f), short(b));
  pairs_.emplace(key, pair);
  return pairsByColour_[colours] = pair;
}

void TtyDriver::drawCell(int col, int row, const Cell& cell) {
  wchar_t wch[CCHARW_MAX + 1] = {};
  int n = 0;
  const CellText& t = cell.text;
  for (std::size_t i = 0; i < t.size() && n < CCHARW_MAX; ++i) {
    char32_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    }
    wch[n++] = wchar_t(c);
  }
  bool wide = col + 1 < screen_.cols() && screen_.at(col + 1, row).tail;
  if (n == 0) wch[n++] = L' ';
  if (boxAscii_ && n == 1) wch[0] = tty::asciiBox(wch[0]);
  // When the terminal's idea of the width differs from ours, show something
  // that keeps the columns in place.
  int w = wch[0] >= 0x20 && wch[0] < 0x7F ? 1 : wcwidth(wch[0]);
  if (w != (wide ? 2 : 1)) {
    wch[0] = L'?';
    wch[1] = 0;
  }
  attr_t a = A_NORMAL;
  if (cell.attrs & AttrBold) a |= A_BOLD;
  if (cell.attrs & AttrItalic) a |= A_ITALIC;
  if (cell.attrs & AttrReverse) a |= A_REVERSE;
  if (cell.attrs & AttrUnderline) a |= A_UNDERLINE;
  Color fg = cell.fg, bg = cell.bg;
  switch (tty::shadeOf(bg)) {
    case tty::Shade::Dark:
      // Without colours, dark backgrounds (highlight, shadow) show in reverse video.
      if (colors_ == 0) a ^= A_REVERSE;
      break;
    case tty::Shade::Grey:
      // Eight colours cannot tell light grey (chrome: menu bar, input panel)
      // from white (the document); without colours it shows in reverse video.
      if (colors_ == 8) bg = 0xC0C000;
      if (colors_ == 0) a ^= A_REVERSE;
      break;
    case tty::Shade::Light: break;
  }
  cchar_t cc;
  setcchar(&cc, wch, a, pairFor(fg, bg), nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
  if (wide && w != 2) {
    setcchar(&cc, L" ", a, pairFor(fg, bg), nullptr);
    mvwadd_wch(stdscr, row, col + 1, &cc);
  }
}

void TtyDriver::drawIndicator() {
  int cols = screen_.cols();
  if (cols <= 0 || screen_.rows() <= 0) return;
  if (wait_) {
    cchar_t cc;
    wchar_t wch[2] = {wcwidth(L'\u29D7') == 1 ? L'\u29D7' : L'*', 0};
    setcchar(&cc, wch, A_REVERSE | A_BOLD, 0, nullptr);
    mvwadd_wch(stdscr, 0, cols - 1, &cc);
  } else if (indicatorShown_) {
    int col = cols - 1;
    if (screen_.at(col, 0).tail && col > 0) --col;
    drawCell(col, 0, screen_.at(col, 0));
  }
  indicatorShown_ = wait_;
}

void TtyDriver::present() {
  if (shut_) return;
  if (screen_.cols() < kMinCols || screen_.rows() < kMinRows) {
    // Too small for any use: a short notice until the terminal grows.
    if (!tooSmall_) {
      tooSmall_ = true;
      werase(stdscr);
      const char* notice[] = {"Terminal", "too small"};
      int rows = screen_.rows();
      for (int i = 0; i < 2 && i < rows; ++i) {
        int row = rows >= 2 ? (rows - 2) / 2 + i : i;
        int col = std::max(0, (screen_.cols() - int(std::strlen(notice[i]))) / 2);
        mvwaddnstr(stdscr, row, col, notice[i], std::max(0, screen_.cols() - col));
      }
      leaveok(stdscr, TRUE);
      curs_set(0);
      cursorState_ = 0;
      wnoutrefresh(stdscr);
      doupdate();
    }
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    screen_.invalidate();
    clearok(curscr, TRUE);
  }
  screen_.flush([this](int col, int row, const Cell& cell) {
    if (!cell.tail) drawCell(col, row, cell);
  });
  if (wait_ || indicatorShown_) {
    indicatorShown_ = true;  // the flush may have drawn over it
    drawIndicator();
  }
  bool show = screen_.caretVisible() && screen_.caretCol() >= 0 && screen_.caretCol() < screen_.cols() &&
              screen_.caretRow() >= 0 && screen_.caretRow() < screen_.rows();
  if (show) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, screen_.caretRow(), screen_.caretCol());
  } else {
    leaveok(stdscr, TRUE);
  }
  if (cursorState_ != int(show)) {
    curs_set(show ? 1 : 0);
    cursorState_ = int(show);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void TtyDriver::setWaitCursor(bool on) {
  if (shut_ || on == wait_) return;
  wait_ = on;
  drawIndicator();
  wnoutrefresh(stdscr);
  doupdate();
}

void TtyDriver::setClipboard(const std::u16string& text) {
  if (shut_) return;
  std::string seq = tty::osc52(text);
  writeAll(g.outFd, seq.data(), seq.size());
}

void TtyDriver::resized() {
  winsize ws{};
  if (ioctl(g.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  if (ws.ws_col == screen_.cols() && ws.ws_row == screen_.rows()) return;
  resizeterm(ws.ws_row, ws.ws_col);
  screen_.resize(ws.ws_col, ws.ws_row);
  tooSmall_ = false;  // shown again at the new size when still too small
  clearok(curscr, TRUE);
  indicatorShown_ = false;
  push(EventKind::Resize);
}

void TtyDriver::resumed() {
  tcsetattr(g.inFd, TCSADRAIN, &g.progModes);
  writeAll(g.outFd, g.enter, g.enterLen);
  cursorState_ = -1;
  clearok(curscr, TRUE);
  screen_.invalidate();
  int cols = screen_.cols(), rows = screen_.rows();
  resized();
  if (cols == screen_.cols() && rows == screen_.rows()) present();
}

void TtyDriver::readSignals() {
  char codes[64];
  ssize_t n;
  while ((n = read(pipeR_, codes, sizeof codes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      switch (codes[i]) {
        case 'W': resized(); break;
        case 'R': resumed(); break;
        case 'C':
          flushPending();
          push(EventKind::Close);
          break;
        case 'H':
          if (!hangupSent_) {
            hangupSent_ = true;
            flushPending();
            push(EventKind::Hangup);
          }
          break;
        default: break;
      }
    }
  }
}

void TtyDriver::armEscTimer(bool on) {
  if (!on && !escArmed_) return;
  escArmed_ = on;
  itimerspec its{};
  if (on) its.it_value.tv_nsec = long(kEscDelayMs) * 1000000L;
  timerfd_settime(timerFd_, 0, &its, nullptr);
}

void TtyDriver::readInput(bool terminal, bool ready, bool timer) {
  bool fresh = false;
  if (terminal && !inputGone_) {
    pollfd p{g.inFd, POLLIN, 0};
    // Everything the terminal holds is read at once: a close request read
    // next must not overtake any of it.
    for (int rounds = 0; !inputGone_ && rounds < 256 && ((rounds == 0 && ready) || ::poll(&p, 1, 0) > 0);
         ++rounds) {
      char buf[4096];
      ssize_t n = read(g.inFd, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(std::string_view(buf, std::size_t(n)));
        fresh = true;
        if (std::size_t(n) < sizeof buf) break;
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        break;
      } else {
        // The terminal is gone.
        inputGone_ = true;
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, g.inFd, nullptr);
        if (!hangupSent_) {
          hangupSent_ = true;
          flushPending();
          push(EventKind::Hangup);
        }
      }
    }
  }
  std::uint64_t expirations = 0;
  if (timer && read(timerFd_, &expirations, sizeof expirations) == sizeof expirations) {
    escArmed_ = false;
    if (!fresh && decoder_.pending()) decoder_.flush();
  }
  if (fresh) armEscTimer(decoder_.pending());
  InputEvent e;
  while (decoder_.next(e)) events_.push_back(e);
}

bool TtyDriver::poll(InputEvent& ev) {
  if (shut_) return false;
  if (events_.empty()) {
    // One call tells which of the terminal, the signal pipe and the Esc timer
    // has something; the others are not read (this runs at every turn of the
    // message loop).
    epoll_event ready[3];
    int n = epoll_wait(epollFd_, ready, 3, 0);
    bool terminal = n < 0, timer = n < 0, signals = n < 0;
    for (int i = 0; i < n; ++i) {
      terminal |= ready[i].data.fd == g.inFd;
      timer |= ready[i].data.fd == timerFd_;
      signals |= ready[i].data.fd == pipeR_;
    }
    // Keys already typed when a signal came are reported before it, so a
    // close request is handled after them.
    if (terminal || timer || signals) readInput(terminal || signals, terminal && n > 0, timer);
    if (signals) readSignals();
  }
  if (events_.empty()) return false;
  ev = events_.front();
  events_.pop_front();
  return true;
}

}  // namespace

std::unique_ptr<Driver> makeTtyDriver() {
  if (!isatty(0) || !isatty(1) || live) return nullptr;
  auto d = std::make_unique<TtyDriver>();
  if (!d->start()) {
    d->shutdown();
    return nullptr;
  }
  return d;
}

}  // namespace display
