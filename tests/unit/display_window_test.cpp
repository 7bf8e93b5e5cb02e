// The window display: its pure pieces, and real fonts measured through the
// driver on SDL's offscreen video driver (no host display needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/window.h"
#include "display/windowfont.h"

namespace display {
namespace {

TEST(DisplayWindow, ZoomFollowsTheHostDpiAndFits) {
  EXPECT_EQ(window::chooseZoom(96, 240, 320, 1920, 1080), 2);
  EXPECT_EQ(window::chooseZoom(0, 240, 320, 0, 0), 2);       // nothing known
  EXPECT_EQ(window::chooseZoom(192, 240, 320, 3840, 2160), 4);
  EXPECT_EQ(window::chooseZoom(96, 640, 240, 1280, 1024), 1);  // 2 would not fit
  EXPECT_EQ(window::chooseZoom(48, 240, 320, 1920, 1080), 1);
  EXPECT_EQ(window::chooseZoom(96, 8000, 8000, 1920, 1080), 1);  // never below 1
  // An asked zoom is only ever made smaller, to fit.
  EXPECT_EQ(window::fitZoom(3, 640, 240, 1600, 1200), 2);  // the Handheld PC screen: (640 + 40) x 3 > 1600
  EXPECT_EQ(window::fitZoom(3, 240, 320, 1600, 1200), 3);
  EXPECT_EQ(window::fitZoom(5, 240, 320, 1024, 768), 2);
  EXPECT_EQ(window::fitZoom(4, 240, 320, 0, 0), 4);  // nothing known
}

TEST(DisplayWindow, HostSizeToDeviceScreen) {
  int w, h;
  window::deviceSizeFor((240 + window::kStripWidth) * 2, 640, 2, w, h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 320);
  window::deviceSizeFor(101, 99, 3, w, h);  // odd sizes round down, small ones stop at 64
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  window::deviceSizeFor(1000, 601, 2, w, h);
  EXPECT_EQ(w, 500 - window::kStripWidth);
  EXPECT_EQ(h, 300);
}

TEST(DisplayWindow, DamageIsTheRectangleOfChangedPixels) {
  const int stride = 10, rows = 6;
  std::vector<std::uint32_t> a(stride * rows, 7), b = a;
  EXPECT_TRUE(damage(a, b, stride, rows).empty());
  b[2 * stride + 3] = 1;
  b[4 * stride + 8] = 1;
  Rect r = damage(a, b, stride, rows);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 9);
  EXPECT_EQ(r.bottom, 5);
  b = a;
  b[0] = 0;
  b.back() = 0;
  r = damage(a, b, stride, rows);
  EXPECT_EQ(r.width(), stride);
  EXPECT_EQ(r.height(), rows);
  std::vector<std::uint32_t> other(4);  // a new size: everything
  EXPECT_EQ(damage(a, other, stride, rows).width(), stride);
}

TEST(DisplayWindow, HardwareButtonsBesideTheScreen) {
  for (int i = 0; i < window::kButtons; ++i) {
    Rect r = buttonRect(i, 240, 320);
    EXPECT_GE(r.left, 240);
    EXPECT_LE(r.right, 240 + window::kStripWidth);
    EXPECT_EQ(buttonAt(r.left + 1, r.top + 1, 240, 320), i);
    EXPECT_EQ(buttonAt(r.left + 1, r.bottom, 240, 320), -1);  // the gap below it
  }
  EXPECT_EQ(buttonAt(100, 100, 240, 320), -1);
}

// The frame both pixel displays draw into: a colour and a glyph's coverage
// come out the same in either pixel order (the window's 0x00RRGGBB, the
// canvas's R, G, B, A bytes), at the zoom, inside the clip.
TEST(PixelFrame, BlendsAndFillsAlikeInEitherPixelOrder) {
  struct Case {
    PixelFrame::Order order;
    std::uint32_t red, half;  // pure red (0x0000FF as a colour); 128/255 of it over black
  } cases[] = {
      {PixelFrame::Order::Xrgb, 0x00FF0000u, 0x00800000u},
      {PixelFrame::Order::RgbaBytes, 0xFF0000FFu, 0xFF000080u},
  };
  for (const Case& c : cases) {
    PixelFrame f(c.order);
    f.allocate(8, 4, 2);
    ASSERT_EQ(f.hostStride(), (8 + kStripWidth) * 2);
    EXPECT_EQ(f.pixel(0x0000FF), c.red);
    const std::uint32_t black = f.pixels()[0];
    // A fill is clipped to the device screen: never into the strip.
    f.fill(Rect{6, 0, 100, 1}, 0x0000FF);
    EXPECT_EQ(f.pixels()[11], black);  // device x 5: host 10 and 11
    EXPECT_EQ(f.pixels()[12], c.red);  // device x 6: host 12 and 13
    EXPECT_EQ(f.pixels()[15], c.red);
    EXPECT_EQ(f.pixels()[16], black);
    // Coverage 0, half and full over black, the last column outside the clip.
    const std::uint8_t alpha[4] = {0, 128, 255, 255};
    f.blend(0, 4, alpha, 4, 1, Rect{0, 0, 3, 8}, c.red);
    const std::uint32_t* row = f.pixels().data() + 4 * f.hostStride();
    EXPECT_EQ(row[0], black);
    EXPECT_EQ(row[1], c.half);
    EXPECT_EQ(row[2], c.red);
    EXPECT_EQ(row[3], black);
    // The caret: the device column before its place, zoomed; twice restores.
    std::vector<std::uint32_t> before = f.pixels();
    f.invertCaret(3, 0, 1);
    EXPECT_NE(f.pixels()[4], before[4]);  // device column 2 → host 4, 5
    EXPECT_NE(f.pixels()[5], before[5]);
    EXPECT_EQ(f.pixels()[6], before[6]);
    f.invertCaret(3, 0, 1);
    EXPECT_EQ(f.pixels(), before);
  }
}

class WindowFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    driver = window::createDriver(240, 320, 1, error, nullptr).release();
    if (!driver) reason = error;
  }
  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
  }
  void SetUp() override { ASSERT_NE(driver, nullptr) << reason; }
  static FontSpec spec(int height, int weight = 400, const char16_t* face = u"", bool cell = false) {
    FontSpec s;
    s.height = height;
    s.weight = weight;
    s.face = face;
    s.cellHeight = cell;
    return s;
  }
  int width(const FontSpec& s, std::u16string_view text) {
    int w = 0;
    for (char16_t c : text) w += driver->charWidth(s, c);
    return w;
  }
  static Driver* driver;
  static std::string reason;
};
Driver* WindowFonts::driver = nullptr;
std::string WindowFonts::reason;

TEST_F(WindowFonts, ProportionalAndScaledWithTheHeight) {
  FontSpec small = spec(12), large = spec(24);
  EXPECT_LT(driver->charWidth(small, U'i'), driver->charWidth(small, U'm'));
  EXPECT_GT(width(large, u"The quick brown fox"), width(small, u"The quick brown fox") * 3 / 2);
  FontMetrics m = driver->metrics(small);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_GE(m.height, 12);
  EXPECT_LE(m.height, 18);
  EXPECT_GT(m.aveCharWidth, 3);
  EXPECT_LT(m.aveCharWidth, 12);
  EXPECT_GE(m.maxCharWidth, driver->charWidth(small, U'W'));
  // A cell height (a positive LOGFONT height) holds ascent and descent.
  FontMetrics cell = driver->metrics(spec(16, 400, u"", true));
  EXPECT_NEAR(cell.height, 16, 1);
  EXPECT_EQ(driver->charWidth(small, 0x0A), 0);  // control characters take no room
}

TEST_F(WindowFonts, BoldIsHeavierAndAMissingFaceFallsBack) {
  EXPECT_GE(width(spec(14, 700), u"Handheld"), width(spec(14, 400), u"Handheld"));
  EXPECT_EQ(width(spec(14, 400, u"No Such Family Here"), u"Handheld editors"),
            width(spec(14, 400), u"Handheld editors"));
}

// An undecodable byte of a file stands in the text as a lone surrogate: it
// is drawn as one replacement mark within the place measured for it.
TEST_F(WindowFonts, ALoneSurrogateIsOneReplacementMark) {
  window::FontSet fonts;
  std::string error;
  ASSERT_TRUE(fonts.init(error)) << error;
  window::Face& face = fonts.face(spec(14));
  int mark = face.advance(0xFFFD);
  ASSERT_GT(mark, 0);
  for (char32_t c : {char32_t{0xDC80}, char32_t{0xDCFF}, char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_EQ(face.advance(c), mark) << std::hex << static_cast<unsigned>(c);
    const window::Glyph& g = face.glyph(c);
    EXPECT_EQ(g.width, face.glyph(0xFFFD).width) << std::hex << static_cast<unsigned>(c);
    EXPECT_LE(g.offsetX + g.width, mark + 1) << std::hex << static_cast<unsigned>(c);
  }
}

TEST_F(WindowFonts, FamiliesAreTheInstalledOnesSortedOnce) {
  std::vector<std::u16string> f = driver->fontFamilies();
  ASSERT_FALSE(f.empty());
  EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
  EXPECT_EQ(std::adjacent_find(f.begin(), f.end()), f.end());
  for (const auto& name : f) EXPECT_LE(name.size(), 31u);
}

TEST_F(WindowFonts, DrawingAndPresentingNeedNoHost) {
  driver->fillRect(Rect{0, 0, 240, 320}, 0xFFFFFF);
  driver->drawText(4, 4, Rect{0, 0, 240, 320}, spec(12), u"Hello", 5, 0);
  driver->setCaret(true, 10, 4, 14);
  driver->present();
  driver->setTitle(u"Untitled - Quillery");
  InputEvent ev;
  while (driver->poll(ev)) {
  }
  EXPECT_TRUE(driver->hostKeyboard());
}

}  // namespace
}  // namespace display
