// Real fonts for the window display: faces found by family name through
// fontconfig, opened with SDL2_ttf, glyphs rendered once and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/display.h"

typedef struct _TTF_Font TTF_Font;

namespace display::window {

struct Glyph {
  int advance = 0;
  int offsetX = 0;  // where the bitmap starts, from the pen position
  int width = 0, height = 0;  // height is the face's cell height; row 0 is the top of the cell
  std::vector<std::uint8_t> alpha;
};

class Face {
 public:
  Face(TTF_Font* font, int style);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  const FontMetrics& metrics() const { return metrics_; }
  int advance(char32_t c);
  const Glyph& glyph(char32_t c);

 private:
  friend class FontSet;
  TTF_Font* fontFor(char32_t c);
  TTF_Font* font_;
  int style_;
  int pixelSize_ = 0;
  FontMetrics metrics_;
  int ascii_[128];
  std::unordered_map<char32_t, int> advances_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<char32_t, TTF_Font*> fallbackOf_;  // for characters the face lacks
  class FontSet* owner_ = nullptr;
};

class FontSet {
 public:
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  bool init(std::string& error);
  Face& face(const FontSpec& spec);
  std::vector<std::u16string> families();
  // A face of em size pixelSize that has c, for characters the chosen face lacks.
  TTF_Font* fallback(char32_t c, int pixelSize);

 private:
  std::unique_ptr<Face> open(const FontSpec& spec);
  const std::string& systemFamily();  // empty: the default sans family
  bool systemChecked_ = false;
  std::string system_;
  bool ready_ = false;
  std::unordered_map<std::string, std::unique_ptr<Face>> faces_;
  std::unordered_map<std::string, TTF_Font*> fallbacks_;
  FontSpec last_, prev_;
  Face* lastFace_ = nullptr;
  Face* prevFace_ = nullptr;
  std::vector<std::u16string> families_;
};

}  // namespace display::window
