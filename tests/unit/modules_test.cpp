/*
 * Tests module loading with `LoadLibraryW`, `GetModuleHandleW`, `GetProcAddressW`,
 * `GetModuleFileNameW` and `FreeLibrary` against a throwaway device tree. The `Modules` fixture
 * saves `os::profile()`, points its device root and program folder at fresh temporary folders, and
 * restores the saved profile after each test. `put()` copies a built library or fixture under a
 * chosen name into one of these folders before the load. The tests cover search order, resource
 * lookup in a loaded module versus the program, reference counting, entry points, the program's
 * own module and the error codes left on failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "res_support.h"

namespace fs = std::filesystem;

namespace {

// Built libraries and fixtures are copied from this folder, which is fixed at compile time.
const std::string kBuild = QUILLERY_BUILD_DIR;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A temporary device root and program folder; the profile points at them.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = os::profile();
    // The folder name carries the process id and the test name, so concurrent runs and separate
    // tests never share a folder.
    root_ = fs::temp_directory_path() / ("quillery-modules-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes whatever a crashed earlier run may have left, so each test starts from empty
    // folders.
    fs::remove_all(root_);
    fs::create_directories(root_ / "device" / "Windows");
    fs::create_directories(root_ / "prog");
    os::profile().deviceRoot = (root_ / "device").string();
    os::profile().programDir = (root_ / "prog").string();
    program_ = restest::program();
  }
  void TearDown() override {
    os::profile() = saved_;
    fs::remove_all(root_);
  }
  void put(const std::string& built, const fs::path& dir, const std::string& as) {
    // Overwriting lets a test place a different library under a name that is already taken.
    fs::copy_file(kBuild + "/" + built, dir / as, fs::copy_options::overwrite_existing);
  }
  fs::path root_;
  os::Profile saved_;
  HINSTANCE program_ = nullptr;
};

TEST_F(Modules, ResourceModuleFoundInTheDeviceWindowsFolder) {
  put("modules/quilx.dll", root_ / "device" / "Windows", "quilx.dll");
  HMODULE m = LoadLibraryW(u"quilx.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, program_);
  EXPECT_TRUE(restest::loadString(m, 40070) == u"Scrivet");
  EXPECT_TRUE(restest::loadString(m, 40101) == u"Down");
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(123), RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(106), RT_MENU), nullptr);
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(103), RT_RCDATA), nullptr);
  // Icons and accelerators stay with the program.
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(107), RT_ACCELERATOR), nullptr);
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(123), RT_GROUP_ICON), nullptr);
  EXPECT_NE(FindResourceW(program_, MAKEINTRESOURCEW(107), RT_ACCELERATOR), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(Modules, ModuleAndProgramTablesAreSeparate) {
  put("modules/quilx.dll", root_ / "prog", "quilx.dll");
  HMODULE m = LoadLibraryW(u"quilx.dll");
  ASSERT_NE(m, nullptr);
  HRSRC fromModule = FindResourceW(m, MAKEINTRESOURCEW(105), RT_DIALOG);
  HRSRC fromProgram = FindResourceW(program_, MAKEINTRESOURCEW(105), RT_DIALOG);
  ASSERT_NE(fromModule, nullptr);
  ASSERT_NE(fromProgram, nullptr);
  // Both hold dialog 105 with the same size and bytes, but at different addresses, so each module
  // reads from its own table.
  EXPECT_NE(LoadResource(m, fromModule), LoadResource(program_, fromProgram));
  EXPECT_EQ(SizeofResource(m, fromModule), SizeofResource(program_, fromProgram));
  EXPECT_EQ(std::memcmp(LoadResource(m, fromModule), LoadResource(program_, fromProgram),
                        SizeofResource(m, fromModule)),
            0);
  FreeLibrary(m);
}

TEST_F(Modules, BesideTheProgramComesFirst) {
  put("modules/quilx.dll", root_ / "prog", "quilx.dll");
  // A different library with the same name sits in the device Windows folder; the string and path
  // checks show the program folder copy wins.
  put("fixtures/nopick.dll", root_ / "device" / "Windows", "quilx.dll");
  HMODULE m = LoadLibraryW(u"quilx.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(restest::loadString(m, 40070) == u"Scrivet");
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
  EXPECT_GT(n, 0u);
  EXPECT_TRUE(std::u16string(path).find(u"/prog/quilx.dll") != std::u16string::npos);
  FreeLibrary(m);
}

TEST_F(Modules, MissingModule) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"quilx.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  // A device path to a file that does not exist fails with the same not-found code as a bare name.
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Modules, FileThatIsNoLibrary) {
  // A file with the right name but no loadable contents is refused with ERROR_BAD_EXE_FORMAT
  // rather than not-found.
  std::ofstream(root_ / "prog" / "junk.dll") << "not a shared object";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"junk.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(Modules, DevicePathAndHostPath) {
  put("fixtures/pickdoc.dll", root_ / "device" / "Windows", "pickdoc.dll");
  HMODULE a = LoadLibraryW(u"\\Windows\\pickdoc.dll");
  ASSERT_NE(a, nullptr);
  HMODULE b = LoadLibraryW(wide((root_ / "device" / "Windows" / "pickdoc.dll").string()).c_str());
  // The device path and the host path name one file, so the second load returns the same handle
  // and adds a reference.
  EXPECT_EQ(a, b) << "the same file is the same module";
  // Lookup by name ignores case.
  EXPECT_EQ(GetModuleHandleW(u"PICKDOC.DLL"), a);
  EXPECT_TRUE(FreeLibrary(a));
  // The first FreeLibrary drops one of two references, so the module stays loaded until the
  // second.
  EXPECT_EQ(GetModuleHandleW(u"pickdoc.dll"), a) << "still referenced once";
  EXPECT_TRUE(FreeLibrary(b));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"pickdoc.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Modules, PickDocEntryPoint) {
  put("fixtures/pickdoc.dll", root_ / "device" / "Windows", "pickdoc.dll");
  HMODULE m = LoadLibraryW(u"pickdoc.dll");
  ASSERT_NE(m, nullptr);
  auto pick = reinterpret_cast<PickDocProc>(GetProcAddressW(m, u"PickDoc"));
  ASSERT_NE(pick, nullptr);
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = OPENFILENAMEW_DEVICE_SIZE;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  EXPECT_EQ(pick(0, &ofn), 1);
  EXPECT_TRUE(std::u16string(file) == u"\\My Documents\\picked.txt");
  // A library without resources has no table.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  // Only the fact that an error is set is checked, not which code.
  EXPECT_NE(GetLastError(), 0u);
  FreeLibrary(m);
}

TEST_F(Modules, LibraryWithoutTheEntryPoint) {
  put("fixtures/nopick.dll", root_ / "device" / "Windows", "pickdoc.dll");
  HMODULE m = LoadLibraryW(u"pickdoc.dll");
  ASSERT_NE(m, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(m, u"PickDoc"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // The fixture exports another symbol, so the failure above is specific to the missing name and
  // not to the library.
  EXPECT_NE(GetProcAddressW(m, u"SomethingElse"), nullptr);
  FreeLibrary(m);
}

TEST_F(Modules, ProgramModule) {
  EXPECT_EQ(GetModuleHandleW(nullptr), program_);
  EXPECT_EQ(os::moduleResources(program_), &ProgramResources);
  WCHAR path[64];
  // "/opt/quillery/quilx.exe" is 23 characters, returned without the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 64), 23u);
  EXPECT_TRUE(std::u16string(path) == u"/opt/quillery/quilx.exe");
  // A 5-unit buffer holds 4 characters plus the terminator, so the path is cut to "/opt".
  EXPECT_EQ(GetModuleFileNameW(program_, path, 5), 4u);
  EXPECT_TRUE(std::u16string(path) == u"/opt");
  // Freeing the program module reports success but leaves the program handle in place.
  EXPECT_TRUE(FreeLibrary(program_));
  EXPECT_EQ(GetModuleHandleW(nullptr), program_);
}

TEST_F(Modules, BadHandles) {
  SetLastError(0);
  // The address of a member is no module handle, so the free fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&saved_)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddressW(nullptr, u"PickDoc"), nullptr);
}

}  // namespace
