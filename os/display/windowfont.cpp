#include "display/windowfont.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

#include "kernel/kernel.h"

namespace display::window {
namespace {

struct Match {
  std::vector<std::string> families;  // the names the file answers to
  bool named(const std::string& f) const {
    for (const std::string& n : families)
      if (strcasecmp(n.c_str(), f.c_str()) == 0) return true;
    return false;
  }
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// The installed file fontconfig picks for a family (empty: the default
// sans-serif family), weight and slant; with need, one that has that character.
bool match(const std::string& family, int weight, bool italic, char32_t need, Match& out) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcCharSet* cs = nullptr;
  if (need) {
    cs = FcCharSetCreate();
    FcCharSetAddChar(cs, need);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* found = FcFontMatch(nullptr, pat, &res);
  bool ok = false;
  if (found) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
      out.file = reinterpret_cast<const char*>(file);
      out.families.clear();
      FcChar8* fam = nullptr;
      for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch && fam; ++i)
        out.families.emplace_back(reinterpret_cast<const char*>(fam));
      FcPatternGetInteger(found, FC_INDEX, 0, &out.index);
      FcPatternGetInteger(found, FC_WEIGHT, 0, &out.weight);
      FcPatternGetInteger(found, FC_SLANT, 0, &out.slant);
      ok = true;
      if (need) {
        FcCharSet* has = nullptr;
        ok = FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, need);
      }
    }
    FcPatternDestroy(found);
  }
  if (cs) FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return ok;
}

// Opens a file so that its character height (or, for a cell height, its
// ascent + descent) is pixels.
TTF_Font* openSized(const std::string& file, int index, int pixels, bool cell, int* size = nullptr) {
  pixels = std::clamp(pixels, 1, 512);
  TTF_Font* f = TTF_OpenFontIndex(file.c_str(), pixels, index);
  if (size) *size = pixels;
  if (!f || !cell) return f;
  int h = TTF_FontAscent(f) - TTF_FontDescent(f);
  if (h > 0 && h != pixels) {
    int scaled = std::max(1, (pixels * pixels + h / 2) / h);
    TTF_SetFontSize(f, scaled);
    if (size) *size = scaled;
  }
  return f;
}

std::string key(const FontSpec& s) {
  std::string k = os::toUtf8(s.face);
  k += '\x01';
  k += std::to_string(s.height);
  k += s.cellHeight ? 'c' : 'e';
  k += std::to_string(s.weight);
  k += s.italic ? 'i' : 'r';
  return k;
}

bool sameSpec(const FontSpec& a, const FontSpec& b) {
  return a.height == b.height && a.weight == b.weight && a.italic == b.italic && a.cellHeight == b.cellHeight &&
         a.face == b.face;
}

}  // namespace

Face::Face(TTF_Font* font, int style) : font_(font), style_(style) {
  std::fill(std::begin(ascii_), std::end(ascii_), -1);
  TTF_SetFontStyle(font_, style_);
  TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
  TTF_SetFontKerning(font_, 0);  // widths add up character by character
  metrics_.ascent = TTF_FontAscent(font_);
  metrics_.descent = -TTF_FontDescent(font_);
  metrics_.height = metrics_.ascent + metrics_.descent;
  pixelSize_ = metrics_.height;
}

Face::~Face() {
  if (font_) TTF_CloseFont(font_);
}

TTF_Font* Face::fontFor(char32_t c) {
  if (c < 0x80 || TTF_GlyphIsProvided32(font_, c)) return font_;
  auto it = fallbackOf_.find(c);
  if (it != fallbackOf_.end()) return it->second;
  TTF_Font* f = owner_ ? owner_->fallback(c, pixelSize_) : nullptr;
  if (f) TTF_SetFontStyle(f, style_);
  if (!f) f = font_;
  fallbackOf_[c] = f;
  return f;
}

namespace {

// What stands for c on the screen: a lone surrogate (an undecodable byte of
// a file keeps its place as one) or a value beyond Unicode is no character,
// and the font library would draw its bytes as several replacement marks,
// wider than the place measured for it.
char32_t shown(char32_t c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c; }

}  // namespace

int Face::advance(char32_t c) {
  if (c < 0x80 && ascii_[c] >= 0) return ascii_[c];
  c = shown(c);
  if (c >= 0x80) {
    auto it = advances_.find(c);
    if (it != advances_.end()) return it->second;
  }
  int adv = 0;
  if (c >= 0x20 && c != 0x7F && TTF_GlyphMetrics32(fontFor(c), c, nullptr, nullptr, nullptr, nullptr, &adv) != 0) {
    adv = 0;
  }
  if (c < 0x80) {
    ascii_[c] = adv;
  } else {
    advances_[c] = adv;
  }
  return adv;
}

const Glyph& Face::glyph(char32_t c) {
  c = shown(c);
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  g.advance = advance(c);
  TTF_Font* f = fontFor(c);
  int minx = 0;
  TTF_GlyphMetrics32(f, c, &minx, nullptr, nullptr, nullptr, nullptr);
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* s = (c > 0x20 && c != 0x7F && c != 0xA0) ? TTF_RenderGlyph32_Blended(f, c, white) : nullptr;
  if (s) {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (conv) {
      g.width = conv->w;
      g.height = conv->h;
      g.offsetX = std::min(0, minx);
      // A face from the fallback list may be taller: line it up on our baseline.
      int shift = metrics_.ascent - TTF_FontAscent(f);
      g.alpha.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
      SDL_LockSurface(conv);
      for (int y = 0; y < g.height; ++y) {
        int ty = y + shift;
        if (ty < 0 || ty >= g.height) continue;
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(conv->pixels) + y * conv->pitch);
        for (int x = 0; x < g.width; ++x) g.alpha[static_cast<std::size_t>(ty * g.width + x)] = static_cast<std::uint8_t>(row[x] >> 24);
      }
      SDL_UnlockSurface(conv);
      SDL_FreeSurface(conv);
    }
  }
  return glyphs_.emplace(c, std::move(g)).first->second;
}

FontSet::~FontSet() {
  faces_.clear();
  for (auto& [k, f] : fallbacks_) {
    if (f) TTF_CloseFont(f);
  }
  if (ready_) TTF_Quit();
  // No FcFini: other users of fontconfig in the process (the window
  // decorations SDL draws on Wayland) may still hold its configuration, and
  // FcFini aborts then.
}

bool FontSet::init(std::string& error) {
  if (!FcInit()) {
    error = "fontconfig cannot be initialised";
    return false;
  }
  if (TTF_Init() != 0) {
    error = std::string("the font renderer cannot start: ") + TTF_GetError();
    return false;
  }
  ready_ = true;
  Match m;
  if (!match("", 400, false, 0, m)) {
    error = "no scalable font is installed (install a font family such as DejaVu)";
    return false;
  }
  return true;
}

// The device's system font is narrower than the usual desktop sans: the
// dialogs were laid out for it. The first of these that is installed stands
// in for it, else the default sans family.
const std::string& FontSet::systemFamily() {
  if (systemChecked_) return system_;
  systemChecked_ = true;
  static const char* const kNarrowSans[] = {"Liberation Sans", "Arimo", "Nimbus Sans", "Nimbus Sans L", "FreeSans"};
  for (const char* name : kNarrowSans) {
    Match m;
    if (match(name, 400, false, 0, m) && m.named(name)) {
      system_ = name;
      break;
    }
  }
  return system_;
}

std::unique_ptr<Face> FontSet::open(const FontSpec& spec) {
  Match m;
  std::string family = os::toUtf8(spec.face);
  if (family.empty() || family == "System") family = systemFamily();
  bool found = match(family, spec.weight, spec.italic, 0, m);
  // A family that is not installed falls back as the default face does
  // (fontconfig's own substitutes, such as sans-serif, are kept).
  static const char* const kGeneric[] = {"sans-serif", "sans", "serif", "monospace", "mono"};
  bool generic = std::any_of(std::begin(kGeneric), std::end(kGeneric), [&](const char* g) { return strcasecmp(g, family.c_str()) == 0; });
  if (found && !generic && !family.empty() && !m.named(family) && family != systemFamily()) {
    family = systemFamily();
    found = match(family, spec.weight, spec.italic, 0, m);
  }
  if (!found && !match("", spec.weight, spec.italic, 0, m)) return nullptr;
  int height = spec.height > 0 ? spec.height : 16;
  int emSize = height;
  TTF_Font* f = openSized(m.file, m.index, height, spec.cellHeight, &emSize);
  if (!f) {
    if (!match("", spec.weight, spec.italic, 0, m)) return nullptr;
    f = openSized(m.file, m.index, height, spec.cellHeight, &emSize);
    if (!f) return nullptr;
  }
  // Bold and italic the file lacks are made up.
  int style = TTF_STYLE_NORMAL;
  if (spec.weight >= 600 && m.weight < FC_WEIGHT_DEMIBOLD) style |= TTF_STYLE_BOLD;
  if (spec.italic && m.slant == FC_SLANT_ROMAN) style |= TTF_STYLE_ITALIC;
  auto face = std::make_unique<Face>(f, style);
  face->owner_ = this;
  // Characters the face lacks come from another at the same em size, so a
  // fallback's letters (CJK) are as large as the face's own.
  face->pixelSize_ = emSize;
  // Dialog units and TEXTMETRIC's widths: the mean of the Latin letters, as
  // the device computes its dialog base unit, and the widest printable ASCII.
  int letters = 0, widest = 0;
  for (char32_t c = 'A'; c <= 'Z'; ++c) letters += face->advance(c) + face->advance(c + 32);
  for (char32_t c = 0x20; c < 0x7F; ++c) widest = std::max(widest, face->advance(c));
  face->metrics_.aveCharWidth = std::max(1, (letters + 26) / 52);
  face->metrics_.maxCharWidth = std::max(1, widest);
  return face;
}

Face& FontSet::face(const FontSpec& spec) {
  if (lastFace_ && sameSpec(spec, last_)) return *lastFace_;
  // Text is measured at one size and drawn at another: two recent faces.
  if (prevFace_ && sameSpec(spec, prev_)) {
    std::swap(last_, prev_);
    std::swap(lastFace_, prevFace_);
    return *lastFace_;
  }
  std::string k = key(spec);
  auto it = faces_.find(k);
  if (it == faces_.end()) {
    std::unique_ptr<Face> f = open(spec);
    if (!f) {
      FontSpec plain;
      plain.height = spec.height;
      if (!spec.face.empty() || spec.weight != 400 || spec.italic) return face(plain);
      // Nothing can be opened at all: init() made sure this does not happen.
      std::abort();
    }
    it = faces_.emplace(k, std::move(f)).first;
  }
  prev_ = last_;
  prevFace_ = lastFace_;
  last_ = spec;
  lastFace_ = it->second.get();
  return *lastFace_;
}

TTF_Font* FontSet::fallback(char32_t c, int pixelSize) {
  Match m;
  if (!match("", 400, false, c, m)) return nullptr;
  std::string k = m.file + '\x01' + std::to_string(m.index) + '\x01' + std::to_string(pixelSize);
  auto it = fallbacks_.find(k);
  if (it != fallbacks_.end()) return it->second;
  TTF_Font* f = openSized(m.file, m.index, pixelSize, false);
  fallbacks_[k] = f;
  return f;
}

std::vector<std::u16string> FontSet::families() {
  if (!families_.empty()) return families_;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  std::set<std::u16string> names;
  if (fs) {
    for (int i = 0; i < fs->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam) continue;
      std::u16string name = os::fromUtf8(reinterpret_cast<const char*>(fam));
      // A face name has room for 31 characters on the device.
      if (!name.empty() && name.size() <= 31) names.insert(name);
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  families_.assign(names.begin(), names.end());
  return families_;
}

}  // namespace display::window
