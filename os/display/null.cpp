/*
 * Implements the headless driver: a CellScreen sized from the pixel dimensions, whose changes
 * present flushes to nowhere, and input from an in-memory queue fed by push and by a line-based
 * script read from a descriptor. parseScriptLine turns one line into InputEvents, using
 * parseKeySpec and keyName for keys and decodeUtf8 for text. poll hands out queued events first,
 * parses buffered lines only when the queue is empty, and reads more only when no whole line is
 * buffered; at end of file a Hangup follows the script's events. updateWake keeps an eventfd in an
 * epoll set readable while poll could deliver something.
 */
#include "display/null.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "winapi.h"

namespace display {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Splits off the next blank-separated word.
std::string_view word(std::string_view& s) {
  s = trim(s);
  std::size_t n = 0;
  while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// Accepts an optional '+', a 0x prefix for hexadecimal, else decimal; the whole string must be
// consumed and fit in int. "0xC1" gives 193, while "0x" and "12a" fail.
bool toInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  return ec == std::errc() && p == s.data() + s.size();
}

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would decode to 0, below the two-byte minimum), values past
    // U+10FFFF and surrogates. A bad sequence consumes only its first byte, so the following bytes
    // are decoded again on their own.
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    out.push_back(ok ? cp : 0xFFFD);
    i += ok ? len : 1;
  }
  return out;
}

struct NamedKey {
  const char* name;
  int vk;
  char32_t ch;
};
const NamedKey kNamedKeys[] = {
    {"enter", VK_RETURN, '\r'}, {"return", VK_RETURN, '\r'}, {"esc", VK_ESCAPE, 27},
    {"escape", VK_ESCAPE, 27},  {"tab", VK_TAB, '\t'},       {"space", VK_SPACE, ' '},
    {"backspace", VK_BACK, 8},  {"back", VK_BACK, 8},        {"bs", VK_BACK, 8},
    {"delete", VK_DELETE, 0},   {"del", VK_DELETE, 0},       {"insert", VK_INSERT, 0},
    {"ins", VK_INSERT, 0},      {"home", VK_HOME, 0},        {"end", VK_END, 0},
    {"pgup", VK_PRIOR, 0},      {"pageup", VK_PRIOR, 0},     {"prior", VK_PRIOR, 0},
    {"pgdn", VK_NEXT, 0},       {"pagedown", VK_NEXT, 0},    {"next", VK_NEXT, 0},
    {"left", VK_LEFT, 0},       {"right", VK_RIGHT, 0},      {"up", VK_UP, 0},
    {"down", VK_DOWN, 0},       {"lwin", VK_LWIN, 0},        {"win", VK_LWIN, 0},
    {"apps", VK_APPS, 0},       {"shift", VK_SHIFT, 0},      {"ctrl", VK_CONTROL, 0},
    {"control", VK_CONTROL, 0}, {"alt", VK_MENU, 0},         {"menu", VK_MENU, 0},
};

// Resolves one key without modifiers, case-insensitively, in this order: letter, digit, table
// name, F1 to F24, app1 to app6, then a raw code from 1 to 255. A single digit is always the digit
// key, so "7" never means key code 7.
bool keyName(std::string_view name, int& vk, char32_t& ch) {
  std::string n = lower(name);
  ch = 0;
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
    vk = 'A' + (n[0] - 'a');
    ch = char32_t(n[0]);
    return true;
  }
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') {
    vk = n[0];
    ch = char32_t(n[0]);
    return true;
  }
  for (const NamedKey& k : kNamedKeys)
    if (n == k.name) {
      vk = k.vk;
      ch = k.ch;
      return true;
    }
  int num = 0;
  if (n.size() >= 2 && n[0] == 'f' && toInt(std::string_view(n).substr(1), num) && num >= 1 && num <= 24) {
    vk = VK_F1 + num - 1;
    return true;
  }
  if (n.size() == 4 && n.compare(0, 3, "app") == 0 && n[3] >= '1' && n[3] <= '6') {
    vk = VK_APP1 + (n[3] - '1');
    return true;
  }
  if (n.size() >= 2 && toInt(n, num) && num > 0 && num < 256) {  // a raw key code: "0xC1", "193"
    vk = num;
    return true;
  }
  return false;
}

}  // namespace

// Peels modifier words off the front at each '+'; an unknown one fails the spec. A '+' that is the
// last character stops the peeling and stays in the key name. "ctrl+shift+a" yields ModCtrl |
// ModShift and key A.
bool parseKeySpec(std::string_view spec, int& vk, unsigned& mods, char32_t& ch) {
  mods = 0;
  std::string_view rest = spec;
  for (;;) {
    std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos || plus + 1 >= rest.size()) break;
    std::string m = lower(rest.substr(0, plus));
    if (m == "ctrl" || m == "control")
      mods |= ModCtrl;
    else if (m == "shift")
      mods |= ModShift;
    else if (m == "alt")
      mods |= ModAlt;
    else
      return false;
    rest.remove_prefix(plus + 1);
  }
  if (!keyName(rest, vk, ch)) return false;
  // A bare upper-case letter means Shift, so "A" types 'A'; "ctrl+A" gets no Shift because
  // modifiers were given.
  if (rest.size() == spec.size() && rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') mods |= ModShift;

  // What the key types, as a keyboard with the US layout would.
  if (mods & ModAlt) {
    ch = 0;
  } else if (vk >= 'A' && vk <= 'Z') {
    // Ctrl gives the control code, so ctrl+c types 3; Shift gives the upper-case letter.
    ch = (mods & ModCtrl) ? char32_t(vk - 'A' + 1) : char32_t((mods & ModShift) ? vk : vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    ch = (mods & ModCtrl) ? 0 : (mods & ModShift) ? char32_t(shifted[vk - '0']) : char32_t(vk);
  } else if (vk == VK_RETURN) {
    ch = (mods & ModCtrl) ? '\n' : '\r';
  } else if (vk == VK_TAB && (mods & ModCtrl)) {
    ch = 0;
  }
  // Any other key keeps keyName's character: esc types 27, shift+tab a tab, F keys nothing.
  return true;
}

// Appends the events of one line; on failure sets error, appends nothing and returns false. An
// empty line or a first word starting with '#' is accepted and yields nothing.
bool parseScriptLine(std::string_view line, std::vector<InputEvent>& out, std::string& error) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::string_view rest = line;
  std::string cmd = lower(word(rest));
  if (cmd.empty() || cmd[0] == '#') return true;

  // Positions and counts travel in 16-bit halves of a message parameter.
  auto ints = [&](int* v, int n) {
    for (int i = 0; i < n; ++i)
      if (!toInt(word(rest), v[i]) || v[i] < -32768 || v[i] > 32767) return false;
    return true;
  };
  auto done = [&]() { return trim(rest).empty(); };
  InputEvent ev;

  if (cmd == "key") {
    std::string_view spec = word(rest);
    int repeat = 1;
    std::string_view count = word(rest);
    // No count means one press. "key ctrl+s 3" gives three KeyDown/KeyUp pairs, six events.
    if (!count.empty() && (!toInt(count, repeat) || repeat < 1 || repeat > 10000)) {
      error = "bad repeat count";
      return false;
    }
    if (!done()) {
      error = "too many arguments";
      return false;
    }
    unsigned mods = 0;
    int vk = 0;
    char32_t ch = 0;
    // A one-character spec that is not a letter or digit comes here, so "key +" types '+' rather
    // than being read as a modifier.
    if (spec.size() == 1 && !((spec[0] >= 'a' && spec[0] <= 'z') || (spec[0] >= 'A' && spec[0] <= 'Z') ||
                              (spec[0] >= '0' && spec[0] <= '9'))) {
      // Punctuation has no key code of its own here: it types.
      if (static_cast<unsigned char>(spec[0]) < 0x21 || static_cast<unsigned char>(spec[0]) > 0x7E) {
        error = "unknown key";
        return false;
      }
      ev.kind = EventKind::Char;
      ev.ch = char32_t(spec[0]);
      for (int i = 0; i < repeat; ++i) out.push_back(ev);
      return true;
    }
    if (spec.empty() || !parseKeySpec(spec, vk, mods, ch)) {
      error = "unknown key '" + std::string(spec) + "'";
      return false;
    }
    for (int i = 0; i < repeat; ++i) {
      ev.kind = EventKind::KeyDown;
      ev.vk = vk;
      ev.mods = mods;
      ev.ch = ch;
      out.push_back(ev);
      ev.kind = EventKind::KeyUp;
      ev.ch = 0;
      out.push_back(ev);
    }
    return true;
  }
  if (cmd == "type" || cmd == "paste") {
    // The text is everything after one separating blank, kept as written.
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // cmd has the length of the word as written, whatever its case. Only one separating blank
    // goes: "type  x" types " x", and trailing blanks are kept.
    text.remove_prefix(cmd.size());
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (cmd == "paste") {
      // One Text event; "\n" stands for a line break.
      ev.kind = EventKind::Text;
      std::u16string t;
      for (char32_t c : decodeUtf8(text)) {
        if (c >= 0x10000) {
          t += char16_t(0xD800 + ((c - 0x10000) >> 10));
          t += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          t += char16_t(c);
        }
      }
      // "\n" in a script line stands for Enter.
      std::u16string typed;
      for (std::size_t i = 0; i < t.size(); ++i) {
        bool enter = t[i] == u'\\' && i + 1 < t.size() && t[i + 1] == u'n';
        typed += enter ? u'\r' : t[i];
        i += enter;
      }
      ev.text = std::move(typed);
      out.push_back(ev);
      return true;
    }
    // One Char event per code point; unlike paste, backslash-n stays two characters.
    ev.kind = EventKind::Char;
    for (char32_t c : decodeUtf8(text)) {
      ev.ch = c;
      out.push_back(ev);
    }
    return true;
  }
  if (cmd == "tap" || cmd == "rtap") {
    int v[2];
    if (!ints(v, 2) || !done()) {
      error = "expected: " + cmd + " X Y";
      return false;
    }
    ev.x = v[0];
    ev.y = v[1];
    ev.button = cmd == "rtap" ? 1 : 0;
    ev.kind = EventKind::MouseDown;
    out.push_back(ev);
    ev.kind = EventKind::MouseUp;
    out.push_back(ev);
    return true;
  }
  if (cmd == "down" || cmd == "up" || cmd == "move") {
    int v[2];
    if (!ints(v, 2)) {
      error = "expected: " + cmd + " X Y [left|right|middle]";
      return false;
    }
    std::string b = lower(word(rest));
    if (b.empty() || b == "left")
      ev.button = 0;
    else if (b == "right")
      ev.button = 1;
    else if (b == "middle")
      ev.button = 2;
    else {
      error = "unknown button '" + b + "'";
      return false;
    }
    if (!done()) {
      error = "too many arguments";
      return false;
    }
    ev.kind = cmd == "down" ? EventKind::MouseDown : cmd == "up" ? EventKind::MouseUp : EventKind::MouseMove;
    ev.x = v[0];
    ev.y = v[1];
    out.push_back(ev);
    return true;
  }
  if (cmd == "wheel") {
    int v[3];
    if (!ints(v, 3) || !done() || v[2] == 0) {
      error = "expected: wheel X Y N (N not 0)";
      return false;
    }
    ev.kind = EventKind::Wheel;
    ev.x = v[0];
    ev.y = v[1];
    ev.wheel = v[2];
    out.push_back(ev);
    return true;
  }
  if (cmd == "hold" || cmd == "release") {
    std::string_view name = word(rest);
    char32_t ch = 0;
    // Takes a bare key name with no modifiers; ch stays 0 whatever the key would type.
    if (name.empty() || !done() || !keyName(name, ev.vk, ch)) {
      error = "unknown key '" + std::string(name) + "'";
      return false;
    }
    ev.kind = cmd == "hold" ? EventKind::KeyDown : EventKind::KeyUp;
    out.push_back(ev);
    return true;
  }
  if (cmd == "resize") {
    int v[2];
    if (!ints(v, 2) || !done() || v[0] <= 0 || v[1] <= 0) {
      error = "expected: resize W H";
      return false;
    }
    ev.kind = EventKind::Resize;
    ev.x = v[0];
    ev.y = v[1];
    out.push_back(ev);
    return true;
  }
  if (cmd == "wait") {
    int ms = 0;
    if (!toInt(word(rest), ms) || !done() || ms < 0) {
      error = "expected: wait MS";
      return false;
    }
    ev.kind = EventKind::Wait;
    ev.ms = ms;
    out.push_back(ev);
    return true;
  }
  if (cmd == "close" || cmd == "hangup" || cmd == "term") {
    if (!done()) {
      error = "too many arguments";
      return false;
    }
    ev.kind = cmd == "close" ? EventKind::Close : cmd == "term" ? EventKind::EndSession : EventKind::Hangup;
    out.push_back(ev);
    return true;
  }
  error = "unknown command '" + cmd + "'";
  return false;
}

// The screen has width / 8 columns and height / 16 rows, rounded down: 640 x 480 gives 80 x 30.
// The eventfd is watched only when both descriptors were created.
NullDriver::NullDriver(int width, int height, int scriptFd)
    : width_(width), height_(height), screen_(width / kCellWidth, height / kCellHeight) {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ >= 0 && wakeFd_ >= 0) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &e);
  }
  if (scriptFd >= 0) {
    scriptFd_ = scriptFd;
    scriptEnded_ = false;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = scriptFd;
    // Regular files cannot be watched; they are always readable anyway.
    scriptPollable_ = epollFd_ >= 0 && epoll_ctl(epollFd_, EPOLL_CTL_ADD, scriptFd, &e) == 0;
  }
  updateWake();
}

NullDriver::~NullDriver() {
  if (epollFd_ >= 0) close(epollFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

// The discarding writer clears the dirty state; lastPresentCells_ gets how many cells changed
// since the previous present.
void NullDriver::present() {
  ++presents_;
  lastPresentCells_ = screen_.flush([](int, int, const Cell&) {});
}

std::vector<std::u16string> NullDriver::fontFamilies() { return {u"Courier New", u"Tahoma"}; }

void NullDriver::push(const InputEvent& ev) {
  queue_.push_back(ev);
  updateWake();
}

bool NullDriver::takeLine(std::string& line) {
  std::size_t nl = buffer_.find('\n');
  if (nl == std::string::npos) return false;
  line.assign(buffer_, 0, nl);
  buffer_.erase(0, nl + 1);
  return true;
}

// Runs once: the script descriptor leaves the epoll set, since at end of file it keeps reporting
// readable, and Hangup is queued behind every event already there.
void NullDriver::endScript() {
  if (scriptEnded_) return;
  scriptEnded_ = true;
  if (scriptPollable_) epoll_ctl(epollFd_, EPOLL_CTL_DEL, scriptFd_, nullptr);
  InputEvent ev;
  ev.kind = EventKind::Hangup;
  queue_.push_back(ev);
}

// Reads at most one 4096-byte chunk, and only when ::poll with timeout 0 reports data, so it never
// blocks; new data only grows buffer_.
void NullDriver::readScript() {
  pollfd p{scriptFd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  char buf[4096];
  ssize_t n = read(scriptFd_, buf, sizeof buf);
  if (n > 0) {
    buffer_.append(buf, std::size_t(n));
    return;
  }
  // End of file or any error but EAGAIN and EINTR ends the script: every buffered line is parsed
  // at once and endScript queues Hangup behind their events.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  buffer_ += '\n';  // a last line without its newline still counts
  std::string line;
  while (takeLine(line)) {
    ++lineNo_;
    std::vector<InputEvent> evs;
    std::string error;
    if (!parseScriptLine(line, evs, error))
      std::fprintf(stderr, "input script line %d: %s\n", lineNo_, error.c_str());
    queue_.insert(queue_.end(), evs.begin(), evs.end());
  }
  endScript();
}

bool NullDriver::poll(InputEvent& ev) {
  // Lines are turned into events only as they are asked for, so a script
  // runs in step with the program reacting to it.
  while (queue_.empty() && !scriptEnded_) {
    std::string line;
    if (takeLine(line)) {
      ++lineNo_;
      std::vector<InputEvent> evs;
      std::string error;
      if (!parseScriptLine(line, evs, error))
        std::fprintf(stderr, "input script line %d: %s\n", lineNo_, error.c_str());
      queue_.insert(queue_.end(), evs.begin(), evs.end());
      continue;
    }
    std::size_t before = buffer_.size();
    readScript();
    // Reading added nothing and the script goes on: poll returns false without waiting.
    if (!scriptEnded_ && buffer_.size() == before) break;  // nothing more yet
  }
  bool got = !queue_.empty();
  if (got) {
    ev = queue_.front();
    queue_.pop_front();
    // The size changes before the event is returned, so the program handling it finds the new
    // size, and the resized screen marks every cell for the next flush.
    if (ev.kind == EventKind::Resize && ev.x > 0 && ev.y > 0) {
      width_ = ev.x;
      height_ = ev.y;
      screen_.resize(width_ / kCellWidth, height_ / kCellHeight);
    }
  }
  updateWake();
  return got;
}

// The eventfd should be readable when an event is queued, a whole line is buffered, or an
// unwatchable script has not ended, since only reading can tell. Writing 1 makes the counter
// non-zero; reading resets it to zero. wakeSet_ limits this to changes, and a failed write or read
// is retried on the next call.
void NullDriver::updateWake() {
  if (wakeFd_ < 0) return;
  bool want = !queue_.empty() || buffer_.find('\n') != std::string::npos || (!scriptEnded_ && !scriptPollable_);
  if (want == wakeSet_) return;
  if (want) {
    std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) != sizeof one) return;
  } else {
    std::uint64_t v;
    if (read(wakeFd_, &v, sizeof v) != sizeof v) return;
  }
  wakeSet_ = want;
}

std::unique_ptr<Driver> makeNullDriver(int width, int height, int scriptFd) {
  return std::make_unique<NullDriver>(width, height, scriptFd);
}

}  // namespace display
