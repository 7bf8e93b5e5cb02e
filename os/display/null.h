// The headless driver: a cell screen nobody sees, read back by tests, and
// input that tests push or a script supplies.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "display/cellscreen.h"
#include "display/display.h"

namespace display {

class NullDriver : public Driver {
 public:
  NullDriver(int width, int height, int scriptFd = -1);
  ~NullDriver() override;
  NullDriver(const NullDriver&) = delete;
  NullDriver& operator=(const NullDriver&) = delete;

  const char* name() const override { return "null"; }
  int width() const override { return width_; }
  int height() const override { return height_; }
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
  void setCaret(bool visible, int x, int y, int height) override { screen_.setCaret(visible, x, y); }
  void present() override;

  FontMetrics metrics(const FontSpec&) override { return CellScreen::metrics(); }
  int charWidth(const FontSpec&, char32_t ch) override { return CellScreen::charWidth(ch); }
  std::vector<std::u16string> fontFamilies() override;

  // While a script runs: readable when script input waits (bytes or unread
  // lines). Without a script, or once it ended, -1: pushed events are
  // simply there for poll().
  int inputFd() const override { return scriptEnded_ ? -1 : epollFd_; }
  bool poll(InputEvent& ev) override;

  void setWaitCursor(bool on) override { waitCursor_ = on; }
  void setClipboard(const std::u16string& text) override { clipboard_ = text; }

  bool readScreenText(std::vector<std::u16string>& rows) const override {
    rows = screenText();
    return true;
  }
  bool readCaretCell(int& col, int& row, bool& visible) const override {
    col = screen_.caretCol();
    row = screen_.caretRow();
    visible = screen_.caretVisible();
    return true;
  }

  // ---- for tests ----
  void push(const InputEvent& ev);
  // One string per cell row, trailing blanks trimmed (see CellScreen::rowText).
  std::vector<std::u16string> screenText() const { return screen_.text(); }
  const CellScreen& screen() const { return screen_; }
  struct Caret {
    bool visible;
    int col, row;
  };
  Caret caret() const { return {screen_.caretVisible(), screen_.caretCol(), screen_.caretRow()}; }
  int presentCount() const { return presents_; }
  int lastPresentCells() const { return lastPresentCells_; }  // cells changed by the last present()
  bool waitCursor() const { return waitCursor_; }
  const std::u16string& clipboard() const { return clipboard_; }

 private:
  bool takeLine(std::string& line);
  void readScript();
  void endScript();
  void updateWake();

  int width_, height_;
  CellScreen screen_;
  std::deque<InputEvent> queue_;
  int scriptFd_ = -1;
  bool scriptPollable_ = false;  // false for regular files: always readable
  bool scriptEnded_ = true;
  int lineNo_ = 0;
  std::string buffer_;
  int epollFd_ = -1;
  int wakeFd_ = -1;  // eventfd, readable while input waits in memory
  bool wakeSet_ = false;
  int presents_ = 0;
  int lastPresentCells_ = 0;
  bool waitCursor_ = false;
  std::u16string clipboard_;
};

// The script language, one command a line ("#" starts a comment):
//   key SPEC [N]      KeyDown+KeyUp, N times; SPEC = [ctrl+][shift+][alt+]NAME
//   type TEXT         a Char event per code point of TEXT (UTF-8)
//   paste TEXT        one Text event (a paste); "\n" in TEXT is a line break
//   tap X Y / rtap X Y            a left / right click at pixel (X, Y)
//   down|up|move X Y [left|right|middle]
//   wheel X Y N       N > 0 up, N < 0 down
//   hold NAME / release NAME       KeyDown / KeyUp alone (hardware buttons)
//   resize W H / close / hangup / term / wait MS   (term: an ending signal)
// Appends the events of one line; on a line it cannot read returns false with
// a message in error and appends nothing.
bool parseScriptLine(std::string_view line, std::vector<InputEvent>& out, std::string& error);
// NAME or mods+NAME to a key code and modifiers; ch is what the key types (0: nothing).
bool parseKeySpec(std::string_view spec, int& vk, unsigned& mods, char32_t& ch);

}  // namespace display
