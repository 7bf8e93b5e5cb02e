// Registry settings: the value operations, the font values and odd data.
#include <memory>

#include "behaviour/program_steps.h"
#include "display/null.h"

using namespace steps;

namespace {

// Handheld shell on a 640x240 screen, which the shell table in the start-up tests shows to be a
// non-compact start.
scenario::Options Hpc() { return {.shell = u"HPC", .width = 640, .height = 240}; }

// Null display that reports 192 dpi, twice 96, so a height given in points comes out twice as many
// pixels. The points test installs it only for its 192 dpi cases.
struct HighDpiDriver : display::NullDriver {
  using display::NullDriver::NullDriver;
  int dpi() const override { return 192; }
};

// Reads the font values the way window creation does.
LOGFONTW ReadFont(LONG* result) {
  // Starts from known values: height -12, normal weight and the default charset. Any field the
  // stored values do not set keeps these, so a test can tell which fields ReadFontSettings wrote.
  // For example, an empty face name still yields -12 and FW_NORMAL.
  LOGFONTW font = {};
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  *result = ReadFontSettings(MainWindow, key, &font);
  // The key is closed once the font is read, because the record is returned by value and does not
  // depend on the key.
  RegCloseKey(key);
  return font;
}

// Failed reads and deletes must leave the caller's variables alone, and write, read and delete
// must agree with each other.
TEST(Settings, ValueOperationsReportErrorsAndRoundTrip) {
  scenario::Run run(Hpc());
  run.step([] {
    // The 77 is a marker, so a failed read is seen not to overwrite its output.
    DWORD value = 77;
    // The key path does not exist under the current user, so the read fails before any value is
    // looked at.
    EXPECT_NE(ReadSettingDword(HKEY_CURRENT_USER, u"Software\\Nobody\\Here", u"x", &value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 77u) << "a failed read leaves the value";
    EXPECT_NE(DeleteSettingValue(HKEY_CURRENT_USER, u"Software\\Nobody\\Here", u"x"),
              ERROR_SUCCESS);
    // Any nonzero bit pattern would do here; the read must return exactly what was written.
    EXPECT_EQ(WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Probe", 0xDEADBEEF),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Probe", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Text", u"abc"), ERROR_SUCCESS);
    WCHAR text[8] = {};
    // The size is given in bytes: 8 WCHARs of 2 bytes each is 16. After the read it holds the
    // stored size, which is 4 WCHARs ("abc" plus the terminator), so 8 bytes.
    DWORD size = sizeof(text);
    EXPECT_EQ(ReadSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Text", text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 8u) << "the terminator is stored too";
    EXPECT_EQ(std::u16string(text), u"abc");
    // 4 bytes hold only two WCHARs, fewer than the 8 bytes the value needs, so the read must fail
    // and not truncate.
    size = 4;
    EXPECT_NE(ReadSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Text", text, &size),
              ERROR_SUCCESS) << "too small a buffer fails";
    EXPECT_EQ(DeleteSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Probe"), ERROR_SUCCESS);
    EXPECT_NE(ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Probe", &value), ERROR_SUCCESS);
    // Destroying the main window ends the run, so run.start() returns the program's exit code.
    // Each step in these files ends this way or with a close.
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A string value read where a DWORD is expected. The stored bytes of u"1" and its terminator, 0x31
// 0x00 0x00 0x00, read as a little-endian DWORD give 0x31, which is 49.
TEST(Settings, StringOneReadAsDwordIs49) {
  scenario::Run run(Hpc());
  // Values written before run.start() are already in place when the program reads its settings.
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Word Wrap", u"1");
  run.step([] {
    EXPECT_EQ(WordWrapOn, 49);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  // At exit the value goes back as the program held it, 49, not turned into 1.
  EXPECT_EQ(Setting(u"Word Wrap", &present), 49u) << "written back as held";
}

// A REG_DWORD value of only one byte fills the low byte of the setting, and the rest stays zero,
// so {4} reads as 4.
TEST(Settings, ShortDwordFillsTheLowBytes) {
  scenario::Run run(Hpc());
  const BYTE one[1] = {4};
  WriteSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Top Button Role", one, 1, REG_DWORD);
  run.step([] {
    EXPECT_EQ(TopButtonRole, 4);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A face-name value that is present but empty still counts as a face. A custom font is made, the
// editor's original font is recorded, and the other fields keep ReadFont's defaults.
TEST(Settings, EmptyFaceNameStillMakesACustomFont) {
  scenario::Run run(Hpc());
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", u"");
  run.step([] {
    EXPECT_NE(CustomFont, nullptr);
    EXPECT_EQ(OriginalFontRecorded, 1);
    // WM_GETFONT returns the font the editor is drawing with, which must be the custom one.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0)), CustomFont);
    LONG result = -1;
    LOGFONTW font = ReadFont(&result);
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(font.lfFaceName[0], 0);
    EXPECT_EQ(font.lfHeight, -12);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Height and weight alone do not make a custom font: without "Nm" ReadFontSettings reports
// failure.
TEST(Settings, HeightAndWeightWithoutFaceMakeNoCustomFont) {
  scenario::Run run(Hpc());
  // The negative height is stored as its two's-complement DWORD and comes back as LONG -20.
  Seed(u"Ht", static_cast<DWORD>(-20));
  Seed(u"Wt", 700);
  Seed(u"HtInPts", 1);
  run.step([] {
    EXPECT_EQ(CustomFont, nullptr);
    EXPECT_EQ(OriginalFontRecorded, 0);
    LONG result = ERROR_SUCCESS;
    LOGFONTW font = ReadFont(&result);
    EXPECT_NE(result, ERROR_SUCCESS);
    // The values are still read, but not converted without a face name.
    EXPECT_EQ(font.lfHeight, -20);
    EXPECT_EQ(font.lfWeight, 700);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// "It" and "CS" are stored wider than their one-byte fields. Only the low byte is taken, so 0x101
// gives 1 and 0x2FF gives 0xFF. lfQuality has no value and stays at ReadFont's zero.
TEST(Settings, FontValuesGoIntoTheirFields) {
  scenario::Run run(Hpc());
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", u"Courier");
  Seed(u"Ht", static_cast<DWORD>(-16));
  Seed(u"Wt", 700);
  Seed(u"It", 0x101);
  Seed(u"CS", 0x2FF);
  run.step([] {
    LONG result = -1;
    LOGFONTW font = ReadFont(&result);
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Courier");
    EXPECT_EQ(font.lfHeight, -16);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1) << "low byte only";
    EXPECT_EQ(font.lfCharSet, 0xFF) << "low byte only";
    EXPECT_EQ(font.lfQuality, 0);
    EXPECT_NE(CustomFont, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// lfFaceName holds LF_FACESIZE (32) WCHARs, so a 60-character name is cut to 31 plus the
// terminator.
TEST(Settings, LongFaceNameIsCutToTheRecord) {
  scenario::Run run(Hpc());
  std::u16string longName(60, u'F');
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", longName.c_str());
  run.step([] {
    LONG result = -1;
    LOGFONTW font = ReadFont(&result);
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(31, u'F'));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Here the read of the name itself fails, and the start proceeds without a custom font, as if
// there were no "Nm".
TEST(Settings, FaceNameTooLongForTheBufferIsAbsent) {
  scenario::Run run(Hpc());
  std::u16string longName(90, u'F');
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", longName.c_str());
  run.step([] {
    EXPECT_EQ(CustomFont, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// One conversion case: the screen resolution, the stored "Ht", and the lfHeight expected after the
// conversion from points.
struct PointsCase {
  int dpi;
  int height;      // "Ht", or 0 for absent
  LONG expected;
};

TEST(Settings, HeightInPointsIsConvertedAtTheScreenResolution) {
  // Doubling the dpi doubles the result: 1000 gives -14 at 96 dpi and -28 at 192. A negative "Ht"
  // of -13 gives 0 at both. With no "Ht", ReadFont's -12 goes through the conversion too, giving 0
  // at 96 and -1 at 192.
  const PointsCase cases[] = {
      {96, 1000, -14}, {192, 1000, -28}, {96, -13, 0}, {192, -13, 0},
      {96, 0, 0},      {192, 0, -1},     {96, 1200, -16},
  };
  for (const PointsCase& c : cases) {
    scenario::Run run(Hpc());
    WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", u"Face");
    Seed(u"HtInPts", 1);
    // A height of 0 in the table means the value is not written at all.
    if (c.height != 0) Seed(u"Ht", static_cast<DWORD>(c.height));
    run.step([c] {
      // The 192 dpi driver is installed inside the step, before ReadFont. The 96 dpi cases keep
      // the run's own driver.
      if (c.dpi != 96) os::setDriver(std::make_unique<HighDpiDriver>(640, 240, -1));
      LONG result = -1;
      LOGFONTW font = ReadFont(&result);
      EXPECT_EQ(result, ERROR_SUCCESS);
      EXPECT_EQ(font.lfHeight, c.expected) << c.dpi << " dpi, Ht " << c.height;
      DestroyWindow(MainWindow);
    });
    EXPECT_EQ(run.start(), 0);
  }
}

// With "HtInPts" at 0 the stored height is used as it is, with no conversion.
TEST(Settings, HeightInPointsZeroLeavesTheHeight) {
  scenario::Run run(Hpc());
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", u"Face");
  Seed(u"HtInPts", 0);
  Seed(u"Ht", 1000);
  run.step([] {
    LONG result = -1;
    EXPECT_EQ(ReadFont(&result).lfHeight, 1000);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
