// Terminal input to InputEvents: bytes in, events out, no terminal needed.
// Understands UTF-8, control characters, xterm/VT key sequences with
// modifiers, SGR mouse reports, Esc before a key (marked: maybe Alt), and bracketed paste
// (what the terminal pastes comes as one Text event, never as keys).
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "display/display.h"

namespace display {

class TtyInputDecoder {
 public:
  void feed(std::string_view bytes);
  bool next(InputEvent& ev);
  // Bytes that may start a longer sequence wait for more: a lone Esc cannot
  // be told from the start of an escape sequence until a short time passes.
  bool pending() const { return !buf_.empty(); }
  // Inside a bracketed paste, where only the end marker ends it: bytes that
  // may start that marker wait for more however long the pause.
  bool inPaste() const { return pasting_; }
  // That time has passed: what waits is taken as typed (Esc, or U+FFFD for
  // a cut-off UTF-8 character).
  void flush();

  // Pixel at the centre of a 0-based cell.
  static int cellCentreX(int col);
  static int cellCentreY(int row);

 private:
  void decode(bool final);
  // Takes pasted bytes from buf_ at pos; returns the new position.
  std::size_t takePaste(std::size_t pos);
  std::string buf_;
  bool pasting_ = false;
  std::string paste_;
  std::deque<InputEvent> out_;
};

}  // namespace display
