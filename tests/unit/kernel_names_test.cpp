// Host names through UTF-16 and back, and named mutexes between processes.
#include <sys/wait.h>
#include <unistd.h>

#include "kernel_fixture.h"

namespace {

TEST(HostNames, EveryByteStringSurvivesTheRoundTrip) {
  const std::string cases[] = {
      "plain.txt",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",  // valid UTF-8 stays text
      "caf\xe9.txt",                               // Latin-1
      "\xff\xfe\x80",                              // no lead byte at all
      "\xc0\xaf",                                  // overlong slash
      "\xed\xa0\x80",                              // an encoded surrogate
      "\xe2\x82",                                  // cut short at the end
      "\xe2\x82x",                                 // cut short in the middle
      "\xf5\x80\x80\x80",                          // beyond U+10FFFF
      "\xf4\x90\x80\x80",
  };
  for (const std::string& bytes : cases) {
    std::u16string wide = os::fromHostName(bytes);
    EXPECT_EQ(os::toHostName(wide), bytes) << bytes;
  }
  // Text stays text; only the stray bytes are escaped.
  EXPECT_EQ(os::fromHostName("caf\xc3\xa9"), u"caf\u00e9");
  EXPECT_EQ(os::fromHostName("caf\xe9"), u"caf\xdce9");
  // The display's conversion never writes a stray byte to the screen.
  EXPECT_EQ(os::toUtf8(os::fromHostName("\xff")), "\xef\xbf\xbd");
}

TEST(HostNames, ExhaustiveShortStrings) {
  // Every string of up to two bytes, and three-byte ones around the edges.
  for (int a = 0; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string s(1, static_cast<char>(a));
      if (b >= 0) s += static_cast<char>(b);
      ASSERT_EQ(os::toHostName(os::fromHostName(s)), s);
      for (int c : {0x80, 0xBF, 0xC2, 0xFF}) {
        ASSERT_EQ(os::toHostName(os::fromHostName(s + static_cast<char>(c))), s + static_cast<char>(c));
      }
    }
  }
}

class KernelNames : public KernelDeviceTest {};

TEST_F(KernelNames, FilesAreFoundOpenedAndWrittenByTheirOwnName) {
  const std::string name = "doc \xe9\xff.txt";
  writeHost("My Documents/" + name, "abc");
  writeHost("My Documents/doc \xc3\xa9\xc3\xbf.txt", "other");  // what a lossy mapping would hit
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(u"\\My Documents\\doc *", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::u16string listed;
  do {
    if (os::toHostName(found.cFileName) == name) listed = found.cFileName;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  ASSERT_FALSE(listed.empty());
  std::u16string path = u"\\My Documents\\" + listed;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "abc");
  ASSERT_TRUE(WriteFile(f, "d", 1, &n, nullptr));
  CloseHandle(f);
  EXPECT_EQ(readHost("My Documents/" + name), "abcd");
  EXPECT_EQ(readHost("My Documents/doc \xc3\xa9\xc3\xbf.txt"), "other");
}

TEST_F(KernelNames, NamedMutexIsOwnedByOneProcessAtATime) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Quill/ery");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The name cannot leave the runtime folder.
  EXPECT_TRUE(hostExists("run/Quill%2Fery.mutex"));

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // Another process sees the mutex owned, cannot take it, and gets it once
    // the owner lets go.
    HANDLE other = CreateMutexW(nullptr, TRUE, u"Quill/ery");
    int code = other && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
    if (WaitForSingleObject(other, 0) != WAIT_TIMEOUT) code |= 2;
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) code |= 4;
    if (WaitForSingleObject(other, 10000) != WAIT_OBJECT_0) code |= 8;
    if (!ReleaseMutex(other) || ReleaseMutex(other)) code |= 16;
    ::_exit(code);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_TRUE(ReleaseMutex(first));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(first));

  // A process that ends, however it ends, owns nothing any more.
  child = ::fork();
  if (child == 0) {
    CreateMutexW(nullptr, TRUE, u"held");
    ::kill(::getpid(), SIGKILL);
  }
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  HANDLE after = CreateMutexW(nullptr, TRUE, u"held");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(after);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, nullptr), nullptr);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
