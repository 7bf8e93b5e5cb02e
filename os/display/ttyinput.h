// Terminal input to InputEvents: bytes in, events out, no terminal needed.
// Understands UTF-8, control characters, xterm/VT key sequences with
// modifiers, SGR mouse reports, Esc before a key (marked: maybe Alt), and bracketed paste
// (what the terminal pastes comes as one Text event, never as keys).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "display/display.h"

namespace display {

class TtyInputDecoder {
 public:
  // A monotonic clock in milliseconds; the caller tells the time, so the
  // decoder itself never reads a clock.
  using Ms = std::int64_t;
  // A paste ends at its end marker, when the terminal has sent nothing for
  // this long (a marker lost on the way, or never sent), or at kMaxPaste bytes.
  static constexpr Ms kPasteQuietMs = 500;
  static constexpr std::size_t kMaxPaste = std::size_t(4) << 20;

  // Bytes read at time now.
  void feed(std::string_view bytes, Ms now);
  bool next(InputEvent& ev);
  // Bytes that may start a longer sequence wait for more: a lone Esc cannot
  // be told from the start of an escape sequence until a short time passes.
  // Not inside a paste, whose end only the marker, silence or its size tells.
  bool pending() const { return !pasting_ && !buf_.empty(); }
  bool inPaste() const { return pasting_; }
  // When the paste in progress ends if nothing more comes (none: no paste).
  std::optional<Ms> pasteDeadline() const;
  // The time is now: a paste whose terminal went quiet ends.
  void timePassed(Ms now);
  // That short time has passed: what waits is taken as typed (Esc, or U+FFFD
  // for a cut-off UTF-8 character). A paste goes on.
  void flush();
  // Nothing more will be waited for (a close request, the terminal gone): a
  // paste in progress ends and what waits is taken as typed.
  void finish();
  // Pixel at the centre of a 0-based cell.
  static int cellCentreX(int col);
  static int cellCentreY(int row);

 private:
  void decode(bool final);
  // Takes pasted bytes from buf_ at pos; returns the new position.
  std::size_t takePaste(std::size_t pos);
  // What was received of the paste becomes its event; a held-back start of
  // the end marker is dropped.
  void endPaste();
  std::string buf_;
  bool pasting_ = false;
  Ms lastRead_ = 0;
  std::string paste_;
  std::deque<InputEvent> out_;
};

}  // namespace display
