// Mapped files: views write the file in place, a flushed view is on the
// disk, share mode 0 holds the file for the life of the handles, and the
// device's files are private and never reached through a planted link.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "kernel_fixture.h"

namespace {

using KernelMapping = KernelDeviceTest;

// Opens a file for mapping with no security attributes and no template; the caller chooses access,
// share mode and creation.
HANDLE openForMapping(const char16_t* path, DWORD access, DWORD share, DWORD creation) {
  return CreateFileForMappingW(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(KernelMapping, AViewWritesTheFileInPlaceAndGrowsItToTheMappingSize) {
  HANDLE f = openForMapping(u"\\Temp\\m.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The high size word is 0 and the low word is 8192. The file on disk already has that size
  // before any view exists.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 8192, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::filesystem::file_size(host("Temp/m.bin")), 8192u);
  // Zero offsets and a zero length map the whole mapping.
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  std::memcpy(p + 4096, "draft", 5);
  // Seen by any reader at once, without a flush or a close.
  EXPECT_EQ(readHost("Temp/m.bin").substr(4096, 5), "draft");
  // A flush of one byte inside the view and a zero-length flush (to the end of the view) succeed.
  // p + 8192 is one byte past the 8192-byte view.
  EXPECT_TRUE(FlushViewOfFile(p + 4100, 1));
  EXPECT_TRUE(FlushViewOfFile(p, 0));
  EXPECT_FALSE(FlushViewOfFile(p + 8192, 1)) << "past the view";
  EXPECT_TRUE(UnmapViewOfFile(p));
  // Unmapping the same address a second time fails.
  EXPECT_FALSE(UnmapViewOfFile(p));
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_EQ(readHost("Temp/m.bin").substr(4096, 5), "draft");
  struct stat st {};
  ASSERT_EQ(::stat(host("Temp/m.bin").c_str(), &st), 0);
  // The file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KernelMapping, ShareModeZeroHoldsTheFileWhileAnyHandleLives) {
  HANDLE f = openForMapping(u"\\Temp\\held.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(m, nullptr);
  void* view = MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // True only when the open fails with ERROR_SHARING_VIOLATION. An open that succeeds is closed at
  // once, so the probe never adds a hold of its own.
  auto readerRefused = [&] {
    HANDLE r = CreateFileW(u"\\Temp\\held.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (r != INVALID_HANDLE_VALUE) {
      CloseHandle(r);
      return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  };
  EXPECT_TRUE(readerRefused());
  CloseHandle(f);
  EXPECT_TRUE(readerRefused()) << "the mapping keeps the hold";
  UnmapViewOfFile(view);
  EXPECT_TRUE(readerRefused());
  CloseHandle(m);
  EXPECT_FALSE(readerRefused()) << "released with the last handle";
  // Another process sees the hold of a live writer and its end.
  f = openForMapping(u"\\Temp\\held.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A separate host open of the file sees the hold as an flock lock. The non-blocking lock fails
  // while the handle is open and succeeds once it is closed.
  int fd = ::open(host("Temp/held.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  CloseHandle(f);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(KernelMapping, RefusalsAreClear) {
  struct Case {
    const char* what;
    DWORD access, creation;
    DWORD error;
  };
  writeHost("Temp/there.bin", "x");
  const Case cases[] = {
      {"create over an existing file", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {"open a missing file", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"create without write access", GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The CREATE_NEW row targets the existing file; the other rows target a missing one.
    const char16_t* name = c.creation == CREATE_NEW ? u"\\Temp\\there.bin" : u"\\Temp\\missing.bin";
    EXPECT_EQ(openForMapping(name, c.access, 0, c.creation), INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A read-only handle maps read-only, and cannot grow the file.
  HANDLE f = openForMapping(u"\\Temp\\there.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A read-only handle cannot give PAGE_READWRITE. It also cannot give a size of 8192, which would
  // grow the 1-byte file.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 8192, nullptr), nullptr);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  // A low offset word of 1 is not on a page boundary.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 1, 0), nullptr) << "an offset off the page";
  auto* p = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 'x');
  UnmapViewOfFile(p);
  CloseHandle(m);
  CloseHandle(f);
  // A link planted in the device is never followed.
  writeHost("outside.bin", "keep");
  // The link in Temp points outside the device. The open is refused, and the target keeps its
  // content.
  std::filesystem::create_symlink(host("outside.bin"), host("Temp/link.bin"));
  EXPECT_EQ(openForMapping(u"\\Temp\\link.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(readHost("outside.bin"), "keep");
}

TEST(KernelTimes, FileTimesAndSystemTimesRoundTrip) {
  // Field order is year, month, day of week, day, hour, minute, second, milliseconds. The day of
  // week passed in is 0 and comes back computed.
  SYSTEMTIME t = {2026, 12, 0, 14, 11, 5, 7, 250};
  FILETIME f = {};
  ASSERT_TRUE(SystemTimeToFileTime(&t, &f));
  // 2026-12-14 11:05:07.250 UTC in 100 ns since 1601.
  const ULONGLONG v = (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  // The seconds from 1601 to 1970 plus the seconds to the given instant are scaled by 10,000,000
  // ticks per second. 250 ms adds 2,500,000 ticks.
  EXPECT_EQ(v, (11644473600ull + 1797246307ull) * 10000000ull + 2500000ull);
  SYSTEMTIME back = {};
  ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
  EXPECT_EQ(back.wYear, 2026);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 14);
  EXPECT_EQ(back.wDayOfWeek, 1);  // a Monday
  EXPECT_EQ(back.wHour, 11);
  EXPECT_EQ(back.wMinute, 5);
  EXPECT_EQ(back.wSecond, 7);
  EXPECT_EQ(back.wMilliseconds, 250);
  // Month 13 is rejected.
  SYSTEMTIME bad = {2026, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &f));
  FILETIME local = {};
  EXPECT_TRUE(FileTimeToLocalFileTime(&f, &local));
}

}  // namespace
