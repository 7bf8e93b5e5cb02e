// Writes land whole at CloseHandle: the file holds its old content until
// then, keeps its mode, owner, links and symlinks, and a handle whose write
// failed lands nothing. Files that are not regular are refused at once.
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
  // Host files outside the device folder: a symlink is followed.
  const std::string outside = root_ + ".host";
  std::filesystem::create_directory(outside);
  std::ofstream(outside + "/target.txt") << "old";
  ::chmod((outside + "/target.txt").c_str(), 0640);
  ASSERT_EQ(::symlink("target.txt", (outside + "/link.txt").c_str()), 0);
  HANDLE h = openFile(os::fromUtf8(outside + "/link.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(writeAll(h, "through the link"));
  ASSERT_TRUE(CloseHandle(h));
  struct stat st {};
  ASSERT_EQ(::lstat((outside + "/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  std::ifstream in(outside + "/target.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "through the link");
  EXPECT_EQ(modeOf(outside + "/target.txt"), 0640u);
  std::filesystem::remove_all(outside);

  // In the device folder a link planted at a name is replaced, never
  // written through.
  writeHost("victim.txt", "untouched");
  ASSERT_EQ(::symlink(host("victim.txt").c_str(), host("Temp/planted.txt").c_str()), 0);
  h = openFile(u"\\Temp\\planted.txt", GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_TRUE(writeAll(h, "mine"));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("victim.txt"), "untouched");
  ASSERT_EQ(::lstat(host("Temp/planted.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readHost("Temp/planted.txt"), "mine");
  ASSERT_EQ(::symlink(host("victim.txt").c_str(), host("Temp/read.txt").c_str()), 0);
  EXPECT_EQ(openFile(u"\\Temp\\read.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE) << "nor read through";

  // A second name of the same file sees the new content: written in place.
  writeHost("Temp/target.txt", "old");
  ASSERT_EQ(::link(host("Temp/target.txt").c_str(), host("Temp/second.txt").c_str()), 0);
  h = openFile(u"\\Temp\\target.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(writeAll(h, "both names"));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/second.txt"), "both names");
}

// The kernel's protected_symlinks rule, applied whatever the host's setting:
// in a sticky folder others may write in, a link is followed only by its
// owner or when the folder's owner made it.
TEST_F(KernelReplace, LinksInStickyFoldersFollowTheKernelsRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a link of another user";
  const std::string outside = root_ + ".host";
  std::filesystem::create_directories(outside + "/sticky");
  ::chmod((outside + "/sticky").c_str(), 01777);
  std::ofstream(outside + "/secret") << "root only";
  ::chmod((outside + "/secret").c_str(), 0600);
  const std::string link = outside + "/sticky/doc.txt";
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    HANDLE h = openFile(os::fromUtf8(link), access, OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << access;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // Through a folder link too, and as a link to a file to create.
  ASSERT_EQ(::symlink(outside.c_str(), (outside + "/sticky/dir").c_str()), 0);
  ASSERT_EQ(::lchown((outside + "/sticky/dir").c_str(), 65534, 65534), 0);
  EXPECT_EQ(openFile(os::fromUtf8(outside + "/sticky/dir/new.txt"), GENERIC_WRITE, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
  // A file swapped for such a link while it is being written: the write
  // does not land, neither in the link's target nor over the link.
  const std::string doc = outside + "/sticky/swapped.txt";
  std::ofstream(doc) << "theirs";
  ASSERT_EQ(::chown(doc.c_str(), 65534, 65534), 0);
  HANDLE swapped = openFile(os::fromUtf8(doc), GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(swapped, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(writeAll(swapped, "mine"));
  ASSERT_EQ(::unlink(doc.c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), doc.c_str()), 0);
  ASSERT_EQ(::lchown(doc.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(CloseHandle(swapped));
  std::ifstream secret(outside + "/secret");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "root only");
  struct stat st {};
  ASSERT_EQ(::lstat(doc.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The follower's own link is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  HANDLE h = openFile(os::fromUtf8(link), GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(writeAll(h, "saved"));
  ASSERT_TRUE(SetEndOfFile(h));
  ASSERT_TRUE(CloseHandle(h));
  std::ifstream in(outside + "/secret");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "saved");
  std::filesystem::remove_all(outside);
}

// GetFileInformationByHandle tells a file apart: a query handle (access 0)
// shares with everybody; a replaced file has another index.
TEST_F(KernelReplace, FileInformationTellsAChangedFile) {
  writeHost("Temp/a.txt", "abc");
  auto query = [] {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = CreateFileW(u"\\Temp\\a.txt", 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    return info;
  };
  HANDLE held = openFile(u"\\Temp\\a.txt", GENERIC_READ, OPEN_EXISTING);  // share mode 0
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION first = query();
  CloseHandle(held);
  EXPECT_EQ(first.nFileSizeLow, 3u);
  EXPECT_EQ(first.nNumberOfLinks, 1u);
  HANDLE h = openFile(u"\\Temp\\a.txt", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(writeAll(h, "xyz"));
  ASSERT_TRUE(CloseHandle(h));
  BY_HANDLE_FILE_INFORMATION second = query();
  EXPECT_EQ(second.nFileSizeLow, 3u);
  EXPECT_FALSE(first.nFileIndexLow == second.nFileIndexLow && first.nFileIndexHigh == second.nFileIndexHigh)
      << "replaced: another file";
  EXPECT_EQ(first.dwVolumeSerialNumber, second.dwVolumeSerialNumber);
  EXPECT_EQ(CreateFileW(u"\\Temp\\none.txt", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// What a host file carries beyond its bytes stays with it: ACL, extended
// attributes, set-group-id bit.
TEST_F(KernelReplace, AclsAndAttributesAreKept) {
  const std::string outside = root_ + ".host";
  std::filesystem::create_directory(outside);
  const std::string file = outside + "/doc.txt";
  std::ofstream(file) << "old";
  ASSERT_EQ(::chmod(file.c_str(), 02660), 0);
  if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  acl_t acl = acl_from_text("u::rw-,u:1:rw-,g::r--,m::rw-,o::---");
  ASSERT_NE(acl, nullptr);
  bool withAcl = acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0;
  acl_free(acl);
  HANDLE h = openFile(os::fromUtf8(file), GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_TRUE(writeAll(h, "new"));
  ASSERT_TRUE(SetEndOfFile(h));
  ASSERT_TRUE(CloseHandle(h));
  char value[16] = {};
  EXPECT_EQ(::getxattr(file.c_str(), "user.note", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(modeOf(file), 02660u);
  if (withAcl) {
    acl_t now = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(now, nullptr);
    char* text = acl_to_any_text(now, nullptr, ',', TEXT_NUMERIC_IDS);
    EXPECT_STREQ(text, "user::rw-,user:1:rw-,group::r--,mask::rw-,other::---");
    acl_free(text);
    acl_free(now);
  }
  std::filesystem::remove_all(outside);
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
