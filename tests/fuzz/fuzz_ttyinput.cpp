// The terminal input decoder: any bytes, in any pieces, give events whose
// numbers stay in range.
#include <cstdint>
#include <string_view>

#include "display/ttyinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte cuts the rest into pieces, as reads from a terminal come.
  std::size_t piece = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  display::TtyInputDecoder decoder;
  display::InputEvent ev;
  auto drain = [&] {
    while (decoder.next(ev)) {
      if (ev.x < -32768 || ev.x > 32767 || ev.y < -32768 || ev.y > 32767) __builtin_trap();
      if (ev.ch > 0x10FFFF || (ev.ch >= 0xD800 && ev.ch <= 0xDFFF)) __builtin_trap();
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece));
    drain();
  }
  decoder.flush();
  drain();
  // After a pause nothing waits, except the start of a paste's end marker.
  if (decoder.pending() && !decoder.inPaste()) __builtin_trap();
  return 0;
}
