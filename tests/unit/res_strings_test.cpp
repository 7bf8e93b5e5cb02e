/*
 * Checks the string table through LoadStringW. Each IDS_ name from resids.h must load its exact
 * text, and every such name in the header must have a row in kTexts. Absent ids must load nothing,
 * and truncation and zero-capacity calls must behave as the tables state. kTexts ties each macro's
 * spelling to its value through NAMED, so the header scan can compare sets of names while the load
 * test compares texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "res_support.h"
#include "resids.h"

namespace {

using restest::loadString;
using restest::program;

// Keeps each code unit below 0x80 and turns any other into '?', giving printable text for failure
// messages; it is lossy, so exact checks compare the u16string as well.
std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Each name of the string table with the text it must load: a name that
// stands for a wrong number loads a wrong text (or none) and fails here.
struct NamedText {
  const char* name;
  UINT id;
  const char16_t* text;
};
// Expands to the macro's spelled name followed by its value, filling both name and id of a
// NamedText; NAMED(IDS_UNTITLED) gives "IDS_UNTITLED" and then the number it is defined as.
#define NAMED(id) #id, id

const NamedText kTexts[] = {
    // Loaded at start.
    {NAMED(IDS_APP_CAPTION), u"Scrivet"},
    {NAMED(IDS_UNTITLED), u"Untitled"},
    {NAMED(IDS_OPEN_TITLE), u"Open"},
    {NAMED(IDS_SAVEAS_TITLE), u"Save As"},
    // Documents and files.
    {NAMED(IDS_FILE_FILTER), u"Text Files (*.txt)/*.txt/All Files (*.*)/*.*/"},
    {NAMED(IDS_CHANGED_BEFORE), u"The text in the"},
    {NAMED(IDS_CHANGED_AFTER), u"file has changed.\nDo you want to save the changes?"},
    {NAMED(IDS_NOT_FOUND_BEFORE), u"Can not find the"},
    {NAMED(IDS_NOT_FOUND_AFTER), u"file\nDo you want to create a new file?"},
    {NAMED(IDS_WRITE_FAILED), u"Failure occured in writing to the file.  Please confirm if the file is used by "
                              u"the other application or the file is write protected."},
    {NAMED(IDS_CANNOT_OPEN),
     u"The file can not be opened for some reason.  For example, it is a system file and read protected."},
    {NAMED(IDS_HAS_NUL_BYTES), u"This file contains NUL bytes.  It was not opened, because saving it here would "
                               u"lose everything after the first of them."},
    {NAMED(IDS_FILE_BEFORE), u"The"},
    {NAMED(IDS_CHANGED_ELSEWHERE), u"file was changed by another program after it was opened or saved here.\n"
                                   u"Do you want to save over those changes?"},
    {NAMED(IDS_FILE_GONE),
     u"file was deleted or moved away after it was opened.\nDo you want to save it there again?"},
    {NAMED(IDS_CODE_PAGE_LOSS), u"file cannot hold some characters of this text in its code page; they would be "
                                u"saved as question marks.\nDo you want to save anyway?"},
    {NAMED(IDS_DISK_FULL), u"file was not saved: the disk is full."},
    {NAMED(IDS_SAVED_TOO_LARGE), u"file was saved whole, but it is now larger than this editor opens: the next "
                                 u"time, it will be offered to the other editor."},
    // Failures.
    {NAMED(IDS_INTERNAL_ERROR), u"Internal error occured.  Please report the following information to the "
                                u"developer of this software.\n"},
    {NAMED(IDS_ERROR_UNICODE), u"[UNICODE related error]"},
    {NAMED(IDS_ERROR_FILE_IO), u"[File I/O error]"},
    {NAMED(IDS_ERROR_INIT), u"[Initialization error]"},
    {NAMED(IDS_OUT_OF_MEMORY), u"Not enough memory available to complete this operation.  Quit one or more "
                               u"applications to increase available memory, and then try again."},
    // The other editor.
    {NAMED(IDS_LAUNCH_FAILED), u"There was a failure in launching %s."},
    {NAMED(IDS_TOO_LARGE),
     u"This file is too large for Quillery to open.\nWould you like to use %s to read this file?"},
    {NAMED(IDS_DEFAULT_EDITOR), u"Pocket Word:\\Windows\\pword.exe"},
    // Work file and drafts.
    {NAMED(IDS_RESTORE_FAILED), u"The previously edited file can not be retrieved caused by the lack of memory or "
                                u"the file size exceeds 28KB. "},
    {NAMED(IDS_TEXT_KEPT_IN), u"The text was kept in"},
    {NAMED(IDS_WORK_FILE_LOSS),
     u"The text holds characters that the work file cannot keep, so it cannot be kept for the next start."},
    {NAMED(IDS_DRAFT_RESTORE), u"The changes to %s were not saved when the program ended (last changed %s).\n"
                               u"Do you want to restore the unsaved changes?"},
    {NAMED(IDS_DRAFT_KEPT), u"The unsaved changes to %s were kept in %s."},
    {NAMED(IDS_DRAFT_UNREADABLE), u"Unsaved changes that could not be read were kept in %s."},
    // Find.
    {NAMED(IDS_NO_MATCH_BEFORE), u"Cannot find \""},
    {NAMED(IDS_NO_MATCH_AFTER), u"\""},
    {NAMED(IDS_DIRECTION_UP), u"Up"},
    {NAMED(IDS_DIRECTION_DOWN), u"Down"},
    // Menu bar and About.
    {NAMED(IDS_BAR_FORMAT), u"Format"},
    {NAMED(IDS_BAR_HELP), u"Help"},
    {NAMED(IDS_ROLE_NOT_AVAILABLE), u"not available"},
    {NAMED(IDS_ROLE_SMART_MINIMIZE), u"Smart Minimize button"},
    {NAMED(IDS_ROLE_OK), u"Ok button"},
    {NAMED(IDS_ROLE_CLOSE), u"Close button"},
    // A second start.
    {NAMED(IDS_HANDED_OVER), u"%s was handed to the editor that is already running (process %u)."},
    {NAMED(IDS_BROUGHT_TO_FRONT), u"The editor is already running (process %u); it was brought to the front."},
    {NAMED(IDS_HANDOFF_FAILED), u"%s could not be handed to the editor that is already running (process %u)."},
    {NAMED(IDS_START_PENDING_FILE),
     u"%s was not opened: another start of the editor has not shown its window yet. Try again."},
    {NAMED(IDS_START_PENDING), u"Nothing was started: another start of the editor has not shown its window yet. "
                               u"Try again."},
};
#undef NAMED

// The narrowed comparison prints readable text on failure, and the second, exact comparison
// catches differences at or above 0x80 that narrowing hides behind '?'; the default 512-unit
// buffer holds every text listed.
TEST(ResStrings, EachNameLoadsItsText) {
  HINSTANCE m = program();
  for (const NamedText& c : kTexts) {
    EXPECT_EQ(narrow(loadString(m, c.id)), narrow(c.text)) << c.name;
    EXPECT_TRUE(loadString(m, c.id) == c.text) << c.name;
  }
}

// Every string name of the header is checked above, so a new one cannot go
// untied to its text.
TEST(ResStrings, EveryNamedStringIsChecked) {
  // Located relative to this source file, two directories up and then res/resids.h, so the result
  // depends on the source tree rather than the working directory.
  const std::filesystem::path header =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "res" / "resids.h";
  std::ifstream in(header);
  ASSERT_TRUE(in) << header;
  std::set<std::string> named;
  // Captures the IDS_ name of a #define line; names with other prefixes, such as the BAR_CAPTION_
  // ones, are not collected.
  const std::regex define(R"(#define\s+(IDS_\w+)\s)");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, define)) named.insert(m[1]);
  }
  std::set<std::string> checked;
  for (const NamedText& c : kTexts) checked.insert(c.name);
  // Equal sets mean no header name lacks a row and no row names something the header lacks;
  // duplicate rows would collapse into one entry.
  EXPECT_EQ(named, checked);
}

TEST(ResStrings, MissingIdsGiveZero) {
  HINSTANCE m = program();
  // The menu-bar captions are not strings; 40037 shares a block with present
  // strings, 1 is in a block that does not exist.
  for (UINT id : {1, BAR_CAPTION_EDIT, BAR_CAPTION_FILE, BAR_CAPTION_MENU, 40037, 40079, 65535}) {
    // Pre-filling with '#' lets the check below prove the call wrote a terminator even though it
    // loads nothing.
    WCHAR buf[8] = {u'#', u'#'};
    EXPECT_EQ(LoadStringW(m, id, buf, 8), 0) << id;
    EXPECT_EQ(buf[0], 0) << id;
  }
}

// Capacity counts the terminator, so at most capacity - 1 characters come back: "Untitled" (8)
// needs 16 or at least 9 to return whole, and capacity 8 gives "Untitle" (7); rows with a null
// text check only count and terminator, as in capacity 30 giving 29 characters.
TEST(ResStrings, TruncationTable) {
  HINSTANCE m = program();
  struct Case {
    UINT id;
    int capacity;
    int count;
    const char16_t* text;
  } cases[] = {
      {IDS_APP_CAPTION, 1, 0, u""},
      {IDS_APP_CAPTION, 2, 1, u"S"},
      {IDS_APP_CAPTION, 7, 6, u"Scrive"},
      {IDS_APP_CAPTION, 8, 7, u"Scrivet"},
      {IDS_APP_CAPTION, 20, 7, u"Scrivet"},
      {IDS_UNTITLED, 16, 8, u"Untitled"},
      {IDS_UNTITLED, 8, 7, u"Untitle"},
      {IDS_NO_MATCH_BEFORE, 14, 13, u"Cannot find \""},
      {IDS_NO_MATCH_BEFORE, 5, 4, u"Cann"},
      {IDS_WRITE_FAILED, 160, 132, nullptr},
      {IDS_RESTORE_FAILED, 30, 29, nullptr},
  };
  for (const Case& c : cases) {
    // Four spare '#' units past capacity expose any write beyond the buffer the call was told
    // about.
    std::vector<WCHAR> buf(c.capacity + 4, u'#');
    int n = LoadStringW(m, c.id, buf.data(), c.capacity);
    EXPECT_EQ(n, c.count) << c.id << "/" << c.capacity;
    // The terminator must sit right after the returned count.
    EXPECT_EQ(buf[n], 0) << c.id << "/" << c.capacity;
    EXPECT_EQ(buf[c.capacity], u'#') << "wrote past capacity " << c.id;
    if (c.text) {
      EXPECT_TRUE(std::u16string(buf.data()) == c.text) << c.id << "/" << c.capacity;
    }
  }
}

// With capacity 0 the call returns 0 and leaves the buffer untouched, not even writing a
// terminator, unlike a missing id, where buf[0] becomes 0.
TEST(ResStrings, ZeroCapacityIsRefused) {
  WCHAR buf[2] = {u'#', u'#'};
  EXPECT_EQ(LoadStringW(program(), IDS_APP_CAPTION, buf, 0), 0);
  EXPECT_EQ(buf[0], u'#');
}

// program() runs first so the module is registered before the null handle is resolved to it.
TEST(ResStrings, NullModuleMeansTheProgram) {
  program();
  EXPECT_TRUE(loadString(nullptr, IDS_BAR_HELP) == u"Help");
}

}  // namespace
