// The canvas driver. The device screen is kept as pixels in the program's
// memory and put on the canvas when it changed; glyphs are drawn once by
// the browser into a scratch canvas and kept as coverage, so text is laid
// out by the same real metrics rules as the window display (advances added
// character by character, no kerning).
#include "display/canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/pixelframe.h"
#include "kernel/kernel.h"

namespace display::canvas {
namespace {

enum : int { kVkReturn = 0x0D, kVkTab = 0x09, kVkBack = 0x08, kVkEscape = 0x1B, kVkF5 = 0x74, kVkApp1 = 0xC1 };

std::deque<InputEvent> queue;

// clang-format off
EM_JS(void, wakeLoop, (), {
  if (Module.wakeLoop) { const w = Module.wakeLoop; Module.wakeLoop = null; w(); }
});

// The program's turn ends here until input comes or ms pass. Module.loopIdle
// tells the page (and its tests) that the program waits for its user: no
// input queued and no timer due within a tenth of a second.
EM_ASYNC_JS(void, sleepUntilInput, (int ms), {
  Module.sleepMs = ms;
  Module.loopIdle = Module.loopIdle || (() => !!Module.wakeLoop && (Module.sleepMs < 0 || Module.sleepMs > 100));
  await new Promise(resolve => {
    Module.wakeLoop = resolve;
    if (ms >= 0) setTimeout(() => { if (Module.wakeLoop === resolve) Module.wakeLoop = null; resolve(); }, ms);
  });
});

// The canvas at device size (w x h pixels), shown at a whole zoom of the
// screen's pixels that fits the page; returns that zoom.
EM_JS(int, fitCanvas, (int w, int h), {
  const c = document.getElementById("screen");
  if (!c) return 0;
  if (c.width != w || c.height != h) { c.width = w; c.height = h; }
  const ratio = window.devicePixelRatio || 1;
  const bar = document.getElementById("bar");
  const room = window.innerHeight - (bar ? bar.offsetHeight : 0) - 8;
  let zoom = Math.max(1, Math.floor(Math.min((window.innerWidth - 8) * ratio / w, room * ratio / h)));
  zoom = Math.min(zoom, Math.max(1, Math.round(3 * ratio)));
  c.style.width = (w * zoom / ratio) + "px";
  c.style.height = (h * zoom / ratio) + "px";
  Module.canvasScale = w / (w * zoom / ratio);
  return zoom;
});

EM_JS(void, putFrame, (const std::uint32_t* pixels, int w, int h), {
  const c = document.getElementById("screen");
  if (!c) return;
  const ctx = Module.screenContext || (Module.screenContext = c.getContext("2d"));
  const img = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4).slice(), w, h);
  ctx.putImageData(img, 0, 0);
  if (Module.onFrame) Module.onFrame();
});

// The CSS font of a spec; cell: px is ascent + descent rather than the em.
EM_JS(void, fontMetricsJs, (const char* family, int px, int weight, int italic, int cell, int* out), {
  const fam = UTF8ToString(family) || "sans-serif";
  const css = size => (italic ? "italic " : "") + weight + " " + size + "px " + JSON.stringify(fam) + ", sans-serif";
  const ctx = Module.measure || (Module.measure = document.createElement("canvas").getContext("2d"));
  ctx.font = css(px);
  let m = ctx.measureText("Hg");
  let size = px;
  if (cell) {
    const h = m.fontBoundingBoxAscent + m.fontBoundingBoxDescent;
    if (h > 0) size = Math.max(1, px * px / h);
    ctx.font = css(size);
    m = ctx.measureText("Hg");
  }
  HEAP32[out >> 2] = Math.round(m.fontBoundingBoxAscent);
  HEAP32[(out >> 2) + 1] = Math.round(m.fontBoundingBoxDescent);
  HEAPF64[(out >> 3) + 1] = size;
});

EM_JS(int, advanceJs, (const char* family, double size, int weight, int italic, int cp), {
  const fam = UTF8ToString(family) || "sans-serif";
  const ctx = Module.measure;
  ctx.font = (italic ? "italic " : "") + weight + " " + size + "px " + JSON.stringify(fam) + ", sans-serif";
  return Math.round(ctx.measureText(String.fromCodePoint(cp)).width);
});

// The glyph's coverage in a width x height cell (baseline at ascent), from
// offset x; into out (width * height bytes).
EM_JS(void, glyphJs, (const char* family, double size, int weight, int italic, int cp, int x, int width,
                      int height, int ascent, std::uint8_t* out), {
  const fam = UTF8ToString(family) || "sans-serif";
  const c = Module.glyphCanvas || (Module.glyphCanvas = document.createElement("canvas"));
  if (c.width < width || c.height < height) { c.width = Math.max(c.width, width); c.height = Math.max(c.height, height); }
  const ctx = c.getContext("2d", {willReadFrequently: true});
  ctx.clearRect(0, 0, c.width, c.height);
  ctx.font = (italic ? "italic " : "") + weight + " " + size + "px " + JSON.stringify(fam) + ", sans-serif";
  ctx.fillStyle = "#000";
  ctx.textBaseline = "alphabetic";
  ctx.fillText(String.fromCodePoint(cp), -x, ascent);
  const data = ctx.getImageData(0, 0, width, height).data;
  for (let i = 0; i < width * height; ++i) HEAPU8[out + i] = data[i * 4 + 3];
});

EM_JS(void, setTitleJs, (const char* t), { document.title = UTF8ToString(t); });
EM_JS(void, setCursorJs, (int wait), {
  const c = document.getElementById("screen");
  if (c) c.style.cursor = wait ? "wait" : "default";
});
EM_JS(void, copyJs, (const char* t), {
  const s = UTF8ToString(t);
  Module.clipboardText = s;
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(s).catch(() => {});
});
// A paste from the page: its text, queued for the program.
EM_JS(void, listenForPaste, (), {
  document.addEventListener("paste", e => {
    const s = (e.clipboardData || window.clipboardData).getData("text");
    e.preventDefault();
    if (!s) return;
    const n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    Module._canvasPasted(p);
    _free(p);
  });
  // Touch: a press held still is the device's tap and hold; the page must
  // not scroll or open its own menu for it.
  const c = document.getElementById("screen");
  if (c) c.addEventListener("contextmenu", e => e.preventDefault());
});
// clang-format on

struct Glyph {
  int advance = 0;
  int left = 0, width = 0, height = 0;
  std::vector<std::uint8_t> alpha;
};

struct Face {
  std::string family;
  double size = 16;
  int weight = 400;
  bool italic = false;
  FontMetrics metrics;
  int ascii[128];
  std::unordered_map<char32_t, int> advances;
  std::unordered_map<char32_t, Glyph> glyphs;

  int advance(char32_t c) {
    if (c < 0x80 && ascii[c] >= 0) return ascii[c];
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x80) {
      auto it = advances.find(c);
      if (it != advances.end()) return it->second;
    }
    int adv = c >= 0x20 && c != 0x7F ? advanceJs(family.c_str(), size, weight, italic, static_cast<int>(c)) : 0;
    if (c < 0x80) ascii[c] = adv;
    else advances[c] = adv;
    return adv;
  }

  const Glyph& glyph(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    g.advance = advance(c);
    if (c > 0x20 && c != 0x7F && c != 0xA0) {
      // Room for overhangs on both sides (italics, accents).
      int over = std::max(2, static_cast<int>(size / 3));
      g.left = -over;
      g.width = g.advance + 2 * over;
      g.height = metrics.height;
      g.alpha.assign(static_cast<std::size_t>(g.width * g.height), 0);
      glyphJs(family.c_str(), size, weight, italic, static_cast<int>(c), g.left, g.width, g.height, metrics.ascent,
              g.alpha.data());
    }
    return glyphs.emplace(c, std::move(g)).first->second;
  }
};


class CanvasDriver : public Driver {
 public:
  bool start(int width, int height);

  const char* name() const override { return "canvas"; }
  int width() const override { return w_; }
  int height() const override { return h_; }
  bool drawsPixels() const override { return true; }

  void fillRect(const Rect& r, Color c) override { frame_.fill(r, c); }
  void drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                Color fg) override;
  void setCaret(bool visible, int x, int y, int height) override {
    caretOn_ = visible;
    caretX_ = x;
    caretY_ = y;
    caretH_ = height;
  }
  void present() override;

  FontMetrics metrics(const FontSpec& font) override { return face(font).metrics; }
  int charWidth(const FontSpec& font, char32_t ch) override { return face(font).advance(ch); }
  std::vector<std::u16string> fontFamilies() override {
    return {u"sans-serif", u"serif", u"monospace", u"Arial", u"Courier New", u"Georgia", u"Times New Roman",
            u"Verdana"};
  }

  bool poll(InputEvent& ev) override {
    if (queue.empty()) return false;
    ev = queue.front();
    queue.pop_front();
    return true;
  }
  bool hostKeyboard() const override { return true; }

  void setWaitCursor(bool on) override { setCursorJs(on); }
  void setClipboard(const std::u16string& text) override {
    std::u16string lf;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lf += text[i];
    copyJs(os::toUtf8(lf).c_str());
  }
  void setTitle(const std::u16string& title) override { setTitleJs(os::toUtf8(title.empty() ? u"Quillery" : title).c_str()); }

  // From the page's events.
  void key(bool down, const EmscriptenKeyboardEvent& e);
  // The page lost the focus: keys held now are released where the program
  // cannot see it, so they are released here.
  void releaseAll();
  void mouse(int type, int x, int y, int button);
  void resized();

 private:
  int stride() const { return w_ + kStripWidth; }
  Face& face(const FontSpec& spec);
  void allocate(int w, int h) {
    w_ = w;
    h_ = h;
    // The page scales the canvas: the frame is in device pixels.
    frame_.allocate(w, h, 1);
    shown_.clear();
    stripDirty_ = true;
  }
  void drawStrip();
  void button(int i, bool down);

  int w_ = 0, h_ = 0, zoom_ = 1;
  PixelFrame frame_{PixelFrame::Order::RgbaBytes};
  std::vector<std::uint32_t> shown_;  // what the canvas shows
  bool caretOn_ = false;
  int caretX_ = 0, caretY_ = 0, caretH_ = 0;
  bool stripDirty_ = true;
  int textRight_ = 0;
  bool pressed_[kButtons] = {};
  int held_ = -1;  // hardware button held with the mouse
  unsigned mouseDown_ = 0;
  std::vector<int> heldKeys_;
  std::unordered_map<std::string, std::unique_ptr<Face>> faces_;
};

CanvasDriver* current = nullptr;

void push(const InputEvent& e) {
  queue.push_back(e);
  wakeLoop();
}

Face& CanvasDriver::face(const FontSpec& spec) {
  std::string k = os::toUtf8(spec.face) + '\x01' + std::to_string(spec.height) + (spec.cellHeight ? 'c' : 'e') +
                  std::to_string(spec.weight) + (spec.italic ? 'i' : 'r');
  auto it = faces_.find(k);
  if (it != faces_.end()) return *it->second;
  auto f = std::make_unique<Face>();
  std::fill(std::begin(f->ascii), std::end(f->ascii), -1);
  f->family = os::toUtf8(spec.face);
  f->weight = std::clamp(spec.weight ? spec.weight : 400, 100, 900);
  f->italic = spec.italic;
  int px = std::clamp(spec.height > 0 ? spec.height : 16, 1, 512);
  union {
    int i[4];
    double d[2];
  } out{};
  fontMetricsJs(f->family.c_str(), px, f->weight, f->italic, spec.cellHeight, out.i);
  f->size = out.d[1];
  f->metrics.ascent = std::max(1, out.i[0]);
  f->metrics.descent = std::max(0, out.i[1]);
  f->metrics.height = f->metrics.ascent + f->metrics.descent;
  // Dialog units: the mean of the Latin letters; the widest printable ASCII.
  int letters = 0, widest = 0;
  for (char32_t c = 'A'; c <= 'Z'; ++c) letters += f->advance(c) + f->advance(c + 32);
  for (char32_t c = 0x20; c < 0x7F; ++c) widest = std::max(widest, f->advance(c));
  f->metrics.aveCharWidth = std::max(1, (letters + 26) / 52);
  f->metrics.maxCharWidth = std::max(1, widest);
  return *faces_.emplace(k, std::move(f)).first->second;
}

void CanvasDriver::drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                            Color fg) {
  const Rect c{std::max(0, clip.left), std::max(0, clip.top), std::min(textRight_ ? textRight_ : w_, clip.right),
               std::min(h_, clip.bottom)};
  if (c.empty()) return;
  Face& f = face(font);
  const std::uint32_t p = frame_.pixel(fg);
  int pen = x;
  for (int i = 0; i < count && pen < c.right; ++i) {
    const Glyph& g = f.glyph(codePointAt(text, count, i));
    if (!g.alpha.empty()) frame_.blend(pen + g.left, y, g.alpha.data(), g.width, g.height, c, p);
    pen += g.advance;
  }
  if (font.underline) {
    // One pixel thick, a pixel below the baseline.
    int uy = y + f.metrics.ascent + 1;
    if (uy >= c.top && uy < c.bottom) frame_.fillHost(std::max(c.left, x), uy, std::min(c.right, pen), uy + 1, p);
  }
}

void CanvasDriver::drawStrip() {
  frame_.drawButtonFaces(pressed_);
  FontSpec label;
  label.height = 12;
  label.weight = 700;
  for (int i = 0; i < kButtons; ++i) {
    Rect r = buttonRect(i, w_, h_);
    char16_t digit = static_cast<char16_t>(u'1' + i);
    Face& f = face(label);
    int tx = r.left + (r.width() - f.advance(digit)) / 2 + (pressed_[i] ? 1 : 0);
    int ty = r.top + (r.height() - f.metrics.height) / 2 + (pressed_[i] ? 1 : 0);
    // The text drawer clips to the device screen: widen it for the strip.
    textRight_ = stride();
    drawText(tx, ty, r, label, &digit, 1, 0xFFFFFF);
    textRight_ = 0;
  }
  stripDirty_ = false;
}

void CanvasDriver::present() {
  // The caret is shown inverted over the frame, and taken off again below.
  auto invertCaret = [this] {
    if (caretOn_) frame_.invertCaret(caretX_, caretY_, caretH_);
  };
  if (stripDirty_) drawStrip();
  invertCaret();
  if (frame_.pixels() != shown_) {
    putFrame(frame_.pixels().data(), stride(), h_);
    shown_ = frame_.pixels();
  }
  invertCaret();
}

void CanvasDriver::button(int i, bool down) {
  if (i < 0 || i >= kButtons || pressed_[i] == down) return;
  pressed_[i] = down;
  stripDirty_ = true;
  InputEvent e;
  e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
  e.vk = kVkApp1 + i;
  push(e);
  present();
}

// The device's virtual keys have the values the page's key codes have for
// letters, digits, function, editing and arrow keys.
int vkOf(unsigned long keyCode) {
  if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) return static_cast<int>(keyCode);
  if (keyCode >= 0x70 && keyCode <= 0x7B) return static_cast<int>(keyCode);  // F1..F12
  switch (keyCode) {
    case 8: case 9: case 13: case 27: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 40: case 45: case 46: case 93:
      return static_cast<int>(keyCode);
    default: return 0;
  }
}

void CanvasDriver::key(bool down, const EmscriptenKeyboardEvent& e) {
  unsigned mods = (e.shiftKey ? ModShift : 0) | (e.ctrlKey ? ModCtrl : 0) | (e.altKey ? ModAlt : 0);
  int vk = vkOf(e.keyCode);
  if (vk >= kVkF5 && vk < kVkF5 + kButtons) {
    if (!e.repeat) button(vk - kVkF5, down);
    return;
  }
  // What the press types: the page names it as the key (one character).
  std::u16string typed = os::fromUtf8(e.key);
  char32_t ch = 0;
  if (!typed.empty() && (typed.size() == 1 || (typed.size() == 2 && typed[0] >= 0xD800 && typed[0] < 0xDC00))) {
    ch = typed.size() == 1 ? typed[0] : 0x10000 + ((typed[0] - 0xD800) << 10) + (typed[1] - 0xDC00);
  }
  if (mods & (ModCtrl | ModAlt)) ch = 0;
  if (!ch && down) {
    if ((mods & ModCtrl) && vk >= 'A' && vk <= 'Z') ch = static_cast<char32_t>(vk - 'A' + 1);
    else if (!(mods & (ModCtrl | ModAlt))) {
      ch = vk == kVkReturn ? U'\r' : vk == kVkTab ? U'\t' : vk == kVkBack ? 8 : vk == kVkEscape ? 27 : 0;
    }
  }
  InputEvent ev;
  if (!vk) {
    if (!down || !ch) return;
    ev.kind = EventKind::Char;
  } else {
    ev.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    ev.vk = vk;
  }
  ev.ch = down ? ch : 0;
  ev.mods = mods;
  if (vk) {
    auto it = std::find(heldKeys_.begin(), heldKeys_.end(), vk);
    if (down && it == heldKeys_.end()) heldKeys_.push_back(vk);
    if (!down && it != heldKeys_.end()) heldKeys_.erase(it);
  }
  push(ev);
}

void CanvasDriver::releaseAll() {
  for (int vk : heldKeys_) {
    InputEvent up;
    up.kind = EventKind::KeyUp;
    up.vk = vk;
    push(up);
  }
  heldKeys_.clear();
  for (int i = 0; i < kButtons; ++i) button(i, false);
  held_ = -1;
}

void CanvasDriver::mouse(int type, int x, int y, int b) {
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    if (held_ >= 0 || (x >= w_ && !mouseDown_)) return;
    InputEvent m;
    m.kind = EventKind::MouseMove;
    m.x = x;
    m.y = y;
    push(m);
    return;
  }
  bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  if (down && !mouseDown_ && x >= w_) {
    if (int i = buttonAt(x, y, w_, h_); i >= 0 && b == 0) {
      held_ = i;
      button(i, true);
    }
    return;
  }
  if (!down && held_ >= 0) {
    button(held_, false);
    held_ = -1;
    return;
  }
  if (!down && !(mouseDown_ & (1u << b))) return;
  if (down) mouseDown_ |= 1u << b;
  else mouseDown_ &= ~(1u << b);
  InputEvent m;
  m.kind = down ? EventKind::MouseDown : EventKind::MouseUp;
  m.x = x;
  m.y = y;
  m.button = b;
  push(m);
}

void CanvasDriver::resized() {
  zoom_ = fitCanvas(stride(), h_);
  shown_.clear();
  present();
}

double scale() { return EM_ASM_DOUBLE({ return Module.canvasScale || 1; }); }

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (!current) return EM_FALSE;
  // Ctrl+V and Shift+Insert leave the page to paste: its text comes as one event.
  bool paste = (e->ctrlKey && e->keyCode == 'V') || (e->shiftKey && e->keyCode == 45);
  if (paste) return EM_FALSE;
  current->key(type == EMSCRIPTEN_EVENT_KEYDOWN, *e);
  // Ctrl+C and Ctrl+X go on to the page too, so the browser's clipboard may follow.
  return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (!current) return EM_FALSE;
  double s = scale();
  int b = e->button == 2 ? 1 : e->button == 1 ? 2 : 0;
  current->mouse(type, static_cast<int>(e->targetX * s), static_cast<int>(e->targetY * s), b);
  return EM_TRUE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
  if (!current || e->numTouches < 1) return EM_FALSE;
  const EmscriptenTouchPoint& t = e->touches[0];
  double s = scale();
  int kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? EMSCRIPTEN_EVENT_MOUSEDOWN
             : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? EMSCRIPTEN_EVENT_MOUSEMOVE
                                                  : EMSCRIPTEN_EVENT_MOUSEUP;
  current->mouse(kind, static_cast<int>(t.targetX * s), static_cast<int>(t.targetY * s), 0);
  return EM_TRUE;
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void*) {
  if (current) current->releaseAll();
  return EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
  if (current) current->resized();
  return EM_FALSE;
}

bool CanvasDriver::start(int width, int height) {
  allocate(width, height);
  zoom_ = fitCanvas(stride(), h_);
  if (!zoom_) return false;
  const char* doc = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  emscripten_set_keydown_callback(doc, this, EM_TRUE, onKey);
  emscripten_set_keyup_callback(doc, this, EM_TRUE, onKey);
  emscripten_set_mousedown_callback("#screen", this, EM_TRUE, onMouse);
  emscripten_set_mouseup_callback(doc, this, EM_TRUE, onMouse);
  emscripten_set_mousemove_callback("#screen", this, EM_TRUE, onMouse);
  emscripten_set_touchstart_callback("#screen", this, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback("#screen", this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback("#screen", this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback("#screen", this, EM_TRUE, onTouch);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onResize);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onBlur);
  listenForPaste();
  return true;
}

}  // namespace

std::unique_ptr<Driver> createDriver(int width, int height) {
  auto d = std::make_unique<CanvasDriver>();
  if (!d->start(width, height)) return nullptr;
  current = d.get();
  return d;
}

bool inputWaiting() { return !queue.empty(); }
void waitForInput(int ms) { sleepUntilInput(ms); }

}  // namespace display::canvas

// A paste from the page (UTF-8): typed into the focus as one event.
extern "C" EMSCRIPTEN_KEEPALIVE void canvasPasted(const char* text) {
  display::InputEvent e;
  e.kind = display::EventKind::Text;
  std::u16string raw = os::fromUtf8(text);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == u'\n' && (i == 0 || raw[i - 1] != u'\r')) e.text += u'\r';
    e.text += raw[i];
  }
  display::canvas::push(e);
}
