// The resource compiler run on small scripts: the bytes it emits and its
// messages for bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Found relative to this source file, so the test does not depend on the working directory.
const fs::path kCompiler = fs::path(__FILE__).parent_path() / ".." / ".." / "tools" / "rescomp.py";

struct Result {
  // Stays -1 until `compile` stores the exit status.
  int status = -1;
  std::string errors;
  std::string output;
};

class Compiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id only; each test's TearDown removes it and the next SetUp
    // recreates it.
    dir_ = fs::temp_directory_path() / ("quillery-rescomp-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  Result compile(const std::string& script) {
    write("t.rc", script);
    fs::path out = dir_ / "t.cpp", err = dir_ / "err.txt";
    // Removing the old output makes sure a failed run leaves no file. A missing file reads as an
    // empty string, which the "no output on error" checks rely on.
    fs::remove(out);
    // The last argument names the generated table, which appears as `Table` in the expected
    // output; stderr goes to a file so messages can be compared.
    std::string cmd = "python3 '" + kCompiler.string() + "' '" + (dir_ / "t.rc").string() + "' '" + out.string() +
                      "' Table 2> '" + err.string() + "'";
    Result r;
    // The shell's exit status is nonzero whenever the script fails.
    r.status = std::system(cmd.c_str());
    std::ifstream e(err), o(out);
    r.errors.assign(std::istreambuf_iterator<char>(e), {});
    r.output.assign(std::istreambuf_iterator<char>(o), {});
    return r;
  }

  // The bytes of the nth resource array in the generated source.
  static std::vector<int> bytes(const std::string& output, int n = 0) {
    // Arrays are named r0, r1 and so on in the generated source, so n picks one.
    std::string head = "r" + std::to_string(n) + "[] = {";
    std::size_t at = output.find(head);
    // An absent array gives an empty vector, which fails any byte comparison.
    if (at == std::string::npos) return {};
    std::size_t end = output.find("};", at);
    std::string body = output.substr(at + head.size(), end - at - head.size());
    std::vector<int> out;
    // Reads the two lowercase hex digits after each "0x" between the array's opening brace and the
    // next "};".
    std::regex hex("0x([0-9a-f]{2})");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), hex); it != std::sregex_iterator(); ++it)
      out.push_back(std::stoi((*it)[1].str(), nullptr, 16));
    return out;
  }

  fs::path dir_;
};

TEST_F(Compiler, StringBlocksHoldSixteenCountedStrings) {
  // Ids 17 and 31 both fall in block 17 / 16 + 1 = 2, with the string escapes resolved.
  Result r = compile("STRINGTABLE\nBEGIN\n  17 \"a\\n\\\"\"\n  31, \"\\\\\"\nEND\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  // Block 2 holds ids 16..31: empty, "a\n\"" (3 units), 14 empty, then "\".
  std::vector<int> want = {0, 0, 3, 0, 'a', 0, '\n', 0, '"', 0};
  for (int i = 0; i < 13; ++i) want.insert(want.end(), {0, 0});
  want.insert(want.end(), {1, 0, '\\', 0});
  EXPECT_EQ(bytes(r.output), want);
  // Type 6 is RT_STRING, name 2 is the block, and 40 bytes is 10 for ids 16 and 17, 26 for the 13
  // empty ids 18 to 30, and 4 for id 31.
  EXPECT_NE(r.output.find("{MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(2), r0, 40u}"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("extern \"C\" const os::ResourceTable Table = {1u, entries};"), std::string::npos);
}

TEST_F(Compiler, MenuTemplateWithSeparatorAndEndFlags) {
  Result r = compile("MENU 7 { POPUP \"F\" { MENUITEM \"N\", 5\n MENUITEM SEPARATOR } }");
  ASSERT_EQ(r.status, 0) << r.errors;
  std::vector<int> want = {0, 0, 0, 0,                           // header
                           0x90, 0, 'F', 0, 0, 0,                // last popup
                           0, 0, 5, 0, 'N', 0, 0, 0,             // item 5
                           0x80, 0, 0, 0, 0, 0};                 // last: separator
  EXPECT_EQ(bytes(r.output), want);
}

TEST_F(Compiler, DialogItemsAreDwordAligned) {
  Result r = compile(
      "DIALOG 1 0, 0, 10, 20\nSTYLE WS_POPUP\nCAPTION \"A\"\n{\n"
      "  CONTROL 101, -1, STATIC, WS_CHILD | SS_ICON, 1, 2, 3, 4\n"
      "  CONTROL \"x\", 9, \"Custom\", 0x5, -1, 0, 1, 1\n}\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  std::vector<int> b = bytes(r.output);
  // Header 18 + menu 2 + class 2 + "A" 4 = 26, first item at 28.
  ASSERT_GE(b.size(), 28u + 18u);
  // WS_POPUP alone sets the high bit of the first 32-bit style word.
  EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24, static_cast<int>(0x80000000u));
  // The item count of a dialog template sits at byte offset 8, after the style and extended-style
  // words.
  EXPECT_EQ(b[8], 2);
  // Two zero padding bytes bring the first item up to offset 28.
  EXPECT_EQ(std::vector<int>(b.begin() + 26, b.begin() + 28), (std::vector<int>{0, 0}));
  std::vector<int> item1(b.begin() + 28, b.begin() + 28 + 28);
  EXPECT_EQ(item1, (std::vector<int>{0x03, 0, 0, 0x40, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x82, 0, 0xFF, 0xFF, 101, 0, 0, 0}));
  // The first item is 28 bytes, so the second starts at 56, already on a 4-byte boundary.
  std::vector<int> item2(b.begin() + 56, b.end());
  EXPECT_EQ(item2, (std::vector<int>{5, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 1, 0, 9, 0, 'C', 0, 'u', 0,
                                     's', 0, 't', 0, 'o', 0, 'm', 0, 0, 0, 'x', 0, 0, 0, 0, 0}));
}

TEST_F(Compiler, IncludeAndDefine) {
  write("inc.rc", "#define THE_ID 0x20\n");
  Result r = compile("#include \"inc.rc\"\nRCDATA THE_ID { THE_ID | 1, TBSTATE_ENABLED }\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  // THE_ID | 1 is 0x21, and TBSTATE_ENABLED contributes 4.
  EXPECT_EQ(bytes(r.output), (std::vector<int>{0x21, 0, 4, 0}));
  // The resource name 0x20 appears in the table in decimal as 32.
  EXPECT_NE(r.output.find("MAKEINTRESOURCEW(32)"), std::string::npos);
}

// The header of names the program shares: comments, #pragma once and
// #define lines; read twice when two scripts include it.
TEST_F(Compiler, HeaderOfNames) {
  write("ids.h",
        "// names\n#pragma once\n/* two\n lines */\n#define IDS_A 0x20\n#define IDM_A 0x20  // another table\n"
        "#define IDC_NONE (-1)\n");
  write("inc.rc", "#include \"ids.h\"\n");
  Result r = compile("#include \"ids.h\"\n#include \"inc.rc\"\nSTRINGTABLE { IDS_A \"a\" }\n"
                     "RCDATA 1 { IDM_A, IDC_NONE }\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  // IDS_A and IDM_A share 0x20 but belong to different tables, so no error is raised. IDC_NONE,
  // written as (-1), is emitted as 0xFFFF.
  EXPECT_EQ(bytes(r.output, 0), (std::vector<int>{0x20, 0, 0xFF, 0xFF}));
}

// A name mistyped, a number given to two names of one table, a name given two
// numbers, or a header line the compiler does not take: each stops the build.
TEST_F(Compiler, BadNamesAreReportedWithTheirLine) {
  struct Case {
    const char* header;
    const char* script;
    const char* message;
  } cases[] = {
      {"#define IDS_APP 7\n", "STRINGTABLE { IDS_APQ \"a\" }", "t.rc:2: error: unknown name 'IDS_APQ'"},
      {"#define IDS_A 7\n\n#define IDS_B 7\n", "STRINGTABLE { IDS_A \"a\" }",
       "ids.h:3: error: IDS_B has the number 7 of IDS_A"},
      {"#define IDS_A 7\n#define IDS_A 8\n", "STRINGTABLE { IDS_A \"a\" }",
       "ids.h:2: error: IDS_A defined again as 8"},
      {"#define IDS_A 7\nconstexpr int IDS_B = 8;\n", "STRINGTABLE { IDS_A \"a\" }",
       "ids.h:2: error: a header holds only #define lines"},
      {"#define IDS_A (7\n", "STRINGTABLE { IDS_A \"a\" }", "ids.h:1: error: a header holds only #define lines"},
      {"#define IDD_A 7\n", "#define IDD_B 7\nDIALOG IDD_B 0,0,1,1 { }", "t.rc:2: error: IDD_B has the number 7"},
  };
  for (const Case& c : cases) {
    // Each case rewrites ids.h, so no case sees an earlier case's names.
    write("ids.h", c.header);
    Result r = compile(std::string("#include \"ids.h\"\n") + c.script);
    EXPECT_NE(r.status, 0) << c.script;
    // Messages are prefixed with the file and line of the fault, which may be the header rather
    // than the script.
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << "got: " << r.errors << " want: " << c.message;
    EXPECT_TRUE(r.output.empty()) << "no output on error";
  }
}

TEST_F(Compiler, BadInputIsReportedWithItsLine) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"// one\nSTRINGTABLE { 1 \"a\"\n 1 \"b\" }", "t.rc:3: error: string 1 defined twice"},
      {"\n\nMENU 5 { POPUP \"x\" { MENUITEM \"y\" 3 } }", "t.rc:3: error: expected ',' before menu item id"},
      {"DIALOG 1 0,0,1,1\nSTYLE WS_BOGUS { }", "t.rc:2: error: unknown name 'WS_BOGUS'"},
      {"STRINGTABLE {\n 1 \"bad \\q\" }", "t.rc:2: error: unknown escape"},
      {"RCDATA 3 {\n\n 70000 }", "t.rc:3: error: value 70000 does not fit in 16 bits"},
      {"MENU 4 {", "error: unexpected end of script"},
      {"DIALOG 2 0,0,1,1 STYLE DS_SETFONT { }", "t.rc:1: error: DS_SETFONT needs a FONT statement"},
      {"\n#include \"nope.rc\"", "t.rc:2: error: cannot find included script 'nope.rc'"},
      {"FOO 1", "t.rc:1: error: expected a resource statement"},
      {"ICON 1 \"16 32\"", "t.rc:1: error: icon description"},
      {"RCDATA 1 { 1 }\nRCDATA 1 { 2 }", "t.rc:2: error: resource 1 of type 10 defined twice"},
      {"ACCELERATORS 1 { \"AB\", 3 }", "t.rc:1: error: accelerator key"},
  };
  for (const Case& c : cases) {
    // Every case must fail with a nonzero status, print its message and write no output file.
    Result r = compile(c.script);
    EXPECT_NE(r.status, 0) << c.script;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << "got: " << r.errors << " want: " << c.message;
    EXPECT_TRUE(r.output.empty()) << "no output on error";
  }
}

}  // namespace
