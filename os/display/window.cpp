// The window driver: SDL2 for the window, input and clipboard, real fonts
// from windowfont. The device screen is kept as pixels at the host's
// resolution (device pixels times the zoom): layout stays in device pixels,
// while glyphs are rendered at the zoomed size, so text is sharp at any zoom.
// Each frame is compared with the one shown and only the changed rectangle
// goes to the host.
#include "display/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>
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
#include <cstdio>
#include <cstring>
#include <deque>

#include "kernel/kernel.h"
#include "display/windowfont.h"

namespace display {
namespace window {

int chooseZoom(float hostDpi, int deviceW, int deviceH, int usableW, int usableH) {
  int zoom = hostDpi > 0 ? static_cast<int>(std::lround(2.0f * hostDpi / 96.0f)) : 2;
  return fitZoom(std::clamp(zoom, 1, 8), deviceW, deviceH, usableW, usableH);
}

int fitZoom(int zoom, int deviceW, int deviceH, int usableW, int usableH) {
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

}  // namespace window

namespace {


// Virtual keys of the device (the values of its API).
enum : int {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21,
  kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
  kVkInsert = 0x2D, kVkDelete = 0x2E, kVkApps = 0x5D, kVkF1 = 0x70, kVkApp1 = 0xC1,
};

// The caret's blink, on and off: the device's default caret blink time.
constexpr long kCaretBlinkMs = 500;

// The host keys that press the hardware buttons.
constexpr SDL_Keycode kButtonKeys[kButtons] = {SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8};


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

// A failed X request (the window destroyed by another client, say) would
// end the process in Xlib's default handler, text and all. Here it is noted
// and the loop is woken; the handler may not call into Xlib itself.
struct XErrorSeen {
  unsigned long window = 0;  // ours
  bool windowGone = false;
  int code = 0, request = 0;  // the last error about anything else
  int wakeFd = -1;
} xErrors;
int onXError(Display*, XErrorEvent* e) {
  if (e->resourceid == xErrors.window && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    xErrors.windowGone = true;
  } else {
    xErrors.code = e->error_code;
    xErrors.request = e->request_code;
  }
  if (xErrors.wakeFd >= 0) {
    std::uint64_t one = 1;
    ssize_t n = write(xErrors.wakeFd, &one, sizeof one);
    (void)n;
  }
  return 0;
}

// A function of the Xlib that SDL loaded for itself.
void* xlibFunction(const char* name) {
  if (void* f = dlsym(RTLD_DEFAULT, name)) return f;
  static void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return lib ? dlsym(lib, name) : nullptr;
}

// Whether the Wayland compositor offers what a window needs. SDL's own start
// crashes on a compositor without a seat (a headless one), so this is asked
// first, on a connection of its own.
bool waylandUsable(std::string& why) {
  wl_display* d = wl_display_connect(nullptr);
  if (!d) {
    why = "no Wayland compositor answers";
    return false;
  }
  struct Seen {
    bool compositor = false, shm = false, shell = false, seat = false;
  } seen;
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, std::uint32_t, const char* name, std::uint32_t) {
        auto* s = static_cast<Seen*>(data);
        std::string n = name;
        if (n == "wl_compositor") s->compositor = true;
        if (n == "wl_shm") s->shm = true;
        if (n == "xdg_wm_base") s->shell = true;
        if (n == "wl_seat") s->seat = true;
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(d);
  bool answered = registry && wl_registry_add_listener(registry, &listener, &seen) == 0 && wl_display_roundtrip(d) >= 0;
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(d);
  if (!answered) {
    why = "the Wayland compositor did not answer";
  } else if (!seen.compositor || !seen.shm || !seen.shell) {
    why = "the Wayland compositor offers no desktop windows";
  } else if (!seen.seat) {
    why = "the Wayland compositor has no seat (keyboard or pointer)";
  }
  return why.empty();
}

class WindowDriver : public Driver {
 public:
  WindowDriver() = default;
  ~WindowDriver() override { shutdown(); }
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  bool start(int width, int height, int zoom, std::string& error);
  bool open(const std::string& videoDriver, int width, int height, int zoom, std::string& error);
  void closeWindow();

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
  int hostStride() const { return frame_.hostStride(); }
  int hostRows() const { return frame_.hostRows(); }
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
  bool makeTexture();
  void windowLost();

  SDL_Window* win_ = nullptr;
  // The frame goes to the host either through the window's surface (X11:
  // shared memory images) or through a texture of a renderer (Wayland, where
  // there is no window surface of its own, or an X11 without one).
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  bool xWindowGone_ = false;
  Display* xDisplay_ = nullptr;  // the X connection, once our error handler is set
  wl_display* wlDisplay_ = nullptr;  // the Wayland connection
  int hostFd_ = -1;
  int xErrorsShown_ = 0;
  bool sdlUp_ = false;
  std::unique_ptr<window::FontSet> fonts_;
  int w_ = 0, h_ = 0, zoom_ = 1;
  int textRight_ = 0;  // 0: text is clipped to the device screen
  PixelFrame frame_{PixelFrame::Order::Xrgb};
  std::vector<std::uint32_t> shown_;  // what the host window shows
  bool caretOn_ = false;
  bool caretLit_ = true;  // the blink's phase
  int blinkFd_ = -1;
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
  // On X11 the frame goes to the host as changed rectangles of pixels (X
  // shared memory images): no GL renderer in between.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The host's graphical session, not a stand-in SDL would fall back to:
  // Wayland when it is there and can be used, else X11 (SDL_VIDEODRIVER may
  // ask for others).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  std::vector<std::string> order;
  if (asked && *asked) {
    std::string list = asked;
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = std::min(list.find(',', at), list.size());
      if (end > at) order.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  } else {
    if (wayland && *wayland) order.push_back("wayland");
    if ((x11 && *x11) || order.empty()) order.push_back("x11");
  }
  std::string tried;
  bool opened = false;
  for (const std::string& name : order) {
    std::string why;
    if (name == "wayland" && !waylandUsable(why)) {
    } else if (open(name, width, height, zoom, why)) {
      opened = true;
      break;
    } else {
      closeWindow();
    }
    tried += (tried.empty() ? "" : "; ") + name + ": " + why;
  }
  if (!opened) {
    error = std::string("cannot open a window on the graphical session (DISPLAY=") + (x11 ? x11 : "") +
            ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + "): " + tried;
    return false;
  }
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  SDL_StartTextInput();

  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  blinkFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;
  for (int fd : {wakeFd_, signalPipe[0], blinkFd_}) {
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

// One of SDL's video drivers, a window on it and a way to draw in it.
bool WindowDriver::open(const std::string& videoDriver, int width, int height, int zoom, std::string& error) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, videoDriver.c_str(), SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  sdlUp_ = true;
  if (!fonts_) {
    fonts_ = std::make_unique<window::FontSet>();
    if (!fonts_->init(error)) {
      fonts_.reset();
      return false;
    }
  }
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
  if (zoom <= 0) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0) vdpi = 0;
    zoom = window::chooseZoom(vdpi, width, height, usable.w, usable.h);
  } else if (int fits = window::fitZoom(zoom, width, height, usable.w, usable.h); fits != zoom) {
    // A window larger than the screen would open partly off it.
    std::fprintf(stderr, "quillery: at --zoom %d the window would not fit the screen (%dx%d); using zoom %d\n", zoom,
                 usable.w, usable.h, fits);
    zoom = fits;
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
  if (videoDriver != "wayland") surface_ = SDL_GetWindowSurface(win_);
  if (!surface_) {
    renderer_ = SDL_CreateRenderer(win_, -1, 0);
    if (!renderer_ || !makeTexture()) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
  }
  return true;
}

// What open() made, for the next driver to try.
void WindowDriver::closeWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  textureW_ = textureH_ = 0;
  if (win_) SDL_DestroyWindow(win_);
  win_ = nullptr;
  surface_ = nullptr;
  // The errors of that (a window another program destroyed) come to our
  // handler now, not to Xlib's when SDL closes the connection.
  if (xDisplay_) {
    using SyncFn = int (*)(Display*, Bool);
    if (auto sync = reinterpret_cast<SyncFn>(xlibFunction("XSync"))) sync(xDisplay_, False);
    xDisplay_ = nullptr;
  }
  if (sdlUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  sdlUp_ = false;
}

// The texture holds the whole frame at the zoom.
bool WindowDriver::makeTexture() {
  if (!renderer_) return true;
  int tw = stride() * zoom_, th = h_ * zoom_;
  if (texture_ && tw == textureW_ && th == textureH_) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, tw, th);
  textureW_ = texture_ ? tw : 0;
  textureH_ = texture_ ? th : 0;
  return texture_ != nullptr;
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
      if (auto f = reinterpret_cast<ConnFn>(xlibFunction("XConnectionNumber"))) fd = f(info.info.x11.display);
      using Handler = int (*)(void*);
      using SetFn = Handler (*)(Handler);
      if (auto set = reinterpret_cast<SetFn>(xlibFunction("XSetIOErrorHandler"))) set(onHostLost);
      // After SDL's own handler, which would pass the error on to Xlib's.
      using ErrorFn = decltype(&XSetErrorHandler);
      xErrors.window = info.info.x11.window;
      xErrors.wakeFd = wakeFd_;
      if (auto set = reinterpret_cast<ErrorFn>(xlibFunction("XSetErrorHandler"))) {
        set(onXError);
        xDisplay_ = info.info.x11.display;
      }
      // A window destroyed by another client says so (DestroyNotify).
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      wlDisplay_ = info.info.wl.display;
      fd = wl_display_get_fd(wlDisplay_);
      hostFd_ = fd;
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
  frame_.allocate(w, h, zoom_);
  shown_.assign(frame_.pixels().size(), 0xFF000000u);  // never a real pixel: all damaged
  stripDirty_ = true;
  fullDamage_ = true;
  makeTexture();
}

void WindowDriver::fillRect(const Rect& r, Color c) { frame_.fill(r, c); }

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
  const Rect hostClip{cl * z, ct * z, cr * z, cb * z};
  int baseline = (y + face.metrics().ascent) * z;
  int top = baseline - glyphs.metrics().ascent;
  std::uint32_t f = frame_.pixel(fg);
  int pen = x;
  for (int i = 0; i < count && pen * z < hostClip.right; ++i) {
    char32_t c = codePointAt(text, count, i);
    const window::Glyph& g = glyphs.glyph(c);
    int gx = pen * z + g.offsetX;
    pen += face.advance(c);
    if (!g.alpha.empty()) frame_.blend(gx, top, g.alpha.data(), g.width, g.height, hostClip, f);
  }
  if (font.underline) {
    // One device pixel thick, a device pixel below the baseline.
    int uy = baseline + z;
    if (uy >= hostClip.top && uy + z <= hostClip.bottom)
      frame_.fillHost(std::max(hostClip.left, x * z), uy, std::min(hostClip.right, pen * z), uy + z, f);
  }
}

void WindowDriver::setCaret(bool visible, int x, int y, int height) {
  // A caret that appears or moves is lit at once, and blinks from there.
  if (visible != caretOn_ || x != caretX_ || y != caretY_ || height != caretH_) {
    caretLit_ = true;
    if (blinkFd_ >= 0) {
      itimerspec its{};
      if (visible) {
        its.it_value.tv_nsec = kCaretBlinkMs * 1'000'000L;
        its.it_interval = its.it_value;
      }
      timerfd_settime(blinkFd_, 0, &its, nullptr);
    }
  }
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
  frame_.drawButtonFaces(pressed_);
  FontSpec label;
  label.height = 12;
  label.weight = 700;
  for (int i = 0; i < kButtons; ++i) {
    Rect r = buttonRect(i, w_, h_);
    char16_t digit = static_cast<char16_t>(u'1' + i);
    window::Face& face = fonts_->face(label);
    int tx = r.left + (r.width() - face.advance(digit)) / 2 + (pressed_[i] ? 1 : 0);
    int ty = r.top + (r.height() - face.metrics().height) / 2 + (pressed_[i] ? 1 : 0);
    // The text drawer clips to the device screen: widen it for the strip.
    textRight_ = stride();
    drawText(tx, ty, r, label, &digit, 1, 0x00FFFFFF);
    textRight_ = 0;
  }
  stripDirty_ = false;
}

// Copies rectangle r of the frame (host pixels) to the window's surface or
// the texture.
void WindowDriver::blit(const Rect& r) {
  if (r.empty() || (!surface_ && !texture_)) return;
  SDL_Surface* s = surface_;
  int limitW = s ? s->w : textureW_, limitH = s ? s->h : textureH_;
  int hostL = std::max(0, r.left), hostR = std::min({limitW, r.right, hostStride()});
  int hostT = std::max(0, r.top), hostB = std::min({limitH, r.bottom, hostRows()});
  if (hostL >= hostR || hostT >= hostB) return;
  std::uint8_t* pixels = nullptr;  // host pixel (hostL, hostT)
  int pitch = 0, bytes = 4;
  bool direct = true;
  if (s) {
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    bytes = s->format->BytesPerPixel;
    direct = bytes == 4 && s->format->Rmask == 0xFF0000 && s->format->Gmask == 0xFF00 && s->format->Bmask == 0xFF;
    pitch = s->pitch;
    pixels = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(hostT) * pitch +
             static_cast<std::size_t>(hostL) * bytes;
  } else {
    SDL_Rect lr{hostL, hostT, hostR - hostL, hostB - hostT};
    void* p = nullptr;
    if (SDL_LockTexture(texture_, &lr, &p, &pitch) != 0) return;
    pixels = static_cast<std::uint8_t*>(p);
  }
  std::vector<std::uint32_t> row(static_cast<std::size_t>(hostR - hostL));
  for (int y = hostT; y < hostB; ++y) {
    const std::uint32_t* src = frame_.pixels().data() + static_cast<std::size_t>(y) * hostStride() + hostL;
    std::uint8_t* dst = pixels + static_cast<std::size_t>(y - hostT) * pitch;
    if (direct) {
      std::memcpy(dst, src, row.size() * 4);
      continue;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::uint32_t p = src[i];
      row[i] = SDL_MapRGB(s->format, static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p));
    }
    if (bytes == 4) {
      std::memcpy(dst, row.data(), row.size() * 4);
    } else {
      for (std::size_t i = 0; i < row.size(); ++i) std::memcpy(dst + i * bytes, &row[i], bytes);
    }
  }
  if (s) {
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  } else {
    SDL_UnlockTexture(texture_);
  }
}

void WindowDriver::present() {
  if (!win_ || xWindowGone_ || hostLost) return;
  // The caret is shown inverted over the frame, and taken off again below:
  // the next frame may leave these pixels as they are.
  auto invertCaret = [this] {
    if (caretOn_ && caretLit_) frame_.invertCaret(caretX_, caretY_, caretH_);
  };
  invertCaret();
  if (stripDirty_) drawStrip();
  Rect d = fullDamage_ ? Rect{0, 0, hostStride(), hostRows()} : damage(shown_, frame_.pixels(), hostStride(), hostRows());
  fullDamage_ = false;
  if (!d.empty()) {
    blit(d);
    for (int y = d.top; y < d.bottom; ++y) {
      std::size_t o = static_cast<std::size_t>(y) * hostStride();
      std::memcpy(shown_.data() + o + d.left, frame_.pixels().data() + o + d.left, sizeof(std::uint32_t) * static_cast<std::size_t>(d.width()));
    }
    if (surface_) {
      SDL_Rect hr{d.left, d.top, d.width(), d.height()};
      SDL_UpdateWindowSurfaceRects(win_, &hr, 1);
    } else if (texture_) {
      // The renderer's buffer may hold an older frame: all of it is drawn.
      int ww = 1, wh = 1, ow = 1, oh = 1;
      SDL_GetWindowSize(win_, &ww, &wh);
      if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ww <= 0 || wh <= 0) ow = ww, oh = wh;
      SDL_Rect all{0, 0, textureW_ * ow / std::max(1, ww), textureH_ * oh / std::max(1, wh)};
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, texture_, nullptr, &all);
      SDL_RenderPresent(renderer_);
    }
  }
  invertCaret();
  updateWake();
}

// Calls into the host library may have read events off the connection:
// make the descriptor the loop waits on say so.
void WindowDriver::updateWake() {
  if (!win_) return;
  if (!hostLost) SDL_PumpEvents();
  bool pending = !queue_.empty() || (!hostLost && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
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
  if (surface_) surface_ = SDL_GetWindowSurface(win_);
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
      case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
            e.syswm.msg->msg.x11.event.type == DestroyNotify &&
            e.syswm.msg->msg.x11.event.xdestroywindow.window == xErrors.window) {
          flushMove();
          windowLost();
        }
        break;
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
          int hb = b == 0 ? buttonAt(x, y, w_, h_) : -1;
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
  if (blinkFd_ >= 0) {
    std::uint64_t ticks = 0;
    if (read(blinkFd_, &ticks, sizeof ticks) == sizeof ticks && ticks % 2 && caretOn_) {
      caretLit_ = !caretLit_;
      present();  // only the caret's pixels change
    }
  }
  if (hostLost) return;
  std::vector<SDL_Event> evs;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) evs.push_back(e);
  translate(evs);
  if (xErrors.windowGone) windowLost();
  // The compositor went away: the connection is dead for good, and its
  // descriptor would wake the loop for ever.
  if (wlDisplay_ && !hostLost && wl_display_get_error(wlDisplay_) != 0) {
    hostLost = true;
    if (hostFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, hostFd_, nullptr);
    pushKind(EventKind::Hangup);
  }
  if (xErrors.code && xErrorsShown_ < 3) {
    std::fprintf(stderr, "quillery: the X server refused a request (error %d, request %d); going on\n", xErrors.code,
                 xErrors.request);
    ++xErrorsShown_;
  }
  xErrors.code = 0;
}

// Another program destroyed the window: nobody can be asked anything any
// more, so the session ends the way it does when the display goes away, the
// unsaved text kept (a draft, the work file or a rescue file).
void WindowDriver::windowLost() {
  if (xWindowGone_) return;
  xWindowGone_ = true;
  pushKind(EventKind::Hangup);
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
  if (!win_ || hostLost) return;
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
  if (!win_ || hostLost) return false;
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
  if (!win_ || hostLost || title == title_) return;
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
  xErrors.wakeFd = -1;
  for (int* fd : {&signalPipe[0], &signalPipe[1], &epollFd_, &wakeFd_, &tickFd_, &blinkFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  // Nothing of the host's library may run any more once the host is gone.
  // On Wayland SDL's teardown unloads the window decorations' and GL's
  // libraries, which leave what they hold behind; the process ends right
  // after this, and the compositor drops the window with the connection.
  if (hostLost || wlDisplay_) {
    win_ = nullptr;
    sdlUp_ = false;
    return;
  }
  if (arrow_) SDL_FreeCursor(arrow_);
  if (wait_) SDL_FreeCursor(wait_);
  arrow_ = wait_ = nullptr;
  closeWindow();
  if (fonts_) {
    fonts_.reset();
    SDL_Quit();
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
