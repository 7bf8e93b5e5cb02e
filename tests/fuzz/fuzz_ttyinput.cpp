// The terminal input decoder: any bytes, in any pieces, at any pace, give
// events whose numbers stay in range; a paste without its end marker ends
// when the terminal goes quiet, and keys are read again after it.
#include <cstdint>
#include <string_view>

#include "display/ttyinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using Decoder = display::TtyInputDecoder;
  // The first byte cuts the rest into pieces, as reads from a terminal come,
  // and sets the pause between them (0 to 600 ms).
  std::size_t piece = data[0] % 16 + 1;
  Decoder::Ms pause = (data[0] >> 4) * 40;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Decoder decoder;
  display::InputEvent ev;
  auto drain = [&] {
    while (decoder.next(ev)) {
      if (ev.x < -32768 || ev.x > 32767 || ev.y < -32768 || ev.y > 32767) __builtin_trap();
      if (ev.ch > 0x10FFFF || (ev.ch >= 0xD800 && ev.ch <= 0xDFFF)) __builtin_trap();
      if (ev.kind == display::EventKind::Text && ev.text.size() > Decoder::kMaxPaste) __builtin_trap();
    }
  };
  Decoder::Ms now = 1000;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece), now);
    drain();
    now += pause;
    decoder.timePassed(now);
    drain();
  }
  decoder.flush();
  drain();
  // After a short pause nothing waits but a paste.
  if (decoder.pending()) __builtin_trap();
  // After a long one no paste is left either, and a key is a key again.
  decoder.timePassed(now + Decoder::kPasteQuietMs);
  drain();
  if (decoder.inPaste() || decoder.pending()) __builtin_trap();
  decoder.feed("q", now + Decoder::kPasteQuietMs);
  if (!decoder.next(ev) || ev.kind != display::EventKind::KeyDown || ev.ch != 'q' || decoder.next(ev))
    __builtin_trap();
  return 0;
}
