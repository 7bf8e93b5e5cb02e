// Writes land whole at CloseHandle: the file holds its old content until
// then, keeps its mode, owner, links and symlinks, and a handle whose write
// failed lands nothing. Files that are not regular are refused at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "devtest.h"
#include "kernel/replace.h"
#include "kernel_fixture.h"

namespace {

using KernelReplace = KernelDeviceTest;

HANDLE openFile(const std::u16string& path, DWORD access, DWORD creation) {
  return CreateFileW(path.c_str(), access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(KernelReplace, TheOldContentStaysUntilTheClose) {
  struct Case {
    DWORD creation;
    bool setEnd;
    const char* expected;
  } cases[] = {
      {OPEN_ALWAYS, false, "NEW content of old"},  // written over from the start
      {OPEN_ALWAYS, true, "NEW"},
      {OPEN_EXISTING, false, "NEW content of old"},
      {CREATE_ALWAYS, false, "NEW"},
      {TRUNCATE_EXISTING, false, "NEW"},
  };
  for (const auto& c : cases) {
    writeHost("Temp/a.txt", "old content of old");
    HANDLE h = openFile(u"\\Temp\\a.txt", GENERIC_WRITE, c.creation);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(writeAll(h, "NEW"));
    if (c.setEnd) {
      ASSERT_TRUE(SetEndOfFile(h));
    }
    EXPECT_EQ(readHost("Temp/a.txt"), "old content of old") << "before the close";
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(readHost("Temp/a.txt"), c.expected) << c.creation;
  }
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(host("Temp"))) entries += !e.path().empty();
  EXPECT_EQ(entries, 1);
}

TEST_F(KernelReplace, ReadsSeeksAndSizesSeeTheOldContentUnderTheNew) {
  writeHost("Temp/rw.txt", "0123456789");
  HANDLE h = openFile(u"\\Temp\\rw.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(writeAll(h, "ab"));
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(writeAll(h, "X"));
  char buf[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/rw.txt"), "ab234X6789");
}

TEST_F(KernelReplace, AFailedWriteLeavesTheOldFileByteIdentical) {
  writeHost("Temp/f.txt", "precious old text");
  HANDLE h = openFile(u"\\Temp\\f.txt", GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_TRUE(writeAll(h, "half of the new "));
  devtest::failWrite(1, ERROR_DISK_FULL);
  EXPECT_FALSE(writeAll(h, "text"));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/f.txt"), "precious old text");
}

TEST_F(KernelReplace, ModeSymlinksAndHardLinksAreKept) {
  writeHost("Temp/target.txt", "old");
  ::chmod(host("Temp/target.txt").c_str(), 0640);
  ASSERT_EQ(::symlink("target.txt", host("Temp/link.txt").c_str()), 0);
  HANDLE h = openFile(u"\\Temp\\link.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(writeAll(h, "through the link"));
  ASSERT_TRUE(CloseHandle(h));
  struct stat st {};
  ASSERT_EQ(::lstat(host("Temp/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(readHost("Temp/target.txt"), "through the link");
  EXPECT_EQ(modeOf(host("Temp/target.txt")), 0640u);

  // A second name of the same file sees the new content: written in place.
  ASSERT_EQ(::link(host("Temp/target.txt").c_str(), host("Temp/second.txt").c_str()), 0);
  h = openFile(u"\\Temp\\target.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(writeAll(h, "both names"));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/second.txt"), "both names");
}

// Only a superuser can give a file to someone else; other users' files are
// written in place, which keeps their owner too.
TEST_F(KernelReplace, TheOwnerIsKept) {
  writeHost("Temp/theirs.txt", "old");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(host("Temp/theirs.txt").c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(host("Temp/theirs.txt").c_str(), &before), 0);
  HANDLE h = openFile(u"\\Temp\\theirs.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(writeAll(h, "new"));
  ASSERT_TRUE(CloseHandle(h));
  struct stat after {};
  ASSERT_EQ(::stat(host("Temp/theirs.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(readHost("Temp/theirs.txt"), "new");
}

TEST_F(KernelReplace, NewFilesArePrivateInTheDeviceAndUsualOutside) {
  HANDLE h = openFile(u"\\Temp\\new.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_TRUE(writeAll(h, "x"));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(modeOf(host("Temp/new.txt")), 0600u);
  EXPECT_EQ(os::kernel::newFileMode(host("Temp/x")), 0600u);
  // Beside the device folder, not in it.
  EXPECT_EQ(os::kernel::newFileMode(std::filesystem::path(host("")).parent_path().parent_path().string() + "/x"),
            0666u);
  // CREATE_NEW never replaces a file that appeared meanwhile.
  h = openFile(u"\\Temp\\race.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  writeHost("Temp/race.txt", "the other one");
  ASSERT_TRUE(writeAll(h, "mine"));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/race.txt"), "the other one");
}

TEST_F(KernelReplace, TemporaryFilesAreNeverFollowedThroughASymlink) {
  // A link planted where a fixed temporary name would be: temporary names
  // are random and created exclusively, so no planted link is written through.
  writeHost("victim.txt", "untouched");
  ASSERT_EQ(::symlink(host("victim.txt").c_str(), host("registry.txt.tmp").c_str()), 0);
  ASSERT_EQ(os::kernel::replaceFileContent(host("registry.txt"), "new hive", 0600), 0);
  EXPECT_EQ(readHost("victim.txt"), "untouched");
  EXPECT_EQ(readHost("registry.txt"), "new hive");
  EXPECT_EQ(modeOf(host("registry.txt")), 0600u);
}

TEST_F(KernelReplace, NonRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(host("Temp/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(host("Temp/folder"));
  struct Case {
    std::string path;
    DWORD access;
  } cases[] = {
      {host("Temp/fifo"), GENERIC_READ},  {host("Temp/fifo"), GENERIC_WRITE},
      {host("Temp/folder"), GENERIC_READ}, {"/dev/zero", GENERIC_READ},
      {"/dev/null", GENERIC_WRITE},
  };
  for (const auto& c : cases) {
    std::u16string path = os::fromUtf8(c.path);
    for (DWORD creation : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(OPEN_ALWAYS)}) {
      if (c.access == GENERIC_READ && creation == OPEN_ALWAYS) continue;
      HANDLE h = openFile(path, c.access, creation);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.path;
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(host("Temp/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

TEST_F(KernelReplace, SizesAreSixtyFourBits) {
  int fd = ::open(host("Temp/big").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) + 5), 0);  // sparse
  ::close(fd);
  HANDLE h = openFile(u"\\Temp\\big", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 1u);
  CloseHandle(h);
  // Writing over the start of it copies no hole: the rest stays sparse.
  h = openFile(u"\\Temp\\big", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(writeAll(h, "head"));
  ASSERT_TRUE(CloseHandle(h));
  struct stat st {};
  ASSERT_EQ(::stat(host("Temp/big").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, (off_t{1} << 32) + 5);
  EXPECT_LT(st.st_blocks * 512, off_t{1} << 20);
  char head[5] = {};
  fd = ::open(host("Temp/big").c_str(), O_RDONLY);
  ASSERT_EQ(::read(fd, head, 5), 5);
  ::close(fd);
  EXPECT_EQ(std::string(head, 5), std::string("head\0", 5));
}

}  // namespace
