#include <gtest/gtest.h>

#include "res_support.h"

namespace {

using restest::loadString;
using restest::program;

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(ResStrings, ProgramTexts) {
  HINSTANCE m = program();
  struct Case {
    UINT id;
    const char16_t* text;
  } cases[] = {
      {40038, u"file has changed.\nDo you want to save the changes?"},
      {40039, u"Open"},
      {40040, u"Save As"},
      {40052, u"Text Files (*.txt)/*.txt/All Files (*.*)/*.*/"},
      {40061, u"Internal error occured.  Please report the following information to the developer of this software.\n"},
      {40066, u"[UNICODE related error]"},
      {40067, u"[File I/O error]"},
      {40069, u"[Initialization error]"},
      {40070, u"Scrivet"},
      {40071, u"Untitled"},
      {40072, u"Can not find the"},
      {40073, u"file\nDo you want to create a new file?"},
      {40074, u"Cannot find \""},
      {40075, u"Failure occured in writing to the file.  Please confirm if the file is used by the other "
              u"application or the file is write protected."},
      {40076, u"There was a failure in launching %s."},
      {40078, u"This file is too large for Quillery to open.\nWould you like to use %s to read this file?"},
      {40080, u"Not enough memory available to complete this operation.  Quit one or more applications to "
              u"increase available memory, and then try again."},
      {40081, u"The previously edited file can not be retrieved caused by the lack of memory or the file size "
              u"exceeds 28KB. "},
      {40082, u"The text in the"},
      {40083, u"\""},
      {40084, u"Pocket Word:\\Windows\\pword.exe"},
      {40090, u"Format"},
      {40091, u"Help"},
      {40100, u"Up"},
      {40101, u"Down"},
      {40102, u"The file can not be opened for some reason.  For example, it is a system file and read protected."},
      {40111, u"not available"},
      {40112, u"Smart Minimize button"},
      {40113, u"Ok button"},
      {40114, u"Close button"},
  };
  for (const Case& c : cases) EXPECT_EQ(narrow(loadString(m, c.id)), narrow(c.text)) << c.id;
  for (const Case& c : cases) EXPECT_TRUE(loadString(m, c.id) == c.text) << c.id;
}

TEST(ResStrings, MissingIdsGiveZero) {
  HINSTANCE m = program();
  // 5, 2 and 9 caption menu-bar buttons but are not strings; 40037 shares a
  // block with present strings, 1 is in a block that does not exist.
  for (UINT id : {1u, 2u, 5u, 9u, 40037u, 40079u, 65535u}) {
    WCHAR buf[8] = {u'#', u'#'};
    EXPECT_EQ(LoadStringW(m, id, buf, 8), 0) << id;
    EXPECT_EQ(buf[0], 0) << id;
  }
}

TEST(ResStrings, TruncationTable) {
  HINSTANCE m = program();
  struct Case {
    UINT id;
    int capacity;
    int count;
    const char16_t* text;
  } cases[] = {
      {40070, 1, 0, u""},           {40070, 2, 1, u"S"},          {40070, 7, 6, u"Scrive"},
      {40070, 8, 7, u"Scrivet"},    {40070, 20, 7, u"Scrivet"},   {40071, 16, 8, u"Untitled"},
      {40071, 8, 7, u"Untitle"},    {40074, 14, 13, u"Cannot find \""},
      {40074, 5, 4, u"Cann"},       {40075, 160, 132, nullptr},   {40081, 30, 29, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> buf(c.capacity + 4, u'#');
    int n = LoadStringW(m, c.id, buf.data(), c.capacity);
    EXPECT_EQ(n, c.count) << c.id << "/" << c.capacity;
    EXPECT_EQ(buf[n], 0) << c.id << "/" << c.capacity;
    EXPECT_EQ(buf[c.capacity], u'#') << "wrote past capacity " << c.id;
    if (c.text) {
      EXPECT_TRUE(std::u16string(buf.data()) == c.text) << c.id << "/" << c.capacity;
    }
  }
}

TEST(ResStrings, ZeroCapacityIsRefused) {
  WCHAR buf[2] = {u'#', u'#'};
  EXPECT_EQ(LoadStringW(program(), 40070, buf, 0), 0);
  EXPECT_EQ(buf[0], u'#');
}

TEST(ResStrings, NullModuleMeansTheProgram) {
  program();
  EXPECT_TRUE(loadString(nullptr, 40091) == u"Help");
}

}  // namespace
