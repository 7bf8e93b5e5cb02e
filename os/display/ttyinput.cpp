#include "display/ttyinput.h"

#include <algorithm>
#include <vector>

#include "display/cellscreen.h"
#include "winapi.h"

namespace display {
namespace {

constexpr std::size_t kIncomplete = 0;
constexpr std::size_t kMaxSequence = 64;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

InputEvent keyDown(int vk, unsigned mods = 0, char32_t ch = 0) {
  InputEvent e;
  e.kind = EventKind::KeyDown;
  e.vk = vk;
  e.mods = mods;
  e.ch = ch;
  return e;
}

InputEvent charEvent(char32_t ch) {
  InputEvent e;
  e.kind = EventKind::Char;
  e.ch = ch;
  return e;
}

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
unsigned modsOf(int param) {
  if (param < 2) return 0;
  int m = param - 1;
  unsigned mods = 0;
  if (m & 1) mods |= ModShift;
  if (m & (2 | 8)) mods |= ModAlt;
  if (m & 4) mods |= ModCtrl;
  return mods;
}

// One byte below 0x80 as a key.
InputEvent asciiKey(unsigned char b) {
  switch (b) {
    case 0x0D:
    case 0x0A:  // pasted text and some terminals end lines with LF
      return keyDown(VK_RETURN, 0, '\r');
    case 0x09:
      return keyDown(VK_TAB, 0, '\t');
    case 0x08:
    case 0x7F:
      return keyDown(VK_BACK, 0, 8);
    case 0x1B:
      return keyDown(VK_ESCAPE, 0, 27);
    case 0x00:
      return keyDown(VK_SPACE, ModCtrl);
    case 0x20:
      return keyDown(VK_SPACE, 0, ' ');
    default:
      break;
  }
  if (b >= 1 && b <= 26) return keyDown('A' + b - 1, ModCtrl, b);
  if (b >= 'a' && b <= 'z') return keyDown(b - 'a' + 'A', 0, b);
  if (b >= 'A' && b <= 'Z') return keyDown(b, ModShift, b);
  if (b >= '0' && b <= '9') return keyDown(b, 0, b);
  if (b > 0x20 && b < 0x7F) return charEvent(b);
  InputEvent none;
  none.kind = EventKind::KeyDown;  // vk 0: dropped by the caller
  return none;
}

// Applies modifiers reported by a sequence to a plain key.
InputEvent withMods(InputEvent e, unsigned mods) {
  if (e.kind != EventKind::KeyDown || mods == 0) return e;
  e.mods |= mods;
  if (e.mods & (ModAlt)) e.ch = 0;
  if ((mods & ModCtrl) && e.vk >= 'A' && e.vk <= 'Z') e.ch = char32_t(e.vk - 'A' + 1);
  if ((mods & ModShift) && e.vk >= 'A' && e.vk <= 'Z' && !(e.mods & (ModCtrl | ModAlt))) e.ch = char32_t(e.vk);
  return e;
}

int functionKey(int n) { return VK_F1 + n - 1; }

// Key for "CSI n ~".
int tildeKey(int n) {
  switch (n) {
    case 1: case 7: return VK_HOME;
    case 2: return VK_INSERT;
    case 3: return VK_DELETE;
    case 4: case 8: return VK_END;
    case 5: return VK_PRIOR;
    case 6: return VK_NEXT;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: case 24: case 25: case 26: return functionKey(n - 12);
    case 28: case 29: return functionKey(n - 13);
    case 31: case 32: case 33: case 34: return functionKey(n - 14);
    default: return 0;
  }
}

// Key for the final letter of "CSI 1;m X" and "SS3 X".
int letterKey(char f) {
  switch (f) {
    case 'A': return VK_UP;
    case 'B': return VK_DOWN;
    case 'C': return VK_RIGHT;
    case 'D': return VK_LEFT;
    case 'H': return VK_HOME;
    case 'F': return VK_END;
    case 'P': return VK_F1;
    case 'Q': return VK_F1 + 1;
    case 'R': return VK_F1 + 2;
    case 'S': return VK_F1 + 3;
    default: return 0;
  }
}

std::vector<int> params(std::string_view s) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (v < 100000) v = v * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      out.push_back(any ? v : -1);
      v = 0;
      any = false;
    }
  }
  out.push_back(any ? v : -1);
  return out;
}

int param(const std::vector<int>& p, std::size_t i, int dflt) {
  return i < p.size() && p[i] >= 0 ? p[i] : dflt;
}

void mouse(const std::vector<int>& p, bool press, std::vector<InputEvent>& out) {
  if (p.size() < 3) return;
  int b = param(p, 0, 0);
  InputEvent e;
  // Positions travel in 16-bit halves of a message parameter: a report past
  // the last cell that fits is taken as that cell, never as a wrapped one.
  auto cell = [&](std::size_t i, int most) { return std::clamp(param(p, i, 1) - 1, 0, most); };
  e.x = TtyInputDecoder::cellCentreX(cell(1, 32767 / kCellWidth - 1));
  e.y = TtyInputDecoder::cellCentreY(cell(2, 32767 / kCellHeight - 1));
  if (b & 4) e.mods |= ModShift;
  if (b & 8) e.mods |= ModAlt;
  if (b & 16) e.mods |= ModCtrl;
  static const int kButton[] = {0, 2, 1, 0};  // SGR: left, middle, right; ours: left, right, middle
  e.button = kButton[b & 3];
  if (b & 64) {
    if (!press || (b & 3) > 1) return;  // no horizontal wheel
    e.kind = EventKind::Wheel;
    e.wheel = (b & 3) == 0 ? 1 : -1;
    e.button = 0;
  } else if (b & 32) {
    e.kind = EventKind::MouseMove;
  } else {
    e.kind = press && (b & 3) != 3 ? EventKind::MouseDown : EventKind::MouseUp;
  }
  out.push_back(e);
}

// "CSI params final", with the bytes after "ESC [" given.
void csi(std::string_view body, char final, std::vector<InputEvent>& out) {
  if (!body.empty() && body[0] == '<') {
    if (final == 'M' || final == 'm') mouse(params(body.substr(1)), final == 'M', out);
    return;
  }
  if (!body.empty() && (body[0] < '0' || body[0] > ';')) return;  // private sequences: not keys
  std::vector<int> p = params(body);
  unsigned mods = modsOf(param(p, 1, 1));
  if (final == '~') {
    int n = param(p, 0, 0);
    if (n == 27) {  // modifyOtherKeys: CSI 27 ; m ; code ~
      int code = param(p, 2, 0);
      if (code > 0 && code < 0x7F) {
        InputEvent e = withMods(asciiKey(static_cast<unsigned char>(code)), modsOf(param(p, 1, 1)));
        if (e.vk || e.kind == EventKind::Char) out.push_back(e);
      }
      return;
    }
    if (int vk = tildeKey(n)) out.push_back(keyDown(vk, mods));
    return;
  }
  if (final == 'u') {  // CSI code ; m u
    int code = param(p, 0, 0);
    if (code > 0 && code < 0x7F) {
      InputEvent e = withMods(asciiKey(static_cast<unsigned char>(code)), mods);
      if (e.vk || e.kind == EventKind::Char) out.push_back(e);
    }
    return;
  }
  if (final == 'Z') {
    out.push_back(keyDown(VK_TAB, ModShift | mods, '\t'));
    return;
  }
  if (int vk = letterKey(final)) out.push_back(keyDown(vk, mods));
}

// Keypad keys in application mode: "SS3 X".
void ss3(char f, unsigned mods, std::vector<InputEvent>& out) {
  if (int vk = letterKey(f)) {
    out.push_back(keyDown(vk, mods));
    return;
  }
  if (f == 'M') {
    out.push_back(keyDown(VK_RETURN, mods, '\r'));
    return;
  }
  static const char kPad[] = "*+,-./0123456789";  // 'j' .. 'y'
  if (f >= 'j' && f <= 'y') out.push_back(withMods(asciiKey(static_cast<unsigned char>(kPad[f - 'j'])), mods));
}

// Length of the UTF-8 character starting with b; 0 when b cannot start one.
int utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes one token at the start of s. Returns the bytes used, or kIncomplete
// when s ends inside the token and final is false.
std::size_t decodeOne(std::string_view s, bool final, std::vector<InputEvent>& out) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) {
    if (s.size() == 1) {
      if (!final) return kIncomplete;
      out.push_back(asciiKey(b));
      return 1;
    }
    char c1 = s[1];
    if (c1 == '[') {
      if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
        if (s.size() == 3) {
          if (!final) return kIncomplete;
        } else {
          if (s[3] >= 'A' && s[3] <= 'E') out.push_back(keyDown(functionKey(s[3] - 'A' + 1)));
          return 4;
        }
      } else {
        for (std::size_t i = 2; i < s.size() && i < kMaxSequence; ++i) {
          unsigned char c = static_cast<unsigned char>(s[i]);
          if (c >= 0x40 && c <= 0x7E) {
            csi(s.substr(2, i - 2), char(c), out);
            return i + 1;
          }
          if (c < 0x20 || c > 0x3F) {  // not a sequence after all: drop its start
            return i;
          }
        }
        if (s.size() < kMaxSequence && !final) return kIncomplete;
        if (s.size() >= kMaxSequence) return kMaxSequence;
      }
      // Cut off: the Esc key, then the rest as typed.
      out.push_back(asciiKey(0x1B));
      return 1;
    }
    if (c1 == 'O') {
      if (s.size() == 2) {
        if (!final) return kIncomplete;
        out.push_back(asciiKey(0x1B));
        return 1;
      }
      if (s[2] >= '1' && s[2] <= '9') {  // some terminals put the modifier here: ESC O 5 C
        if (s.size() == 3) {
          if (!final) return kIncomplete;
          out.push_back(asciiKey(0x1B));
          return 1;
        }
        ss3(s[3], modsOf(s[2] - '0'), out);
        return 4;
      }
      ss3(s[2], 0, out);
      return 3;
    }
    if (c1 == 0x1B) {  // Esc pressed twice, or Esc before a sequence
      out.push_back(asciiKey(0x1B));
      return 1;
    }
    // ESC then a key: Alt with that key, or the two keys typed fast. Both go
    // on, the Esc marked, for the window system to tell which.
    std::vector<InputEvent> inner;
    std::size_t n = decodeOne(s.substr(1), final, inner);
    if (n == kIncomplete) return kIncomplete;
    InputEvent esc = asciiKey(0x1B);
    esc.escapesNext = !inner.empty();
    out.push_back(esc);
    out.insert(out.end(), inner.begin(), inner.end());
    return n + 1;
  }
  if (b < 0x80) {
    InputEvent e = asciiKey(b);
    if (e.vk || e.kind == EventKind::Char) out.push_back(e);
    return 1;
  }
  int len = utf8Length(b);
  if (len == 0) {
    out.push_back(charEvent(0xFFFD));
    return 1;
  }
  char32_t cp = b & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) {
    if (std::size_t(i) >= s.size()) {
      if (!final) return kIncomplete;
      out.push_back(charEvent(0xFFFD));
      return std::size_t(i);
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      out.push_back(charEvent(0xFFFD));
      return std::size_t(i);
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
  out.push_back(charEvent(cp));
  return std::size_t(len);
}

}  // namespace

int TtyInputDecoder::cellCentreX(int col) { return col * kCellWidth + kCellWidth / 2; }
int TtyInputDecoder::cellCentreY(int row) { return row * kCellHeight + kCellHeight / 2; }

void TtyInputDecoder::feed(std::string_view bytes, Ms now) {
  lastRead_ = now;
  buf_.append(bytes);
  decode(false);
}

void TtyInputDecoder::flush() { decode(true); }

std::optional<TtyInputDecoder::Ms> TtyInputDecoder::pasteDeadline() const {
  if (!pasting_) return std::nullopt;
  return lastRead_ + kPasteQuietMs;
}

void TtyInputDecoder::timePassed(Ms now) {
  if (pasting_ && now - lastRead_ >= kPasteQuietMs) {
    endPaste();
    // All that can wait in a paste is the start of an end marker that never came.
    buf_.clear();
  }
}

void TtyInputDecoder::finish() {
  if (pasting_) {
    endPaste();
    buf_.clear();
  }
  decode(true);
}

bool TtyInputDecoder::next(InputEvent& ev) {
  if (out_.empty()) return false;
  ev = out_.front();
  out_.pop_front();
  return true;
}

// Pasted bytes as text: UTF-8 decoded as typed, every line break (CR LF, LF
// or CR) one CR, other control characters and escape sequences dropped.
InputEvent pasteEvent(const std::string& bytes) {
  std::string b;
  b.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
    b += bytes[i] == '\n' ? '\r' : bytes[i];
  }
  InputEvent e;
  e.kind = EventKind::Text;
  e.text.reserve(b.size());
  // Token by token: a paste may hold megabytes, never as many events at once.
  std::vector<InputEvent> keys;
  for (std::size_t pos = 0; pos < b.size();) {
    keys.clear();
    pos += decodeOne(std::string_view(b).substr(pos), true, keys);
    for (const InputEvent& k : keys) {
      char32_t c = k.ch;
      if (k.mods & (ModCtrl | ModAlt)) continue;
      if (c < 0x20 && c != '\r' && c != '\t') continue;
      if (c == 0x7F || c == 0) continue;
      if (c >= 0x10000) {
        c -= 0x10000;
        e.text += char16_t(0xD800 + (c >> 10));
        e.text += char16_t(0xDC00 + (c & 0x3FF));
      } else {
        e.text += char16_t(c);
      }
    }
  }
  return e;
}

void TtyInputDecoder::endPaste() {
  InputEvent e = pasteEvent(paste_);
  if (!e.text.empty()) out_.push_back(std::move(e));
  paste_.clear();
  pasting_ = false;
}

std::size_t TtyInputDecoder::takePaste(std::size_t pos) {
  std::string_view rest = std::string_view(buf_).substr(pos);
  std::size_t end = rest.find(kPasteEnd);
  std::size_t take = end;
  if (end == std::string_view::npos) {
    // Keep back what may be the start of the end marker.
    take = rest.size();
    for (std::size_t k = std::min(rest.size(), kPasteEnd.size() - 1); k > 0; --k) {
      if (rest.substr(rest.size() - k) == kPasteEnd.substr(0, k)) {
        take = rest.size() - k;
        break;
      }
    }
  }
  const std::size_t room = kMaxPaste - paste_.size();
  if (take > room || (take == room && end == std::string_view::npos)) {
    // The paste is as long as it may be: it ends here, before a character
    // rather than inside one, and what follows is read as keys.
    take = room;
    while (take > 0 && take < rest.size() && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80) --take;
    paste_.append(rest.substr(0, take));
    endPaste();
    return pos + take;
  }
  paste_.append(rest.substr(0, take));
  if (end != std::string_view::npos) {
    endPaste();
    take += kPasteEnd.size();
  }
  return pos + take;
}

void TtyInputDecoder::decode(bool final) {
  std::size_t pos = 0;
  std::vector<InputEvent> evs;
  while (pos < buf_.size()) {
    if (pasting_) {
      out_.insert(out_.end(), evs.begin(), evs.end());
      evs.clear();
      std::size_t next = takePaste(pos);
      if (next == pos && pasting_) break;  // waiting for the rest of the end marker
      pos = next;
      continue;
    }
    if (std::string_view(buf_).substr(pos).starts_with(kPasteStart)) {
      pasting_ = true;
      pos += kPasteStart.size();
      continue;
    }
    std::size_t n = decodeOne(std::string_view(buf_).substr(pos), final, evs);
    if (n == kIncomplete) break;
    pos += n;
  }
  buf_.erase(0, pos);
  out_.insert(out_.end(), evs.begin(), evs.end());
}

}  // namespace display
