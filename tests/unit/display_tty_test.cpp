#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/tty.h"
#include "display/ttyframe.h"

namespace display {
namespace {

struct ColorCase {
  Color c;
  int index256;
  int index8;
};
class DisplayTtyColor : public ::testing::TestWithParam<ColorCase> {};
TEST_P(DisplayTtyColor, Nearest) {
  EXPECT_EQ(tty::nearest256(GetParam().c), GetParam().index256);
  EXPECT_EQ(tty::nearest8(GetParam().c), GetParam().index8);
}
INSTANTIATE_TEST_SUITE_P(DisplayColors, DisplayTtyColor,
                         ::testing::Values(ColorCase{0x000000, 16, 0},   // black
                                           ColorCase{0xFFFFFF, 231, 7},  // white
                                           ColorCase{0x0000FF, 196, 1},  // red (COLORREF is BGR)
                                           ColorCase{0x00FF00, 46, 2},   // green
                                           ColorCase{0xFF0000, 21, 4},   // blue
                                           ColorCase{0x800000, 18, 4},   // navy
                                           ColorCase{0xC0C0C0, 250, 7},  // light grey: the grey ramp
                                           ColorCase{0x808080, 244, 7},  // grey
                                           ColorCase{0x404040, 238, 0},  // dark grey
                                           ColorCase{0x00FFFF, 226, 3}   // yellow
                                           ));

TEST(DisplayTtyHelpers, ShadesTellWhatNeedsReverseVideoOrAChromeColour) {
  EXPECT_EQ(tty::shadeOf(0x800000), tty::Shade::Dark);   // the highlight (navy)
  EXPECT_EQ(tty::shadeOf(0x404040), tty::Shade::Dark);   // a shadow
  EXPECT_EQ(tty::shadeOf(0xC0C0C0), tty::Shade::Grey);   // button face, menu bar
  EXPECT_EQ(tty::shadeOf(0xFFFFFF), tty::Shade::Light);  // the document
  EXPECT_EQ(tty::shadeOf(0xE1FFFF), tty::Shade::Light);  // light yellow is no grey
  EXPECT_EQ(tty::asciiBox(L'\u250C'), L'+');
  EXPECT_EQ(tty::asciiBox(L'\u2500'), L'-');
  EXPECT_EQ(tty::asciiBox(L'\u2502'), L'|');
  EXPECT_EQ(tty::asciiBox(L'a'), L'a');
}

TEST(DisplayTtyHelpers, Base64) {
  EXPECT_EQ(tty::base64(""), "");
  EXPECT_EQ(tty::base64("f"), "Zg==");
  EXPECT_EQ(tty::base64("fo"), "Zm8=");
  EXPECT_EQ(tty::base64("foo"), "Zm9v");
  EXPECT_EQ(tty::base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(tty::base64(std::string("\xff\x00\x80", 3)), "/wCA");
}

TEST(DisplayTtyHelpers, Osc52CarriesUtf8) {
  EXPECT_EQ(tty::osc52(u"hi"), "\x1b]52;c;aGk=\x07");
  EXPECT_EQ(tty::osc52(u"\u00e9\U0001F600"), "\x1b]52;c;" + tty::base64("\xc3\xa9\xf0\x9f\x98\x80") + "\x07");
}

// ---- the driver on a pseudo-terminal ----

// The child: runs the driver on the terminal it was given and reports each
// event as a line on report.
[[noreturn]] void runChild(int slave, int report) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  if (slave > 1) close(slave);
  setenv("TERM", "xterm-256color", 1);
  auto say = [&](const std::string& s) {
    std::string line = s + "\n";
    if (write(report, line.data(), line.size()) < 0) std::_Exit(4);
  };
  auto d = makeTtyDriver();
  if (!d) {
    say("nodriver");
    std::_Exit(3);
  }
  FontSpec f;
  std::u16string text = u"Hello tty";
  d->fillRect({0, 0, d->width(), d->height()}, 0xFFFFFF);
  d->drawText(0, 0, {0, 0, d->width(), d->height()}, f, text.data(), int(text.size()), 0);
  d->present();
  say("ready " + std::to_string(d->width()) + " " + std::to_string(d->height()));
  for (;;) {
    pollfd p{d->inputFd(), POLLIN, 0};
    int n = ::poll(&p, 1, 10000);
    if (n < 0 && errno == EINTR) continue;  // a signal: its byte is waiting in the driver
    if (n <= 0) std::_Exit(5);              // the parent vanished
    InputEvent e;
    while (d->poll(e)) {
      switch (e.kind) {
        case EventKind::KeyDown:
          if (e.vk == 'K' && (e.mods & ModCtrl)) {
            say("crash");
            abort();
          }
          say("key " + std::to_string(e.vk) + " " + std::to_string(e.mods) + " " + std::to_string(unsigned(e.ch)));
          break;
        case EventKind::Char: say("char " + std::to_string(unsigned(e.ch))); break;
        case EventKind::Text: say("text " + std::to_string(e.text.size())); break;
        case EventKind::MouseDown:
          say("down " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.button));
          break;
        case EventKind::Resize: say("resize " + std::to_string(d->width()) + " " + std::to_string(d->height())); break;
        case EventKind::EndSession:
          say("end session");
          d->shutdown();
          std::_Exit(0);
        case EventKind::Hangup: say("hangup"); break;
        default: say("other " + std::to_string(int(e.kind))); break;
      }
    }
  }
}

class DisplayTtyDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      close(fds[0]);
      runChild(slave_, fds[1]);
    }
    close(fds[1]);
    report_ = fds[0];
  }
  void TearDown() override {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(report_);
  }

  // The next report line; the terminal's output is collected meanwhile (a
  // full pseudo-terminal would block the child). The timeout only guards
  // against a hang.
  std::string line() {
    for (;;) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      pollfd p[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (::poll(p, 2, 10000) <= 0) return "timeout";
      char buf[4096];
      if (p[1].revents & POLLIN) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) screen_.append(buf, std::size_t(n));
      }
      if (p[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(report_, buf, sizeof buf);
        if (n <= 0) return "eof";
        buffer_.append(buf, std::size_t(n));
      }
    }
  }
  // Reads the terminal until it has shown text: what the child wrote reaches
  // the master side a moment after its report may have.
  bool screenShows(const std::string& text) {
    for (int tries = 0; screen_.find(text) == std::string::npos; ++tries) {
      pollfd p{master_, POLLIN, 0};
      if (tries > 50 || ::poll(&p, 1, 100) < 0) return false;
      char buf[4096];
      if (p.revents & POLLIN) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) screen_.append(buf, std::size_t(n));
      }
    }
    return true;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  int wait() {
    int status = 0;
    // Keep reading the terminal so the child can finish writing to it.
    for (;;) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) screen_.append(buf, std::size_t(n));
      }
    }
    reaped_ = true;
    return status;
  }
  void expectRestored() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, before_.c_lflag);
    EXPECT_EQ(now.c_iflag, before_.c_iflag);
    EXPECT_EQ(now.c_oflag, before_.c_oflag);
    // Mouse reporting and bracketed paste were turned on and then off again.
    for (const char* mode : {"1000", "2004"}) {
      std::size_t on = screen_.find(std::string("\x1b[?") + mode + "h");
      std::size_t off = screen_.rfind(std::string("\x1b[?") + mode + "l");
      EXPECT_NE(on, std::string::npos) << mode;
      EXPECT_NE(off, std::string::npos) << mode;
      EXPECT_LT(on, off) << mode;
    }
  }

  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string buffer_, screen_;
};

TEST_F(DisplayTtyDriver, KeysMouseResizeAndCloseThenRestores) {
  ASSERT_EQ(line(), "ready 640 384");
  EXPECT_TRUE(screenShows("Hello tty"));
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & IXON, 0u);

  type("a\x11\x1b[1;5C\x1b[<2;3;4M\xc3\xa9");
  EXPECT_EQ(line(), "key 65 0 97");
  EXPECT_EQ(line(), "key 81 2 17");
  EXPECT_EQ(line(), "key 39 2 0");
  EXPECT_EQ(line(), "down 20 56 1");
  EXPECT_EQ(line(), "char 233");
  type("\x1b");  // a lone Esc arrives once the short wait has passed
  EXPECT_EQ(line(), "key 27 0 27");
  type("\x1b[200~two\rlines\x1b[201~");  // a paste is text
  EXPECT_EQ(line(), "text 9");

  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);  // SIGWINCH to the child
  EXPECT_EQ(line(), "resize 800 480");

  kill(pid_, SIGTERM);
  EXPECT_EQ(line(), "end session");
  int status = wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectRestored();
}

TEST_F(DisplayTtyDriver, APasteWithoutEndEndsWhenQuietAndACloseIsNotHeldBehindOne) {
  ASSERT_EQ(line(), "ready 640 384");
  // The start marker alone: the paste ends once the terminal is quiet, and
  // what comes next is keys again.
  type("\x1b[200~abc");
  EXPECT_EQ(line(), "text 3");
  type("q");
  EXPECT_EQ(line(), "key 81 0 113");
  // A close request ends a paste in progress, its text reported first.
  type("\x1b[200~kept\x1b[20");
  kill(pid_, SIGTERM);
  EXPECT_EQ(line(), "text 4");
  EXPECT_EQ(line(), "end session");
  int status = wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectRestored();
}

TEST_F(DisplayTtyDriver, HangupSignalIsReported) {
  ASSERT_EQ(line(), "ready 640 384");
  kill(pid_, SIGHUP);
  EXPECT_EQ(line(), "hangup");
  kill(pid_, SIGINT);
  EXPECT_EQ(line(), "end session");
  int status = wait();
  ASSERT_TRUE(WIFEXITED(status));
  expectRestored();
}

TEST_F(DisplayTtyDriver, StopRestoresTheTerminalAndContinueTakesItBack) {
  ASSERT_EQ(line(), "ready 640 384");
  kill(pid_, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status));
  termios stopped{};
  ASSERT_EQ(tcgetattr(slave_, &stopped), 0);
  EXPECT_EQ(stopped.c_lflag, before_.c_lflag);
  EXPECT_EQ(stopped.c_iflag, before_.c_iflag);

  kill(pid_, SIGCONT);
  // Typed while the child may still be taking the terminal back: the line
  // discipline hands it over once raw mode is on again.
  type("b");
  EXPECT_EQ(line(), "key 66 0 98");
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ISIG), 0u);
  kill(pid_, SIGTERM);
  EXPECT_EQ(line(), "end session");
  status = wait();
  ASSERT_TRUE(WIFEXITED(status));
  expectRestored();
}

TEST_F(DisplayTtyDriver, CrashRestoresTheTerminalAndStillDies) {
  ASSERT_EQ(line(), "ready 640 384");
  type("\x0b");  // Ctrl+K: the child aborts
  EXPECT_EQ(line(), "crash");
  int status = wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  expectRestored();
}

}  // namespace
}  // namespace display
