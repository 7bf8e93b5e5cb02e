// The window driver: SDL2 for the window, input and clipboard, real fonts
// from windowfont. The device screen is kept as pixels at the host's
// resolution (device pixels times the zoom): layout stays in device pixels,
// while glyphs are rendered at the zoomed size, so text is sharp at any zoom.
// Each frame is compared with the one shown and only the changed rectangle
// goes to the host.
#include "display/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include "kernel/kernel.h"
#include "display/windowfont.h"

namespace display {
namespace window {

int chooseZoom(float hostDpi, int deviceW, int deviceH, int usableW, int usableH) {
  int zoom = hostDpi > 0 ? static_cast<int>(std::lround(2.0f * hostDpi / 96.0f)) : 2;
  zoom = std::clamp(zoom, 1, 8);
  while (zoom > 1 && usableW > 0 && usableH > 0 &&
         ((deviceW + kStripWidth) * zoom > usableW || deviceH * zoom > usableH)) {
    --zoom;
  }
  return zoom;
}

void deviceSizeFor(int hostW, int hostH, int zoom, int& deviceW, int& deviceH) {
  zoom = std::max(1, zoom);
  deviceW = std::clamp(hostW / zoom - kStripWidth, 64, 8192);
  deviceH = std::clamp(hostH / zoom, 64, 8192);
}

Rect damage(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, int stride, int rows) {
  Rect r{stride, rows, 0, 0};
  if (before.size() != after.size()) return Rect{0, 0, stride, rows};
  for (int y = 0; y < rows; ++y) {
    const std::uint32_t* a = before.data() + static_cast<std::size_t>(y) * stride;
    const std::uint32_t* b = after.data() + static_cast<std::size_t>(y) * stride;
    if (std::memcmp(a, b, sizeof(std::uint32_t) * static_cast<std::size_t>(stride)) == 0) continue;
    int l = 0;
    while (a[l] == b[l]) ++l;
    int rt = stride;
    while (a[rt - 1] == b[rt - 1]) --rt;
    r.left = std::min(r.left, l);
    r.right = std::max(r.right, rt);
    r.top = std::min(r.top, y);
    r.bottom = y + 1;
  }
  if (r.empty()) return Rect{};
  return r;
}

Rect buttonRect(int i, int deviceW, int deviceH) {
  const int size = 28, gap = 12;
  int total = kButtons * size + (kButtons - 1) * gap;
  int top = std::max(4, (deviceH - total) / 2);
  int left = deviceW + (kStripWidth - size) / 2;
  return Rect{left, top + i * (size + gap), left + size, top + i * (size + gap) + size};
}

int buttonAt(int x, int y, int deviceW, int deviceH) {
  for (int i = 0; i < kButtons; ++i) {
    Rect r = buttonRect(i, deviceW, deviceH);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

}  // namespace window

namespace {

using window::kButtons;
using window::kStripWidth;

// Virtual keys of the device (the values of its API).
enum : int {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21,
  kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
  kVkInsert = 0x2D, kVkDelete = 0x2E, kVkApps = 0x5D, kVkF1 = 0x70, kVkApp1 = 0xC1,
};

// The host keys that press the hardware buttons.
constexpr SDL_Keycode kButtonKeys[kButtons] = {SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8};

std::uint32_t rgb(Color c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

int vkOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + (k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_APPLICATION: return kVkApps;
    default: return 0;
  }
}

// What a key types by itself, without the host's text input.
char32_t ownChar(int vk, unsigned mods) {
  if ((mods & ModCtrl) && vk >= 'A' && vk <= 'Z') return static_cast<char32_t>(vk - 'A' + 1);
  if (mods & (ModCtrl | ModAlt)) return 0;
  switch (vk) {
    case kVkReturn: return U'\r';
    case kVkTab: return U'\t';
    case kVkBack: return 8;
    case kVkEscape: return 27;
    default: return 0;
  }
}

unsigned modsOf(Uint16 m) {
  unsigned r = 0;
  if (m & KMOD_SHIFT) r |= ModShift;
  if (m & KMOD_CTRL) r |= ModCtrl;
  if (m & KMOD_LALT) r |= ModAlt;  // the right Alt is often AltGr, which types
  return r;
}

std::u32string utf32(const char* s) {
  std::u16string u16 = os::fromUtf8(s);
  std::u32string out;
  for (std::size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// Signals become events through a pipe the loop waits on.
int signalPipe[2] = {-1, -1};
void onSignal(int sig) {
  int saved = errno;
  char code = sig == SIGHUP ? 'H' : 'C';
  if (signalPipe[1] >= 0) {
    ssize_t n = write(signalPipe[1], &code, 1);
    (void)n;
  }
  errno = saved;
}
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The X server went away: Xlib would exit from here and every later call
// into it would wait for ever, so the unsaved text is rescued at once.
bool hostLost = false;
void (*exitAtOnce)(int) = nullptr;  // the program's own emergency exit
int onHostLost(void*) {
  hostLost = true;
  if (exitAtOnce) exitAtOnce(0);
  ::_exit(0);
}

class WindowDriver : public Driver {
 public:
  WindowDriver() = default;
  ~WindowDriver() override { shutdown(); }
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  bool start(int width, int height, int zoom, std::string& error);

  const char* name() const override { return "window"; }
  int width() const override { return w_; }
  int height() const override { return h_; }
  bool drawsPixels() const override { return true; }

  void fillRect(const Rect& r, Color c) override;
  void drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                Color fg) override;
  void setCaret(bool visible, int x, int y, int height) override;
  void present() override;

  FontMetrics metrics(const FontSpec& font) override { return fonts_ ? fonts_->face(font).metrics() : FontMetrics{}; }
  int charWidth(const FontSpec& font, char32_t ch) override { return fonts_ ? fonts_->face(font).advance(ch) : 8; }
  std::vector<std::u16string> fontFamilies() override {
    return fonts_ ? fonts_->families() : std::vector<std::u16string>{};
  }

  int inputFd() const override { return epollFd_; }
  bool poll(InputEvent& ev) override;
  bool hostKeyboard() const override { return true; }

  void setWaitCursor(bool on) override;
  void setClipboard(const std::u16string& text) override;
  bool getClipboard(std::u16string& text) override;
  void setTitle(const std::u16string& title) override;
  void shutdown() override;

 private:
  int stride() const { return w_ + kStripWidth; }
  // The frame buffer's row length and row count, in host pixels.
  int hostStride() const { return stride() * zoom_; }
  int hostRows() const { return h_ * zoom_; }
  void fillHost(int l, int t, int r, int b, std::uint32_t p);
  void allocate(int w, int h);
  void drawStrip();
  void blit(const Rect& r);
  void pump();
  void translate(std::vector<SDL_Event>& evs);
  void push(const InputEvent& e) { queue_.push_back(e); }
  void pushKind(EventKind k) {
    InputEvent e;
    e.kind = k;
    push(e);
  }
  void button(int i, bool down);
  void hostResized(int hostW, int hostH);
  void updateWake();
  void watchHostFd();

  SDL_Window* win_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  bool sdlUp_ = false;
  std::unique_ptr<window::FontSet> fonts_;
  int w_ = 0, h_ = 0, zoom_ = 1;
  int textRight_ = 0;  // 0: text is clipped to the device screen
  std::vector<std::uint32_t> fb_, shown_;
  bool caretOn_ = false;
  int caretX_ = 0, caretY_ = 0, caretH_ = 0;
  bool stripDirty_ = true;
  bool fullDamage_ = true;
  bool pressed_[kButtons] = {};
  int mouseButton_ = -1;  // hardware button held with the mouse
  int mouseDown_ = 0;     // device mouse buttons held
  std::deque<InputEvent> queue_;
  int epollFd_ = -1, wakeFd_ = -1, tickFd_ = -1;
  bool wakeSet_ = false;
  std::u16string title_;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* wait_ = nullptr;
  struct sigaction oldActions_[3] = {};
  bool signalsSet_ = false;
};

bool WindowDriver::start(int width, int height, int zoom, std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The frame goes to the host as changed rectangles of pixels (X shared
  // memory images): no GL renderer in between.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The host's graphical session, not a stand-in SDL would fall back to
  // (unless SDL_VIDEODRIVER asks for one).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  if (!asked || !*asked) {
    std::string order = wayland && *wayland ? "wayland,x11" : "x11";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, order.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window on the graphical session (DISPLAY=") + (x11 ? x11 : "") +
            ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + "): " + SDL_GetError();
    return false;
  }
  sdlUp_ = true;
  fonts_ = std::make_unique<window::FontSet>();
  if (!fonts_->init(error)) return false;
  if (zoom <= 0) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0) vdpi = 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    zoom = window::chooseZoom(vdpi, width, height, usable.w, usable.h);
  }
  zoom_ = zoom;
  allocate(width, height);
  win_ = SDL_CreateWindow("Quillery", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, stride() * zoom_, h_ * zoom_,
                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(win_, (64 + kStripWidth) * zoom_, 64 * zoom_);
  surface_ = SDL_GetWindowSurface(win_);
  if (!surface_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  SDL_StartTextInput();

  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;
  for (int fd : {wakeFd_, signalPipe[0]}) {
    if (fd < 0) continue;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
  }
  watchHostFd();
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &oldActions_[i]);
  signalsSet_ = true;
  return true;
}

// The loop sleeps on the host connection's descriptor; without one a
// ticking timer wakes it to look.
void WindowDriver::watchHostFd() {
  int fd = -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(win_, &info)) {
    if (info.subsystem == SDL_SYSWM_X11) {
      using ConnFn = int (*)(void*);
      if (auto f = reinterpret_cast<ConnFn>(dlsym(RTLD_DEFAULT, "XConnectionNumber"))) fd = f(info.info.x11.display);
      using Handler = int (*)(void*);
      using SetFn = Handler (*)(Handler);
      if (auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"))) set(onHostLost);
    }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      using FdFn = int (*)(void*);
      if (auto f = reinterpret_cast<FdFn>(dlsym(RTLD_DEFAULT, "wl_display_get_fd"))) fd = f(info.info.wl.display);
    }
#endif
  }
  if (fd < 0) {
    tickFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec its{};
    its.it_interval.tv_nsec = 15'000'000;
    its.it_value.tv_nsec = 15'000'000;
    timerfd_settime(tickFd_, 0, &its, nullptr);
    fd = tickFd_;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

void WindowDriver::allocate(int w, int h) {
  w_ = w;
  h_ = h;
  fb_.assign(static_cast<std::size_t>(hostStride()) * static_cast<std::size_t>(hostRows()), 0);
  shown_.assign(fb_.size(), 0xFF000000u);  // never a real pixel: all damaged
  stripDirty_ = true;
  fullDamage_ = true;
}

void WindowDriver::fillHost(int l, int t, int r, int b, std::uint32_t p) {
  l = std::max(0, l), t = std::max(0, t), r = std::min(hostStride(), r), b = std::min(hostRows(), b);
  if (l >= r || t >= b) return;
  for (int y = t; y < b; ++y) std::fill_n(fb_.data() + static_cast<std::size_t>(y) * hostStride() + l, r - l, p);
}

void WindowDriver::fillRect(const Rect& r, Color c) {
  int l = std::max(0, r.left), t = std::max(0, r.top), rt = std::min(w_, r.right), b = std::min(h_, r.bottom);
  if (l >= rt || t >= b) return;
  fillHost(l * zoom_, t * zoom_, rt * zoom_, b * zoom_, rgb(c));
}

void WindowDriver::drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                            Color fg) {
  int cl = std::max(0, clip.left), ct = std::max(0, clip.top);
  int cr = std::min(textRight_ ? textRight_ : w_, clip.right), cb = std::min(h_, clip.bottom);
  if (cl >= cr || ct >= cb) return;
  if (!fonts_) return;
  // Places come from the font at the device size, as the layout measured
  // them; the glyphs from the same font at the host's size.
  window::Face& face = fonts_->face(font);
  FontSpec big = font;
  big.height = font.height * zoom_;
  window::Face& glyphs = zoom_ > 1 ? fonts_->face(big) : face;
  const int z = zoom_;
  cl *= z, ct *= z, cr *= z, cb *= z;
  int baseline = (y + face.metrics().ascent) * z;
  int top = baseline - glyphs.metrics().ascent;
  std::uint32_t f = rgb(fg);
  int fr = (f >> 16) & 0xFF, fgc = (f >> 8) & 0xFF, fb = f & 0xFF;
  int pen = x;
  for (int i = 0; i < count && pen * z < cr; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    const window::Glyph& g = glyphs.glyph(c);
    int gx = pen * z + g.offsetX;
    pen += face.advance(c);
    if (g.alpha.empty() || gx + g.width <= cl || gx >= cr) continue;
    int y0 = std::max(ct, top), y1 = std::min(cb, top + g.height);
    int x0 = std::max(cl, gx), x1 = std::min(cr, gx + g.width);
    for (int py = y0; py < y1; ++py) {
      const std::uint8_t* a = g.alpha.data() + static_cast<std::size_t>(py - top) * g.width + (x0 - gx);
      std::uint32_t* d = fb_.data() + static_cast<std::size_t>(py) * hostStride() + x0;
      for (int px = x0; px < x1; ++px, ++a, ++d) {
        unsigned al = *a;
        if (!al) continue;
        if (al == 255) {
          *d = f;
          continue;
        }
        std::uint32_t bg = *d;
        int br = (bg >> 16) & 0xFF, bgc = (bg >> 8) & 0xFF, bb = bg & 0xFF;
        br += (fr - br) * static_cast<int>(al) / 255;
        bgc += (fgc - bgc) * static_cast<int>(al) / 255;
        bb += (fb - bb) * static_cast<int>(al) / 255;
        *d = (static_cast<std::uint32_t>(br) << 16) | (static_cast<std::uint32_t>(bgc) << 8) | static_cast<std::uint32_t>(bb);
      }
    }
  }
  if (font.underline) {
    // One device pixel thick, a device pixel below the baseline.
    int uy = baseline + z;
    int ux0 = std::max(cl, x * z), ux1 = std::min(cr, pen * z);
    if (uy >= ct && uy + z <= cb) fillHost(ux0, uy, ux1, uy + z, f);
  }
}

void WindowDriver::setCaret(bool visible, int x, int y, int height) {
  caretOn_ = visible;
  caretX_ = x;
  caretY_ = y;
  caretH_ = height;
  if (visible && win_) {
    // Input methods put their candidate windows next to the caret.
    SDL_Rect r{x * zoom_, y * zoom_, zoom_, height * zoom_};
    SDL_SetTextInputRect(&r);
  }
}

void WindowDriver::drawStrip() {
  fillHost(w_ * zoom_, 0, hostStride(), hostRows(), 0x303030u);
  FontSpec label;
  label.height = 12;
  label.weight = 700;
  for (int i = 0; i < kButtons; ++i) {
    Rect r = window::buttonRect(i, w_, h_);
    for (int y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y) {
      for (int x = r.left; x < r.right; ++x) {
        bool edge = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
        bool lit = pressed_[i] ? (y == r.bottom - 1 || x == r.right - 1) : (y == r.top || x == r.left);
        std::uint32_t p = pressed_[i] ? 0x5A5A5Au : 0x9A9A9Au;
        if (edge) p = lit ? 0xD8D8D8u : 0x141414u;
        fillHost(x * zoom_, y * zoom_, (x + 1) * zoom_, (y + 1) * zoom_, p);
      }
    }
    char16_t digit = static_cast<char16_t>(u'1' + i);
    window::Face& face = fonts_->face(label);
    int tw = face.advance(digit);
    int tx = r.left + (r.width() - tw) / 2 + (pressed_[i] ? 1 : 0);
    int ty = r.top + (r.height() - face.metrics().height) / 2 + (pressed_[i] ? 1 : 0);
    // The text drawer clips to the device screen: widen it for the strip.
    textRight_ = stride();
    drawText(tx, ty, Rect{r.left, r.top, r.right, r.bottom}, label, &digit, 1, 0x00FFFFFF);
    textRight_ = 0;
  }
  stripDirty_ = false;
}

// Copies rectangle r of the frame (host pixels) to the window.
void WindowDriver::blit(const Rect& r) {
  if (!surface_ || r.empty()) return;
  SDL_Surface* s = surface_;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  bool direct = s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000 && s->format->Gmask == 0xFF00 &&
                s->format->Bmask == 0xFF;
  int hostL = r.left, hostR = std::min(s->w, r.right);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(std::max(0, hostR - hostL)));
  for (int y = r.top; y < std::min(r.bottom, s->h); ++y) {
    const std::uint32_t* src = fb_.data() + static_cast<std::size_t>(y) * hostStride();
    auto* dst = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
    if (direct) {
      std::memcpy(reinterpret_cast<std::uint32_t*>(dst) + hostL, src + hostL, row.size() * 4);
      continue;
    }
    for (int hx = hostL; hx < hostR; ++hx) {
      std::uint32_t p = src[hx];
      row[static_cast<std::size_t>(hx - hostL)] =
          SDL_MapRGB(s->format, static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p));
    }
    for (std::size_t i = 0; i < row.size(); ++i)
      std::memcpy(dst + (hostL + static_cast<int>(i)) * s->format->BytesPerPixel, &row[i], s->format->BytesPerPixel);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void WindowDriver::present() {
  if (!win_) return;
  // The caret is shown inverted over the frame, and taken off again below:
  // the next frame may leave these pixels as they are.
  auto invertCaret = [this] {
    if (!caretOn_ || caretX_ < 0 || caretX_ >= w_) return;
    for (int y = std::max(0, caretY_ * zoom_); y < std::min(hostRows(), (caretY_ + caretH_) * zoom_); ++y)
      for (int x = caretX_ * zoom_; x < (caretX_ + 1) * zoom_; ++x) fb_[static_cast<std::size_t>(y) * hostStride() + x] ^= 0xFFFFFF;
  };
  invertCaret();
  if (stripDirty_) drawStrip();
  Rect d = fullDamage_ ? Rect{0, 0, hostStride(), hostRows()} : window::damage(shown_, fb_, hostStride(), hostRows());
  fullDamage_ = false;
  if (!d.empty()) {
    blit(d);
    for (int y = d.top; y < d.bottom; ++y) {
      std::size_t o = static_cast<std::size_t>(y) * hostStride();
      std::memcpy(shown_.data() + o + d.left, fb_.data() + o + d.left, sizeof(std::uint32_t) * static_cast<std::size_t>(d.width()));
    }
    SDL_Rect hr{d.left, d.top, d.width(), d.height()};
    SDL_UpdateWindowSurfaceRects(win_, &hr, 1);
  }
  invertCaret();
  updateWake();
}

// Calls into the host library may have read events off the connection:
// make the descriptor the loop waits on say so.
void WindowDriver::updateWake() {
  if (!win_) return;
  SDL_PumpEvents();
  bool pending = !queue_.empty() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (pending && !wakeSet_) {
    std::uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;
    wakeSet_ = true;
  } else if (!pending && wakeSet_) {
    std::uint64_t v;
    ssize_t n = read(wakeFd_, &v, sizeof v);
    (void)n;
    wakeSet_ = false;
  }
}

void WindowDriver::button(int i, bool down) {
  if (i < 0 || i >= kButtons || pressed_[i] == down) return;
  pressed_[i] = down;
  stripDirty_ = true;
  InputEvent e;
  e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
  e.vk = kVkApp1 + i;
  push(e);
  // The strip is not part of the device screen: show the change now.
  present();
}

void WindowDriver::hostResized(int hostW, int hostH) {
  surface_ = SDL_GetWindowSurface(win_);
  int dw, dh;
  window::deviceSizeFor(hostW, hostH, zoom_, dw, dh);
  if (dw != w_ || dh != h_) {
    allocate(dw, dh);
    pushKind(EventKind::Resize);
  } else {
    std::fill(shown_.begin(), shown_.end(), 0xFF000000u);
    fullDamage_ = true;
    stripDirty_ = true;
    present();
  }
}

void WindowDriver::translate(std::vector<SDL_Event>& evs) {
  InputEvent move;
  bool haveMove = false;
  auto flushMove = [&] {
    if (haveMove) push(move);
    haveMove = false;
  };
  for (std::size_t i = 0; i < evs.size(); ++i) {
    const SDL_Event& e = evs[i];
    switch (e.type) {
      case SDL_QUIT: flushMove(); pushKind(EventKind::Close); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: flushMove(); pushKind(EventKind::Close); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: flushMove(); hostResized(e.window.data1, e.window.data2); break;
          case SDL_WINDOWEVENT_EXPOSED:
            fullDamage_ = true;
            present();
            break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        flushMove();
        bool down = e.type == SDL_KEYDOWN;
        SDL_Keycode k = e.key.keysym.sym;
        unsigned mods = modsOf(e.key.keysym.mod);
        int hw = -1;
        for (int b = 0; b < kButtons; ++b) {
          if (kButtonKeys[b] == k) hw = b;
        }
        if (hw >= 0) {
          if (!e.key.repeat) button(hw, down);
          break;
        }
        int vk = vkOf(k);
        // The text this press types follows it at once; with Ctrl or Alt it types nothing.
        std::u32string text;
        if (down && i + 1 < evs.size() && evs[i + 1].type == SDL_TEXTINPUT) {
          text = utf32(evs[i + 1].text.text);
          ++i;
          if (mods & (ModCtrl | ModAlt)) text.clear();
        }
        if (!vk) {
          for (char32_t c : text) {
            InputEvent ce;
            ce.kind = EventKind::Char;
            ce.ch = c;
            ce.mods = mods;
            push(ce);
          }
          break;
        }
        InputEvent ke;
        ke.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
        ke.vk = vk;
        ke.mods = mods;
        if (down) ke.ch = text.empty() ? ownChar(vk, mods) : text[0];
        push(ke);
        for (std::size_t t = 1; t < text.size(); ++t) {
          InputEvent ce;
          ce.kind = EventKind::Char;
          ce.ch = text[t];
          push(ce);
        }
        break;
      }
      case SDL_TEXTINPUT:
        flushMove();
        for (char32_t c : utf32(e.text.text)) {
          InputEvent ce;
          ce.kind = EventKind::Char;
          ce.ch = c;
          push(ce);
        }
        break;
      case SDL_MOUSEMOTION: {
        int x = e.motion.x / zoom_, y = e.motion.y / zoom_;
        if (mouseButton_ >= 0 || (x >= w_ && !mouseDown_)) break;
        move = InputEvent{};
        move.kind = EventKind::MouseMove;
        move.x = x;
        move.y = y;
        move.mods = modsOf(static_cast<Uint16>(SDL_GetModState()));
        haveMove = true;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        flushMove();
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int x = e.button.x / zoom_, y = e.button.y / zoom_;
        int b = e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button == SDL_BUTTON_LEFT ? 0 : -1;
        if (b < 0) break;
        if (down && !mouseDown_ && x >= w_) {
          int hb = b == 0 ? window::buttonAt(x, y, w_, h_) : -1;
          if (hb >= 0) {
            mouseButton_ = hb;
            SDL_CaptureMouse(SDL_TRUE);
            button(hb, true);
          }
          break;
        }
        if (!down && mouseButton_ >= 0) {
          button(mouseButton_, false);
          mouseButton_ = -1;
          SDL_CaptureMouse(SDL_FALSE);
          break;
        }
        if (!down && !(mouseDown_ & (1 << b))) break;
        if (down) {
          mouseDown_ |= 1 << b;
        } else {
          mouseDown_ &= ~(1 << b);
        }
        // Drags that leave the window still reach the window that has the capture.
        SDL_CaptureMouse(mouseDown_ ? SDL_TRUE : SDL_FALSE);
        InputEvent me;
        me.kind = down ? EventKind::MouseDown : EventKind::MouseUp;
        me.x = x;
        me.y = y;
        me.button = b;
        me.mods = modsOf(static_cast<Uint16>(SDL_GetModState()));
        push(me);
        break;
      }
      case SDL_MOUSEWHEEL: {
        flushMove();
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (!y) break;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        InputEvent we;
        we.kind = EventKind::Wheel;
        we.x = mx / zoom_;
        we.y = my / zoom_;
        we.wheel = y > 0 ? 1 : -1;
        push(we);
        break;
      }
      default: break;
    }
  }
  flushMove();
}

void WindowDriver::pump() {
  if (signalPipe[0] >= 0) {
    char codes[32];
    ssize_t n;
    while ((n = read(signalPipe[0], codes, sizeof codes)) > 0) {
      for (ssize_t i = 0; i < n; ++i) pushKind(codes[i] == 'H' ? EventKind::Hangup : EventKind::EndSession);
    }
  }
  if (tickFd_ >= 0) {
    std::uint64_t v;
    ssize_t n = read(tickFd_, &v, sizeof v);
    (void)n;
  }
  std::vector<SDL_Event> evs;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) evs.push_back(e);
  translate(evs);
}

bool WindowDriver::poll(InputEvent& ev) {
  if (!win_) return false;
  if (queue_.empty()) pump();
  if (queue_.empty()) {
    updateWake();
    return false;
  }
  ev = queue_.front();
  queue_.pop_front();
  return true;
}

void WindowDriver::setWaitCursor(bool on) {
  if (!win_ || hostLost) return;
  SDL_SetCursor(on ? wait_ : arrow_);
  updateWake();
}

void WindowDriver::setClipboard(const std::u16string& text) {
  if (!win_) return;
  // Lines end with LF on the host.
  std::u16string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    lf += text[i];
  }
  std::string s = os::toUtf8(lf);
  SDL_SetClipboardText(s.c_str());
  updateWake();
}

bool WindowDriver::getClipboard(std::u16string& text) {
  if (!win_) return false;
  char* s = SDL_GetClipboardText();
  text.clear();
  if (s) {
    // The device's text ends lines with CR LF.
    std::u16string raw = os::fromUtf8(s);
    SDL_free(s);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == u'\n' && (i == 0 || raw[i - 1] != u'\r')) text += u'\r';
      text += raw[i];
    }
  }
  updateWake();
  return true;
}

void WindowDriver::setTitle(const std::u16string& title) {
  if (!win_ || title == title_) return;
  title_ = title;
  std::string s = os::toUtf8(title.empty() ? u"Quillery" : title);
  SDL_SetWindowTitle(win_, s.c_str());
  updateWake();
}

void WindowDriver::shutdown() {
  if (signalsSet_) {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &oldActions_[i], nullptr);
    signalsSet_ = false;
  }
  for (int* fd : {&signalPipe[0], &signalPipe[1], &epollFd_, &wakeFd_, &tickFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (hostLost) {  // nothing of the host's library may run any more
    win_ = nullptr;
    sdlUp_ = false;
    return;
  }
  if (arrow_) SDL_FreeCursor(arrow_);
  if (wait_) SDL_FreeCursor(wait_);
  arrow_ = wait_ = nullptr;
  if (win_) SDL_DestroyWindow(win_);
  win_ = nullptr;
  surface_ = nullptr;
  if (sdlUp_) {
    fonts_.reset();
    SDL_Quit();
    sdlUp_ = false;
  }
}

}  // namespace

std::unique_ptr<Driver> window::createDriver(int width, int height, int zoom, std::string& error,
                                             void (*emergencyExit)(int)) {
  exitAtOnce = emergencyExit;
  auto d = std::make_unique<WindowDriver>();
  if (!d->start(width, height, zoom, error)) {
    d->shutdown();
    return nullptr;
  }
  return d;
}

}  // namespace display

// The module's entry point, found by the program with dlsym.
extern "C" __attribute__((visibility("default"))) display::Driver* quilleryWindowDriver(
    int width, int height, int zoom, std::string* error, void (*emergencyExit)(int)) {
  return display::window::createDriver(width, height, zoom, *error, emergencyExit).release();
}
