/*
 * Tests the null display driver: how one script line becomes input events or an error, how scripts
 * are read from a pipe or a regular file, how pushed events are queued, and how drawing lands in a
 * cell screen that can be read back as text. The small builders below make the expected events,
 * and `describe` turns events into strings, so each comparison prints every field when it fails.
 * `readable` polls the driver's input descriptor the way an event loop would, to check when that
 * loop would wake.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/null.h"
#include "winapi.h"

namespace display {
namespace {

using K = EventKind;

// Builds a key event; every field not set here keeps its InputEvent default, which the expected
// values depend on.
InputEvent key(K kind, int vk, unsigned mods = 0, char32_t ch = 0) {
  InputEvent e;
  e.kind = kind;
  e.vk = vk;
  e.mods = mods;
  e.ch = ch;
  return e;
}
InputEvent chr(char32_t ch) {
  InputEvent e;
  e.kind = K::Char;
  e.ch = ch;
  return e;
}
InputEvent mouse(K kind, int x, int y, int button = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}
InputEvent other(K kind, int x = 0, int y = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}
InputEvent waitEv(int ms) {
  InputEvent e;
  e.kind = K::Wait;
  e.ms = ms;
  return e;
}
InputEvent wheelEv(int x, int y, int n) {
  InputEvent e = mouse(K::Wheel, x, y);
  e.wheel = n;
  return e;
}
// A key press: down with what it types, then up.
std::vector<InputEvent> press(int vk, unsigned mods = 0, char32_t ch = 0) {
  // Only the down event carries the typed character; the up event has `ch` 0.
  return {key(K::KeyDown, vk, mods, ch), key(K::KeyUp, vk, mods)};
}

// Prints every field `describe` compares, so two events match only when all of these agree;
// `snprintf` cuts the text at 160 bytes rather than overflow `buf`.
std::string describe(const InputEvent& e) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "{kind=%d vk=0x%X ch=U+%04X mods=%u x=%d y=%d button=%d wheel=%d ms=%d}",
                int(e.kind), e.vk, unsigned(e.ch), e.mods, e.x, e.y, e.button, e.wheel, e.ms);
  return buf;
}
std::string describe(const std::vector<InputEvent>& v) {
  std::string s;
  for (const InputEvent& e : v) s += describe(e) + "\n";
  return s;
}

struct ScriptCase {
  const char* line;
  std::vector<InputEvent> events;
};

class DisplayScriptLine : public ::testing::TestWithParam<ScriptCase> {};

// The parse must succeed, and the parser's error text is shown if it does not.
TEST_P(DisplayScriptLine, Parses) {
  std::vector<InputEvent> out;
  std::string error;
  ASSERT_TRUE(parseScriptLine(GetParam().line, out, error)) << error;
  EXPECT_EQ(describe(out), describe(GetParam().events)) << GetParam().line;
}

// Takes `a` by value so the expected lists can be joined inline without changing either input.
std::vector<InputEvent> cat(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Ctrl with a letter types its control code: Q is 81, less 64 gives 17, and Ctrl+A gives 1. Alt+f
// types nothing, and "key ." gives only a Char with no key press. Bad UTF-8 (0xff) becomes U+FFFD.
// Blank lines, comments, extra spaces and a trailing CR give the same result as a clean line.
INSTANTIATE_TEST_SUITE_P(
    DisplayCommands, DisplayScriptLine,
    ::testing::Values(
        ScriptCase{"key a", press('A', 0, 'a')}, ScriptCase{"key A", press('A', ModShift, 'A')},
        ScriptCase{"key shift+a", press('A', ModShift, 'A')}, ScriptCase{"key ctrl+q", press('Q', ModCtrl, 17)},
        ScriptCase{"key CTRL+A", press('A', ModCtrl, 1)}, ScriptCase{"key alt+f", press('F', ModAlt, 0)},
        ScriptCase{"key shift+left", press(VK_LEFT, ModShift)}, ScriptCase{"key f3", press(VK_F3)},
        ScriptCase{"key F10", press(VK_F10)}, ScriptCase{"key f12", press(VK_F12)},
        ScriptCase{"key enter", press(VK_RETURN, 0, '\r')}, ScriptCase{"key esc", press(VK_ESCAPE, 0, 27)},
        ScriptCase{"key tab", press(VK_TAB, 0, '\t')}, ScriptCase{"key shift+tab", press(VK_TAB, ModShift, '\t')},
        ScriptCase{"key backspace", press(VK_BACK, 0, 8)}, ScriptCase{"key delete", press(VK_DELETE)},
        ScriptCase{"key space", press(VK_SPACE, 0, ' ')}, ScriptCase{"key 7", press('7', 0, '7')},
        ScriptCase{"key shift+1", press('1', ModShift, '!')}, ScriptCase{"key pgdn", press(VK_NEXT)},
        ScriptCase{"key ctrl+shift+end", press(VK_END, ModCtrl | ModShift)},
        ScriptCase{"key app1", press(VK_APP1)}, ScriptCase{"key .", {chr('.')}},
        ScriptCase{"key down 2", cat(press(VK_DOWN), press(VK_DOWN))},
        ScriptCase{"type hi there", {chr('h'), chr('i'), chr(' '), chr('t'), chr('h'), chr('e'), chr('r'), chr('e')}},
        ScriptCase{"type  x ", {chr(' '), chr('x'), chr(' ')}},
        ScriptCase{"type \xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", {chr(0xE9), chr(0x65E5), chr(0x1F600)}},
        ScriptCase{"type a\xffz", {chr('a'), chr(0xFFFD), chr('z')}},
        ScriptCase{"type", {}},
        ScriptCase{"tap 10 20", {mouse(K::MouseDown, 10, 20), mouse(K::MouseUp, 10, 20)}},
        ScriptCase{"rtap 5 6", {mouse(K::MouseDown, 5, 6, 1), mouse(K::MouseUp, 5, 6, 1)}},
        ScriptCase{"down 1 2", {mouse(K::MouseDown, 1, 2)}}, ScriptCase{"up 1 2 right", {mouse(K::MouseUp, 1, 2, 1)}},
        ScriptCase{"move 30 40", {mouse(K::MouseMove, 30, 40)}},
        ScriptCase{"wheel 8 9 -1", {wheelEv(8, 9, -1)}},
        ScriptCase{"hold app1", {key(K::KeyDown, VK_APP1)}}, ScriptCase{"release app1", {key(K::KeyUp, VK_APP1)}},
        ScriptCase{"hold 0xC3", {key(K::KeyDown, VK_APP3)}},
        ScriptCase{"resize 320 240", {other(K::Resize, 320, 240)}}, ScriptCase{"close", {other(K::Close)}}, ScriptCase{"term", {other(K::EndSession)}},
        ScriptCase{"hangup", {other(K::Hangup)}}, ScriptCase{"wait 250", {waitEv(250)}},
        ScriptCase{"# a comment", {}}, ScriptCase{"   ", {}}, ScriptCase{"", {}},
        ScriptCase{"  key   enter  \r", press(VK_RETURN, 0, '\r')}));

class DisplayScriptError : public ::testing::TestWithParam<const char*> {};
// A rejected line must explain itself and must add no events at all, not even those parsed before
// the fault.
TEST_P(DisplayScriptError, IsRejected) {
  std::vector<InputEvent> out;
  std::string error;
  EXPECT_FALSE(parseScriptLine(GetParam(), out, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(out.empty());
}
// A zero wheel step and a zero size are errors, as are too few, too many or non-numeric arguments.
INSTANTIATE_TEST_SUITE_P(DisplayLines, DisplayScriptError,
                         ::testing::Values("jump 1 2", "key", "key nosuchkey", "key hyper+a", "key a b",
                                           "tap 1", "tap x y", "tap 1 2 3", "down 1 2 sideways", "wheel 1 2 0",
                                           "resize 0 10", "wait", "wait -5", "hold", "close now",
                                           // Positions travel in 16-bit halves of a parameter.
                                           "tap 2147483647 2147483647", "down -2147483648 5", "move 32768 0",
                                           "wheel 0 0 -40000", "resize 99999 99999"));

// Owns both ends of a pipe; an end is -1 when `pipe` failed or it was closed. `closeWrite` sets
// `w` to -1, so the destructor does not close it a second time.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) close(r);
    closeWrite();
  }
  // ASSERT in a void member ends only this call on failure, not the test.
  void write(const std::string& s) { ASSERT_EQ(::write(w, s.data(), s.size()), ssize_t(s.size())); }
  void closeWrite() {
    if (w >= 0) close(w);
    w = -1;
  }
};

// A zero timeout makes this a check that never blocks.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Collects events until the driver reports none left.
std::vector<InputEvent> drain(NullDriver& d) {
  std::vector<InputEvent> out;
  InputEvent e;
  while (d.poll(e)) out.push_back(e);
  return out;
}

TEST(DisplayNullDriver, ScriptFromAPipeWithPartialLinesThenHangup) {
  Pipe p;
  NullDriver d(240, 320, p.r);
  EXPECT_FALSE(readable(d.inputFd()));
  EXPECT_TRUE(drain(d).empty());

  p.write("key ctrl+q\nty");
  ASSERT_TRUE(readable(d.inputFd()));
  EXPECT_EQ(describe(drain(d)), describe(press('Q', ModCtrl, 17)));
  // "ty" waits in the driver's buffer until its newline arrives, so it yields no event yet.
  EXPECT_FALSE(readable(d.inputFd()));  // only half a line waits

  p.write("pe ab\nbogus line\ntap 1 2\n");
  ASSERT_TRUE(readable(d.inputFd()));
  testing::internal::CaptureStderr();
  auto evs = drain(d);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(describe(evs), describe({chr('a'), chr('b'), mouse(K::MouseDown, 1, 2), mouse(K::MouseUp, 1, 2)}));
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;
  EXPECT_NE(err.find("bogus"), std::string::npos) << err;

  p.write("close");  // no newline: the end of the file ends the line
  p.closeWrite();
  ASSERT_TRUE(readable(d.inputFd()));
  EXPECT_EQ(describe(drain(d)), describe({other(K::Close), other(K::Hangup)}));
  // After the end of the stream the driver gives up its descriptor and reports -1.
  EXPECT_EQ(d.inputFd(), -1);  // a closed pipe must not keep the loop spinning
  EXPECT_TRUE(drain(d).empty());
}

TEST(DisplayNullDriver, ScriptLinesBecomeEventsOneAtATime) {
  // The driver stays readable while lines wait in its buffer, even when the
  // pipe itself has been read dry, so a loop that stops draining early wakes again.
  Pipe p;
  NullDriver d(240, 320, p.r);
  p.write("type a\ntype b\n");
  InputEvent e;
  ASSERT_TRUE(d.poll(e));
  EXPECT_EQ(e.ch, U'a');
  // Readable again only because "type b" is still buffered in the driver.
  EXPECT_TRUE(readable(d.inputFd()));
  ASSERT_TRUE(d.poll(e));
  EXPECT_EQ(e.ch, U'b');
  EXPECT_FALSE(d.poll(e));
  EXPECT_FALSE(readable(d.inputFd()));
}

TEST(DisplayNullDriver, ScriptFromARegularFile) {
  char path[] = "/tmp/quillery-script-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The name is removed at once; the open descriptor keeps the file readable.
  unlink(path);
  std::string text = "key f3\n# comment\nresize 320 240\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  // Rewinds to the start so the driver reads the script just written.
  lseek(fd, 0, SEEK_SET);
  {
    NullDriver d(240, 320, fd);
    EXPECT_TRUE(readable(d.inputFd()));
    EXPECT_EQ(d.width(), 240);
    auto evs = drain(d);
    // A regular file ends with Hangup after its last line, as a pipe does.
    EXPECT_EQ(describe(evs), describe(cat(press(VK_F3), {other(K::Resize, 320, 240), other(K::Hangup)})));
    // The screen takes the new size when the event is delivered.
    EXPECT_EQ(d.width(), 320);
    EXPECT_EQ(d.height(), 240);
    // 320 pixels / 8 per column = 40 columns, 240 / 16 per row = 15 rows.
    EXPECT_EQ(d.screen().cols(), 40);
    EXPECT_EQ(d.screen().rows(), 15);
    EXPECT_FALSE(readable(d.inputFd()));
  }
  close(fd);
}

TEST(DisplayNullDriver, PushedEventsWithoutAScript) {
  NullDriver d(240, 320);
  // Without a script there is no descriptor, and events come only from `push`.
  EXPECT_EQ(d.inputFd(), -1);
  d.push(chr('x'));
  d.push(chr('y'));
  EXPECT_EQ(describe(drain(d)), describe({chr('x'), chr('y')}));
}

TEST(DisplayNullDriver, PushedEventsWakeAScriptedLoop) {
  Pipe p;
  NullDriver d(240, 320, p.r);
  EXPECT_FALSE(readable(d.inputFd()));
  d.push(chr('x'));
  // A pushed event makes the descriptor readable, so a loop waiting on the script wakes for it
  // too.
  EXPECT_TRUE(readable(d.inputFd()));
  EXPECT_EQ(describe(drain(d)), describe(std::vector<InputEvent>{chr('x')}));
  EXPECT_FALSE(readable(d.inputFd()));
}

TEST(DisplayNullDriver, DrawsIntoAReadableScreen) {
  NullDriver d(240, 320);
  EXPECT_STREQ(d.name(), "null");
  // 240 / 8 = 30 columns and 320 / 16 = 20 rows.
  EXPECT_EQ(d.screen().cols(), 30);
  EXPECT_EQ(d.screen().rows(), 20);
  FontSpec f;
  f.height = 30;
  f.weight = 700;
  FontMetrics m = d.metrics(f);
  // The metrics stay 16 by 8 whatever height (30) and weight the font asks for.
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.aveCharWidth, 8);
  EXPECT_EQ(d.charWidth(f, U'W'), 8);
  EXPECT_EQ(d.charWidth(f, U'\u65e5'), 16);
  EXPECT_FALSE(d.fontFamilies().empty());

  d.fillRect({0, 0, 240, 320}, 0xFFFFFF);
  std::u16string t = u"File  Edit";
  d.drawText(0, 304, {0, 0, 240, 320}, f, t.data(), int(t.size()), 0);
  d.setCaret(true, 16, 32, 16);
  d.present();
  auto rows = d.screenText();
  ASSERT_EQ(rows.size(), 20u);
  // y 304 / 16 = row 19, the last one.
  EXPECT_EQ(rows[19], u"File  Edit");
  EXPECT_EQ(rows[0], u"");
  auto c = d.caret();
  EXPECT_TRUE(c.visible);
  // Caret at x 16 and y 32 falls in column 2 and row 2.
  EXPECT_EQ(c.col, 2);
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(d.presentCount(), 1);

  d.drawText(0, 304, {0, 0, 240, 320}, f, t.data(), int(t.size()), 0);
  d.present();
  // Drawing the same text again changes no cell, so the second present writes none.
  EXPECT_EQ(d.lastPresentCells(), 0);

  d.setWaitCursor(true);
  EXPECT_TRUE(d.waitCursor());
  d.setClipboard(u"copied");
  EXPECT_EQ(d.clipboard(), u"copied");
}

TEST(DisplayNullDriver, FactoryMakesANullDriver) {
  auto d = makeNullDriver(160, 160);
  ASSERT_NE(d, nullptr);
  // The factory hands back the base type; the cast checks that the object made is a NullDriver.
  EXPECT_NE(dynamic_cast<NullDriver*>(d.get()), nullptr);
  EXPECT_EQ(d->width(), 160);
}

}  // namespace
}  // namespace display
