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
#include <optional>

#include "kernel/kernel.h"
#include "display/cellscreen.h"
#include "display/ttyframe.h"
#include "display/ttyinput.h"

namespace display {
namespace tty {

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

std::string osc52(const std::u16string& text) { return "\x1b]52;c;" + base64(os::toUtf8(text)) + "\x07"; }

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
    default: notify('C'); break;  // SIGTERM, SIGINT: the session ends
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
  ~TtyDriver() override { shutdown(); }
  TtyDriver(const TtyDriver&) = delete;
  TtyDriver& operator=(const TtyDriver&) = delete;

  bool start();

  const char* name() const override { return "tty"; }
  int width() const override { return screen_.cols() * kCellWidth; }
  int height() const override { return screen_.rows() * kCellHeight; }
  int dialogUnitWidthPercent() const override { return 125; }
  int rowGrid() const override { return kCellHeight; }

  void fillRect(const Rect& r, Color c) override { screen_.fillRect(r, c); }
  void drawFrame(const Rect& r, Color line, Color fill, Color shadow, const Rect& shadowClip) override {
    screen_.drawFrame(r, line, fill, shadow, shadowClip);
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
  void drawIndicator();
  // Ends the frame (the cursor at the caret) and writes it.
  void send();
  void writeOut();
  // What restores the terminal, ready for the signal handlers; rows: where the cursor goes.
  void prepareLeave(int rows);
  void readSignals();
  // A half-read key sequence typed before a close request counts as typed,
  // and a paste in progress ends with what came of it: nothing after the
  // request is read as pasted text.
  void flushPending() {
    decoder_.finish();
    InputEvent e;
    while (decoder_.next(e)) events_.push_back(e);
  }
  void resized();
  void resumed();
  // The timer rings when a waiting Esc is to be taken as typed or a paste
  // whose terminal went quiet ends, whichever comes first.
  void armTimer();
  // terminal: the terminal is to be read, ready: and is known to hold input.
  void readInput(bool terminal, bool ready, bool timer);
  void push(EventKind kind) {
    InputEvent e;
    e.kind = kind;
    events_.push_back(e);
  }

  bool shut_ = true;
  CellScreen screen_;
  std::optional<tty::FrameWriter> out_;
  TtyInputDecoder decoder_;
  std::deque<InputEvent> events_;
  int epollFd_ = -1, pipeR_ = -1, timerFd_ = -1;
  TtyInputDecoder::Ms escDue_ = -1;   // a waiting Esc is taken as typed then
  TtyInputDecoder::Ms timerDue_ = -1;  // when the timer rings; -1: off
  bool inputGone_ = false;
  bool hangupSent_ = false;
  bool tooSmall_ = false;
  bool wait_ = false;
  bool indicatorShown_ = false;
  struct sigaction oldActions_[NSIG] = {};
};

void atExitRestore() {
  if (live) live->shutdown();
}

bool TtyDriver::start() {
  // Wide characters need a UTF-8 character type whatever the host locale says.
  std::setlocale(LC_CTYPE, "");
  tty::TermCaps caps;
  // A terminal that is not UTF-8 gets frames of ASCII characters.
  caps.boxAscii = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
  if (caps.boxAscii) std::setlocale(LC_CTYPE, "C.UTF-8");

  if (tcgetattr(g.inFd, &g.shellModes) != 0) return false;
  // NO_COLOR: attributes only (reverse video marks what is dark).
  const char* noColor = std::getenv("NO_COLOR");
  if (!tty::loadTermCaps(caps, noColor && *noColor)) return false;
  out_.emplace(std::move(caps));
  // Remember the handlers from before ours.
  for (int sig : kNotifySignals) sigaction(sig, nullptr, &oldActions_[sig]);
  sigaction(SIGTSTP, nullptr, &oldActions_[SIGTSTP]);
  for (int sig : kCrashSignals) sigaction(sig, nullptr, &oldActions_[sig]);
  shut_ = false;
  // Every key reaches us: no flow control (Ctrl+S/Q), no signal keys (Ctrl+C/Z),
  // no echo, no line editing, no translation of Return.
  termios t = g.shellModes;
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(g.inFd, TCSANOW, &t);
  g.progModes = t;

  winsize ws{};
  if (ioctl(g.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    ws.ws_col = 80;
    ws.ws_row = 24;
  }
  g.enterLen = 0;
  appendCap(g.enter, g.enterLen, sizeof g.enter, out_->caps().smcup.c_str());
  appendCap(g.enter, g.enterLen, sizeof g.enter, kMouseOn);
  prepareLeave(ws.ws_row);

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

  writeAll(g.outFd, g.enter, g.enterLen);
  screen_.resize(ws.ws_col, ws.ws_row);
  out_->forget();
  return true;
}

void TtyDriver::prepareLeave(int rows) {
  const tty::TermCaps& caps = out_->caps();
  char leave[sizeof g.leave];
  std::size_t len = 0;
  appendCap(leave, len, sizeof leave, kMouseOff);
  appendCap(leave, len, sizeof leave, caps.sgr0.c_str());
  appendCap(leave, len, sizeof leave, caps.op.c_str());
  appendCap(leave, len, sizeof leave, caps.cnorm.c_str());
  if (caps.rmcup.empty()) {
    // No screen of its own to leave: the shell goes on below the last line.
    appendCap(leave, len, sizeof leave, tty::param(caps.cup, rows - 1, 0).c_str());
    appendCap(leave, len, sizeof leave, "\r\n");
  }
  appendCap(leave, len, sizeof leave, caps.rmcup.c_str());
  // The handlers read this: it changes with no signal arriving midway.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  std::memcpy(g.leave, leave, len);
  g.leaveLen = len;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TtyDriver::shutdown() {
  if (shut_) return;
  shut_ = true;
  g.active = 0;
  for (int sig : kNotifySignals) sigaction(sig, &oldActions_[sig], nullptr);
  sigaction(SIGTSTP, &oldActions_[SIGTSTP], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &oldActions_[sig], nullptr);
  if (live == this) live = nullptr;
  writeAll(g.outFd, g.leave, g.leaveLen);
  tcsetattr(g.inFd, TCSADRAIN, &g.shellModes);
  for (int* fd : {&epollFd_, &pipeR_, &timerFd_, &g.pipeW})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

void TtyDriver::drawIndicator() {
  int cols = screen_.cols();
  if (cols <= 0 || screen_.rows() <= 0) return;
  if (wait_) {
    Cell busy;
    busy.text.append(wcwidth(L'\u29D7') == 1 ? U'\u29D7' : U'*');
    busy.attrs = AttrReverse | AttrBold;
    out_->cell(cols - 1, 0, busy, false, cols, screen_.rows());
  } else if (indicatorShown_) {
    int col = cols - 1;
    if (screen_.at(col, 0).tail && col > 0) --col;
    tty::writeCell(screen_, *out_, col, 0);
  }
  indicatorShown_ = wait_;
}

void TtyDriver::send() {
  bool show = screen_.caretVisible() && screen_.caretCol() >= 0 && screen_.caretCol() < screen_.cols() &&
              screen_.caretRow() >= 0 && screen_.caretRow() < screen_.rows();
  out_->finish(show, screen_.caretCol(), screen_.caretRow());
  writeOut();
}

void TtyDriver::writeOut() {
  std::string_view bytes = out_->bytes();
  writeAll(g.outFd, bytes.data(), bytes.size());
  out_->sent();
}

void TtyDriver::present() {
  if (shut_) return;
  if (screen_.cols() < kMinCols || screen_.rows() < kMinRows) {
    // Too small for any use: a short notice until the terminal grows.
    if (!tooSmall_) {
      tooSmall_ = true;
      out_->erase();
      const char* notice[] = {"Terminal", "too small"};
      int rows = screen_.rows();
      for (int i = 0; i < 2 && i < rows; ++i) {
        int row = rows >= 2 ? (rows - 2) / 2 + i : i;
        int col = std::max(0, (screen_.cols() - int(std::strlen(notice[i]))) / 2);
        out_->text(col, row, std::string_view(notice[i]).substr(0, std::size_t(std::max(0, screen_.cols() - col))));
      }
      out_->finish(false, 0, 0);
      writeOut();
    }
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    screen_.invalidate();
    out_->forget();
  }
  tty::writeChanges(screen_, *out_);
  if (wait_ || indicatorShown_) {
    indicatorShown_ = true;  // the flush may have drawn over it
    drawIndicator();
  }
  send();
}

void TtyDriver::setWaitCursor(bool on) {
  if (shut_ || on == wait_) return;
  wait_ = on;
  drawIndicator();
  send();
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
  screen_.resize(ws.ws_col, ws.ws_row);
  prepareLeave(ws.ws_row);
  tooSmall_ = false;  // shown again at the new size when still too small
  out_->forget();
  indicatorShown_ = false;
  push(EventKind::Resize);
}

void TtyDriver::resumed() {
  tcsetattr(g.inFd, TCSADRAIN, &g.progModes);
  writeAll(g.outFd, g.enter, g.enterLen);
  out_->forget();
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
          push(EventKind::EndSession);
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

TtyInputDecoder::Ms monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return TtyInputDecoder::Ms(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TtyDriver::armTimer() {
  TtyInputDecoder::Ms due = decoder_.pending() ? escDue_ : -1;
  if (auto paste = decoder_.pasteDeadline(); paste && (due < 0 || *paste < due)) due = *paste;
  if (due == timerDue_) return;
  timerDue_ = due;
  itimerspec its{};
  if (due >= 0) {
    // An absolute time on the timer's own clock: 0 would turn it off.
    its.it_value.tv_sec = due / 1000;
    its.it_value.tv_nsec = long(due % 1000) * 1000000L;
    if (its.it_value.tv_sec == 0 && its.it_value.tv_nsec == 0) its.it_value.tv_nsec = 1;
  }
  timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &its, nullptr);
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
        decoder_.feed(std::string_view(buf, std::size_t(n)), monotonicMs());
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
  const TtyInputDecoder::Ms now = monotonicMs();
  if (fresh) escDue_ = now + kEscDelayMs;
  if (timer) {
    std::uint64_t expirations = 0;
    if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations) timerDue_ = -1;
    if (!fresh && decoder_.pending() && now >= escDue_) decoder_.flush();
    // Bytes read just now count: only a terminal quiet until now ends a paste.
    decoder_.timePassed(now);
  }
  armTimer();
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
    // When the timer rings in a paste, the terminal is asked first: a paste
    // ends for silence only if nothing waits there.
    if (terminal || timer || signals)
      readInput(terminal || signals || (timer && decoder_.inPaste()), terminal && n > 0, timer);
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
