/*
 * Table-driven and timed tests of the terminal input decoder: bytes go in through feed together
 * with a time in milliseconds, and events come out one at a time from next until it returns false.
 * Each table case is decoded twice, once from a single read and once byte by byte, and both runs
 * must give the same events. The tests after the table drive the parts that depend on time or on
 * what comes next: a lone Esc held until flush, a bracketed paste that ends at its marker, after a
 * quiet spell or at its size bound, finish, and sequences cut off part way. describe renders event
 * lists as text so that a mismatch prints both lists field by field.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/ttyinput.h"
#include "winapi.h"

namespace display {
namespace {

using K = EventKind;

// Builds a key-down event; vk is the virtual key, and ch stays 0 for keys that carry no character,
// such as arrows and function keys.
InputEvent kd(int vk, unsigned mods = 0, char32_t ch = 0) {
  InputEvent e;
  e.kind = K::KeyDown;
  e.vk = vk;
  e.mods = mods;
  e.ch = ch;
  return e;
}
// An Esc read right before the key after it.
InputEvent escBefore() {
  InputEvent e = kd(VK_ESCAPE, 0, 27);
  e.escapesNext = true;
  return e;
}
// Builds a Char event, used for characters that map to no virtual key: punctuation, non-ASCII text
// and the U+FFFD replacement.
InputEvent chr(char32_t ch) {
  InputEvent e;
  e.kind = K::Char;
  e.ch = ch;
  return e;
}
// Builds a mouse event at the pixel centre of a cell, taking cells as 8 by 16 pixels: col 9, row 4
// gives x 76, y 72. The decoder must report the same point for the 1-based terminal coordinates
// 10;5.
InputEvent ms(K kind, int col, int row, int button = 0, unsigned mods = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = col * 8 + 4;
  e.y = row * 16 + 8;
  e.button = button;
  e.mods = mods;
  return e;
}
InputEvent pasted(const std::u16string& text) {
  InputEvent e;
  e.kind = K::Text;
  e.text = text;
  return e;
}
// A wheel event at a cell; n is +1 for a step up and -1 for a step down, as the wheel cases in the
// table show.
InputEvent wheel(int col, int row, int n) {
  InputEvent e = ms(K::Wheel, col, row);
  e.wheel = n;
  return e;
}

// Renders every field of each event on its own line, with pasted text as UTF-16 code units in hex.
// Comparing these strings instead of the structs lets a failing EXPECT_EQ print both lists in
// full.
std::string describe(const std::vector<InputEvent>& v) {
  std::string s;
  for (const InputEvent& e : v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "{kind=%d vk=0x%X ch=U+%04X mods=%u x=%d y=%d button=%d wheel=%d%s",
                  int(e.kind), e.vk, unsigned(e.ch), e.mods, e.x, e.y, e.button, e.wheel,
                  e.escapesNext ? " escapes-next" : "");
    s += buf;
    for (char16_t c : e.text) {
      std::snprintf(buf, sizeof buf, " %04X", unsigned(c));
      s += buf;
    }
    s += "}\n";
  }
  return s;
}

// Takes every event the decoder has ready by calling next until it reports none left; events that
// are still held back, such as a lone Esc, stay inside the decoder.
std::vector<InputEvent> drain(TtyInputDecoder& d) {
  std::vector<InputEvent> out;
  InputEvent e;
  while (d.next(e)) out.push_back(e);
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> events;
};

class DisplayTtyDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DisplayTtyDecode, AllAtOnce) {
  TtyInputDecoder d;
  // A time of 0 is enough here because none of these cases depends on the paste's quiet timer.
  d.feed(GetParam().bytes, 0);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(drain(d)), describe(GetParam().events));
}

TEST_P(DisplayTtyDecode, ByteByByte) {
  // A terminal may hand over a sequence in pieces; the result is the same.
  TtyInputDecoder d;
  std::vector<InputEvent> got;
  for (char c : GetParam().bytes) {
    d.feed(std::string(1, c), 0);
    for (const InputEvent& e : drain(d)) got.push_back(e);
  }
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(got), describe(GetParam().events));
}

// Letters become key-downs on the upper-case virtual key, and capitals add Shift. Control bytes
// become Ctrl plus a letter (0x11 is Ctrl+Q). In a CSI the modifier parameter is 1 plus a bit set:
// 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift. For SGR mouse reports, codes 0, 1 and 2 map to buttons 0,
// 2 and 1; +32 marks motion, +16 Ctrl, 64 and 65 the wheel, and coordinates are 1-based. The final
// lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    DisplaySequences, DisplayTtyDecode,
    ::testing::Values(
        DecodeCase{"letter", "a", {kd('A', 0, 'a')}},
        DecodeCase{"capital", "Q", {kd('Q', ModShift, 'Q')}},
        DecodeCase{"digit", "5", {kd('5', 0, '5')}},
        DecodeCase{"space", " ", {kd(VK_SPACE, 0, ' ')}},
        DecodeCase{"punctuation", ".", {chr('.')}},
        DecodeCase{"ctrl_q", "\x11", {kd('Q', ModCtrl, 17)}},
        DecodeCase{"ctrl_a", "\x01", {kd('A', ModCtrl, 1)}},
        DecodeCase{"ctrl_s_z_c", "\x13\x1a\x03",
                   {kd('S', ModCtrl, 19), kd('Z', ModCtrl, 26), kd('C', ModCtrl, 3)}},
        DecodeCase{"enter", "\r", {kd(VK_RETURN, 0, '\r')}},
        DecodeCase{"linefeed", "\n", {kd(VK_RETURN, 0, '\r')}},
        DecodeCase{"tab", "\t", {kd(VK_TAB, 0, '\t')}},
        DecodeCase{"backspace_del", "\x7f", {kd(VK_BACK, 0, 8)}},
        DecodeCase{"backspace_bs", "\x08", {kd(VK_BACK, 0, 8)}},
        DecodeCase{"left", "\x1b[D", {kd(VK_LEFT)}},
        DecodeCase{"up_app_mode", "\x1bOA", {kd(VK_UP)}},
        DecodeCase{"shift_left", "\x1b[1;2D", {kd(VK_LEFT, ModShift)}},
        DecodeCase{"ctrl_right", "\x1b[1;5C", {kd(VK_RIGHT, ModCtrl)}},
        DecodeCase{"alt_up", "\x1b[1;3A", {kd(VK_UP, ModAlt)}},
        DecodeCase{"ctrl_shift_end", "\x1b[1;6F", {kd(VK_END, ModCtrl | ModShift)}},
        DecodeCase{"home_end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {kd(VK_HOME), kd(VK_END), kd(VK_HOME), kd(VK_END)}},
        DecodeCase{"ins_del_pgup_pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                   {kd(VK_INSERT), kd(VK_DELETE), kd(VK_PRIOR), kd(VK_NEXT)}},
        DecodeCase{"ctrl_delete", "\x1b[3;5~", {kd(VK_DELETE, ModCtrl)}},
        DecodeCase{"shift_pgdn", "\x1b[6;2~", {kd(VK_NEXT, ModShift)}},
        DecodeCase{"f1_ss3", "\x1bOP", {kd(VK_F1)}},
        DecodeCase{"f3_ss3", "\x1bOR", {kd(VK_F3)}},
        DecodeCase{"f3_tilde", "\x1b[13~", {kd(VK_F3)}},
        DecodeCase{"shift_f3", "\x1b[1;2R", {kd(VK_F3, ModShift)}},
        DecodeCase{"f5", "\x1b[15~", {kd(VK_F1 + 4)}},
        DecodeCase{"f10", "\x1b[21~", {kd(VK_F10)}},
        DecodeCase{"f12", "\x1b[24~", {kd(VK_F12)}},
        DecodeCase{"f2_linux", "\x1b[[B", {kd(VK_F2)}},
        DecodeCase{"shift_tab", "\x1b[Z", {kd(VK_TAB, ModShift, '\t')}},
        // Esc and a key in one read: both keys, the Esc marked (the loop
        // decides whether they are Alt with the key).
        DecodeCase{"esc_then_f", "\x1b" "f", {escBefore(), kd('F', 0, 'f')}},
        DecodeCase{"esc_then_backspace", "\x1b\x7f", {escBefore(), kd(VK_BACK, 0, 8)}},
        DecodeCase{"esc_then_punctuation_and_utf8", "\x1b!\x1b\xc3\xa9", {escBefore(), chr('!'), escBefore(), chr(0xE9)}},
        DecodeCase{"two_escapes_then_key", "\x1b\x1b[A", {kd(VK_ESCAPE, 0, 27), kd(VK_UP)}},
        DecodeCase{"modify_other_keys", "\x1b[27;5;13~", {kd(VK_RETURN, ModCtrl, '\r')}},
        DecodeCase{"csi_u_ctrl_i", "\x1b[105;5u", {kd('I', ModCtrl, 9)}},
        DecodeCase{"utf8_e_acute", "\xc3\xa9", {chr(0xE9)}},
        DecodeCase{"utf8_cjk", "\xe6\x97\xa5", {chr(0x65E5)}},
        DecodeCase{"utf8_emoji", "\xf0\x9f\x98\x80", {chr(0x1F600)}},
        DecodeCase{"utf8_bad_lead", "\xff" "a", {chr(0xFFFD), kd('A', 0, 'a')}},
        DecodeCase{"utf8_bad_continuation", "\xc3(", {chr(0xFFFD), chr('(')}},
        DecodeCase{"utf8_overlong", "\xe0\x80\xaf", {chr(0xFFFD)}},
        DecodeCase{"mouse_left_down", "\x1b[<0;10;5M", {ms(K::MouseDown, 9, 4, 0)}},
        DecodeCase{"mouse_left_up", "\x1b[<0;10;5m", {ms(K::MouseUp, 9, 4, 0)}},
        DecodeCase{"mouse_right", "\x1b[<2;1;1M", {ms(K::MouseDown, 0, 0, 1)}},
        DecodeCase{"mouse_middle", "\x1b[<1;3;4M", {ms(K::MouseDown, 2, 3, 2)}},
        DecodeCase{"mouse_drag", "\x1b[<32;11;5M", {ms(K::MouseMove, 10, 4, 0)}},
        DecodeCase{"mouse_ctrl_click", "\x1b[<16;2;2M", {ms(K::MouseDown, 1, 1, 0, ModCtrl)}},
        DecodeCase{"wheel_up", "\x1b[<64;7;8M", {wheel(6, 7, 1)}},
        DecodeCase{"wheel_down", "\x1b[<65;7;8M", {wheel(6, 7, -1)}},
        DecodeCase{"wheel_horizontal_ignored", "\x1b[<66;7;8M", {}},
        DecodeCase{"mouse_big_coords", "\x1b[<0;300;120M", {ms(K::MouseDown, 299, 119, 0)}},
        DecodeCase{"focus_markers_ignored_paste_is_text", "\x1b[I\x1b[200~x\x1b[201~\x1b[O", {pasted(u"x")}},
        // A paste is text: keys and control bytes in it fire nothing, every
        // line break becomes one CR, UTF-8 is decoded.
        DecodeCase{"paste_lines_and_controls",
                   "a\x1b[200~one\r\ntwo\nthree\rfour\x11\x1b[A\t\xc3\xa9\x1b[201~b",
                   {kd('A', 0, 'a'), pasted(u"one\rtwo\rthree\rfour\t\u00e9"), kd('B', 0, 'b')}},
        DecodeCase{"paste_of_nothing", "\x1b[200~\x1b[201~", {}},
        DecodeCase{"unknown_csi_ignored", "\x1b[?1;2c" "b", {kd('B', 0, 'b')}},
        DecodeCase{"mixed", "hi\x1b[1;5Cé\r",
                   {kd('H', 0, 'h'), kd('I', 0, 'i'), kd(VK_RIGHT, ModCtrl), chr(0xE9), kd(VK_RETURN, 0, '\r')}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// An Esc alone may be the start of a sequence still to come, so it is held (pending) and only
// released as the Escape key when flush says the wait is over.
TEST(DisplayTtyDecoder, LoneEscWaitsUntilFlushed) {
  TtyInputDecoder d;
  d.feed("\x1b", 0);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(drain(d).empty());
  d.flush();
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(drain(d)), describe({kd(VK_ESCAPE, 0, 27)}));
}

// A sequence spread over three reads is kept pending until its final byte arrives, then gives one
// key instead of an Esc followed by text.
TEST(DisplayTtyDecoder, EscFollowedByMoreIsASequence) {
  TtyInputDecoder d;
  d.feed("\x1b", 0);
  d.feed("[1;", 0);
  EXPECT_TRUE(d.pending());
  d.feed("2D", 0);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(drain(d)), describe({kd(VK_LEFT, ModShift)}));
}

// A paste ends in one of three ways: its end marker, a quiet terminal, its size.
TEST(DisplayTtyDecoder, APasteEndsAtItsEndMarkerAcrossReadsAndPauses) {
  TtyInputDecoder d;
  d.feed("\x1b[200~hello \x1b", 0);
  d.flush();  // the Esc timer: inside a paste an Esc only may start the end marker
  // One millisecond short of the quiet limit, measured from the read at time 0, the paste is still
  // open and nothing has been given out.
  d.timePassed(TtyInputDecoder::kPasteQuietMs - 1);
  EXPECT_TRUE(drain(d).empty());
  EXPECT_TRUE(d.inPaste());
  // This read, at kPasteQuietMs - 1, restarts the quiet window, so the timePassed below lies
  // within the limit counted from it.
  d.feed("[20", TtyInputDecoder::kPasteQuietMs - 1);
  d.timePassed(2 * TtyInputDecoder::kPasteQuietMs - 2);  // quiet only since the last read
  EXPECT_TRUE(drain(d).empty());
  d.feed("1~x", 2 * TtyInputDecoder::kPasteQuietMs - 2);
  // The end marker, split over three reads as Esc, "[20" and "1~", still closes the paste; the x
  // after it is an ordinary key.
  EXPECT_EQ(describe(drain(d)), describe({pasted(u"hello "), kd('X', 0, 'x')}));
  EXPECT_FALSE(d.inPaste());
  EXPECT_FALSE(d.pending());
  // Outside a paste there is no deadline for the event loop to wait on.
  EXPECT_FALSE(d.pasteDeadline());
}

TEST(DisplayTtyDecoder, APasteWithoutEndMarkerEndsWhenTheTerminalGoesQuiet) {
  TtyInputDecoder d;
  // The read ends in the start of an end marker that never finishes; the deadline counts from this
  // read at time 100.
  d.feed("\x1b[200~abc\x1b[20", 100);
  ASSERT_TRUE(d.pasteDeadline());
  EXPECT_EQ(*d.pasteDeadline(), 100 + TtyInputDecoder::kPasteQuietMs);
  EXPECT_FALSE(d.pending());  // no Esc timer: the paste waits for its own end
  // At one millisecond before the deadline the paste is still held back.
  d.timePassed(100 + TtyInputDecoder::kPasteQuietMs - 1);
  EXPECT_TRUE(drain(d).empty());
  d.timePassed(100 + TtyInputDecoder::kPasteQuietMs);
  // What came is the paste; the start of a marker that never ended is dropped.
  EXPECT_EQ(describe(drain(d)), describe({pasted(u"abc")}));
  EXPECT_FALSE(d.inPaste());
  EXPECT_FALSE(d.pending());
  // Then keys are keys again, Ctrl+Q included, and an end marker coming late is nothing.
  d.feed("q\x11\x1b[201~z", 1000);
  EXPECT_EQ(describe(drain(d)), describe({kd('Q', 0, 'q'), kd('Q', ModCtrl, 0x11), kd('Z', 0, 'z')}));
}

// Each case pastes kMaxPaste - 1 letters and then its own bytes, and checks where the Text event
// stops and which keys follow it.
TEST(DisplayTtyDecoder, APasteEndsAtItsSizeBoundAndWhatFollowsIsKeys) {
  struct Case {
    const char* name;
    std::string after;  // bytes after kMaxPaste - 1 pasted letters
    std::size_t pastedChars;
    std::string keys;  // what follows, decoded alone
  };
  const std::size_t most = TtyInputDecoder::kMaxPaste;
  const std::vector<Case> cases = {
      // The bound falls inside a character: the paste ends before it.
      {"inside_a_character", "\xc3\xa9" "bq", most - 1, "\xc3\xa9" "bq"},
      {"after_a_letter", "xbq", most, "bq"},
      // A paste as long as the bound that ends with its marker ends there.
      {"marker_at_the_bound", "x\x1b[201~q", most, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TtyInputDecoder d;
    // After most - 1 letters, the next character reaches the bound, so each case's first character
    // decides where the paste ends.
    const std::string bytes = "\x1b[200~" + std::string(most - 1, 'a') + c.after;
    // The bytes go in as 4096-byte reads, so the bound is crossed part way through a read rather
    // than at its edge.
    for (std::size_t at = 0; at < bytes.size(); at += 4096) d.feed(bytes.substr(at, 4096), 0);
    std::vector<InputEvent> got = drain(d);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().kind, K::Text);
    EXPECT_EQ(got.front().text.size(), c.pastedChars);
    EXPECT_FALSE(d.inPaste());
    got.erase(got.begin());
    // The leftovers are compared with a fresh decoder fed them alone; they must decode exactly as
    // if no paste had come before them.
    TtyInputDecoder alone;
    alone.feed(c.keys, 0);
    EXPECT_EQ(describe(got), describe(drain(alone)));
  }
}

TEST(DisplayTtyDecoder, FinishingEndsAPasteInProgressAndTakesWhatWaits) {
  // A close request must not wait behind a paste: what came is the paste and
  // the answers typed after it are keys.
  TtyInputDecoder d;
  d.feed("\x1b[200~kept\x1b[2", 0);
  // The unfinished marker "\x1b[2" is dropped: the Text event holds only "kept".
  d.finish();
  EXPECT_EQ(describe(drain(d)), describe({pasted(u"kept")}));
  EXPECT_FALSE(d.inPaste());
  // Without flush, finish also releases the trailing Esc as the Escape key, so nothing is left
  // pending.
  d.feed("n\x1b", 0);
  d.finish();
  EXPECT_EQ(describe(drain(d)), describe({kd('N', 0, 'n'), kd(VK_ESCAPE, 0, 27)}));
  EXPECT_FALSE(d.pending());
}

// A CSI or SS3 introducer with nothing after it is given out as Escape followed by its second byte
// decoded as ordinary input: '[' as a Char, 'O' as Shift+O.
TEST(DisplayTtyDecoder, CutOffSequenceFlushesAsEscAndText) {
  TtyInputDecoder d;
  d.feed("\x1b[", 0);
  d.flush();
  EXPECT_EQ(describe(drain(d)), describe({kd(VK_ESCAPE, 0, 27), chr('[')}));
  d.feed("\x1bO", 0);
  d.flush();
  EXPECT_EQ(describe(drain(d)), describe({kd(VK_ESCAPE, 0, 27), kd('O', ModShift, 'O')}));
}

// Two of the three bytes of a UTF-8 character are held while pending; flush turns the incomplete
// character into U+FFFD.
TEST(DisplayTtyDecoder, CutOffUtf8FlushesAsReplacement) {
  TtyInputDecoder d;
  d.feed("\xe6\x97", 0);
  EXPECT_TRUE(d.pending());
  d.flush();
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(drain(d)), describe({chr(0xFFFD)}));
}

// A CSI that keeps receiving parameter digits must not keep the decoder pending: after 200 digits,
// a final x and a flush, nothing is left waiting.
TEST(DisplayTtyDecoder, GarbageSequenceDoesNotGrowForever) {
  TtyInputDecoder d;
  d.feed("\x1b[" + std::string(200, '1'), 0);
  d.feed("x", 0);
  d.flush();
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace display
