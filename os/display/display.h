// The display driver boundary. A driver knows nothing of windows: it draws
// rectangles and text runs into its screen, measures text, and turns host
// input into InputEvents. Coordinates are device pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

// 0x00BBGGRR, as the platform's COLORREF.
using Color = std::uint32_t;

// The code point at text[i] of a run of count units; a surrogate pair is
// taken whole, i then standing at its second half.
inline char32_t codePointAt(const char16_t* text, int count, int& i) {
  char32_t c = text[i];
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    ++i;
  }
  return c;
}

struct FontSpec {
  int height = 16;       // in pixels (positive)
  bool cellHeight = false;  // true: height is ascent + descent, else the character height
  int weight = 400;
  bool italic = false;
  bool underline = false;
  std::u16string face;   // empty: the driver's default face
};

struct FontMetrics {
  int height = 16;
  int ascent = 13;
  int descent = 3;
  int aveCharWidth = 8;
  int maxCharWidth = 16;
};

enum class EventKind {
  KeyDown,    // vk, mods; ch set when the key also types a character
  KeyUp,      // vk (only from drivers that see releases)
  Char,       // ch: a typed character with no key code of its own
  Text,       // text: a run of characters arriving as one (a paste); typed into the focus, no key fires
  MouseDown,  // x, y, button
  MouseUp,
  MouseMove,
  Wheel,      // x, y, wheel (+1 up, -1 down)
  Resize,     // the screen changed size
  Close,      // the host asks the top-level window to close (window manager, a script)
  EndSession, // the host ends the program (SIGTERM, SIGINT): at once, no question
  Hangup,     // the host display is gone (terminal closed)
  Wait,       // ms: a scripted pause; the loop lets that much platform time pass
};

enum Mods : unsigned { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

struct InputEvent {
  EventKind kind = EventKind::KeyDown;
  int vk = 0;
  char32_t ch = 0;
  unsigned mods = 0;
  int x = 0, y = 0;
  int button = 0;  // 0 left, 1 right, 2 middle
  int wheel = 0;
  int ms = 0;
  std::u16string text;
  // An Esc read right before the key that follows it: a terminal sends Alt
  // with a key so, and a fast typist the two keys. The window system makes
  // the pair one Alt key where Alt and that key are bound, else both go on.
  bool escapesNext = false;
};

class Driver {
 public:
  virtual ~Driver() = default;

  virtual const char* name() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int dpi() const { return 96; }
  // True when each pixel shows (no character cells): the shell then draws
  // its chrome with lines and boxes rather than with characters.
  virtual bool drawsPixels() const { return false; }

  // Drawing, clipped to clip. present() shows what was drawn since the last call.
  virtual void fillRect(const Rect& r, Color c) = 0;
  virtual void drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text,
                        int count, Color fg) = 0;
  virtual void setCaret(bool visible, int x, int y, int height) = 0;
  // Sets a popup (dialog, message box, menu) apart from what lies below it: a
  // border line just outside r on a background of fill, and a shadow to the
  // right and below, only inside shadowClip (it never falls on the shell's
  // bars). Character cells draw the border with box characters.
  virtual void drawFrame(const Rect& r, Color line, Color fill, Color shadow, const Rect& shadowClip) {
    (void)fill;
    fillRect(Rect{r.left - 1, r.top - 1, r.right + 1, r.top}, line);
    fillRect(Rect{r.left - 1, r.bottom, r.right + 1, r.bottom + 1}, line);
    fillRect(Rect{r.left - 1, r.top, r.left, r.bottom}, line);
    fillRect(Rect{r.right, r.top, r.right + 1, r.bottom}, line);
    auto clipped = [&](Rect s) {
      s.left = std::max(s.left, shadowClip.left);
      s.top = std::max(s.top, shadowClip.top);
      s.right = std::min(s.right, shadowClip.right);
      s.bottom = std::min(s.bottom, shadowClip.bottom);
      if (!s.empty()) fillRect(s, shadow);
    };
    clipped(Rect{r.right + 1, r.top + 3, r.right + 4, r.bottom + 4});
    clipped(Rect{r.left + 3, r.bottom + 1, r.right + 1, r.bottom + 4});
  }
  virtual void present() = 0;

  // Measuring.
  virtual FontMetrics metrics(const FontSpec& font) = 0;
  virtual int charWidth(const FontSpec& font, char32_t ch) = 0;
  virtual std::vector<std::u16string> fontFamilies() = 0;

  // Input. inputFd() is a descriptor that becomes readable when input is
  // waiting (-1: none, the loop then only asks poll()). poll() drains one
  // event without blocking.
  virtual int inputFd() const { return -1; }
  virtual bool poll(InputEvent& ev) = 0;
  // True when the host keyboard reports every release as KeyUp and each
  // KeyDown carries in ch exactly what the key types (0: nothing); the loop
  // then neither releases keys itself nor derives characters from key codes.
  virtual bool hostKeyboard() const { return false; }

  // Dialog templates are laid out for proportional fonts; a display whose
  // text runs wider (character cells) widens the horizontal dialog unit.
  virtual int dialogUnitWidthPercent() const { return 100; }
  // Character cells: the height of a text row in pixels. Dialogs then put
  // the one-line controls of a template line on one whole row (0: no grid).
  virtual int rowGrid() const { return 0; }

  // Host services.
  virtual void setWaitCursor(bool on) { (void)on; }
  virtual void setClipboard(const std::u16string& text) { (void)text; }
  // The host clipboard's text; false when the driver has no host clipboard
  // to read (the platform's own copy then holds).
  virtual bool getClipboard(std::u16string& text) {
    (void)text;
    return false;
  }
  // The title of the device's foreground window, for the host's window list.
  virtual void setTitle(const std::u16string& title) { (void)title; }
  // Leave the host display as it was found (terminal modes). Safe to call twice.
  virtual void shutdown() {}

  // What the screen shows, read back by the tests: one string per text row,
  // and the caret's cell. Only the headless driver answers; others say false.
  virtual bool readScreenText(std::vector<std::u16string>& rows) const {
    (void)rows;
    return false;
  }
  virtual bool readCaretCell(int& col, int& row, bool& visible) const {
    (void)col, (void)row, (void)visible;
    return false;
  }
};

// The headless driver. With scriptFd >= 0 it reads scripted input, one
// command a line ("key ctrl+q", "type text", "tap x y", ...), and reports
// Hangup at the end of the script.
std::unique_ptr<Driver> makeNullDriver(int width, int height, int scriptFd = -1);
std::unique_ptr<Driver> makeTtyDriver();  // nullptr when no terminal can be used
// A window on the host's graphical session showing a width x height device
// screen at an integer zoom (0: chosen from the host's DPI). nullptr with a
// reason in error when no window can be opened. The driver and the graphics
// libraries it needs live in a module ("quillery-window.so", found where the
// program's other files are) loaded only here, so other displays never load them.
// endSession is called when the host display goes away (it does not return).
std::unique_ptr<Driver> makeWindowDriver(int width, int height, int zoom, std::string& error,
                                         void (*endSession)(int));

}  // namespace display
