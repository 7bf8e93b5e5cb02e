// The readers' view of the hive: indexed, kept while the file is unchanged,
// and read again whenever it changes on disk.
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "kernel/hive.h"
#include "kernel_fixture.h"

namespace {

using os::hive::Hive;
using os::hive::Snapshot;
using os::hive::Value;

constexpr const char16_t* kApp = u"Software\\Fennowick\\Quillery";
constexpr const char16_t* kAppPath = u"HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery";

bool sameValues(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data) return false;
  return true;
}

// The snapshot must read every hive exactly as the full parser does.
TEST(HiveSnapshot, ReadsEveryKeyAsTheParserDoes) {
  const std::string nul("[HKEY_CURRENT_USER\\N\0ul]\n\"x\"=dword:00000001\n", 44);
  const std::vector<std::string> hives = {
      "",
      "; only a comment\n",
      "\"orphan\"=dword:00000001\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000002\n",
      // the same key twice, in other cases: values merge, the later wins
      "[HKEY_CURRENT_USER\\Software\\App]\n\"a\"=dword:00000001\n\"b\"=sz:\"x\"\n"
      "[hkey_current_user\\SOFTWARE\\app]\r\n\"A\"=dword:00000003\r\n\"c\"=hex(3):01,02\r\n",
      // headers that name no key drop their values; a bad line keeps the section open
      "[HKEY_CURRENT_USER\\Good]\n\"one\"=dword:00000001\n[NOT_A_ROOT\\x]\n\"lost\"=dword:00000002\n"
      "[HKEY_CURRENT_USER\\\\Doubled]\n\"lost2\"=dword:00000003\n[HKEY_CURRENT_USER\\Trailing\\]\n"
      "\"lost3\"=dword:00000004\n[]\n\"lost4\"=dword:00000005\n"
      "[HKEY_CURRENT_USER\\Good]\n[HKEY_CURRENT_USER\\Bad\xff]\n\"kept\"=dword:00000006\n",
      // a root with values of its own, brackets inside values, a header-like text mid-line
      "[HKEY_CURRENT_USER]\n\"r\"=sz:\"[HKEY_CURRENT_USER\\\\Fake]\"\n x [HKEY_LOCAL_MACHINE\\Y]\n"
      "[HKEY_LOCAL_MACHINE\\Y]\n\"y\"=dword:00000007\n",
      // names outside ASCII, one folding onto ASCII (Kelvin sign)
      "[HKEY_CURRENT_USER\\Caf\xc3\xa9\\\xe2\x84\xaa" "ey]\n\"n\"=dword:00000008\n"
      "[HKEY_CURRENT_USER\\CAF\xc3\x89" "\\key]\n\"m\"=dword:00000009\n",
      nul,
      "[HKEY_CURRENT_USER\\Last]\n\"unterminated\"=dword:0000000A",
      // a bracket inside a name; a header ended by a lone CR at the end of the text
      "[HKEY_CURRENT_USER\\A]b]\n\"ab\"=dword:00000001\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:00000002\n"
      "[HKEY_CURRENT_USER\\A]\rb]\n\"cr\"=dword:00000003\n[HKEY_LOCAL_MACHINE\\End]\r",
      // a key stated after keys below it, a key stated three times, roots in any case
      "[HKEY_CURRENT_USER\\P\\Q\\R]\n\"r\"=dword:00000001\n[HKEY_CURRENT_USER\\P]\n\"p\"=dword:00000002\n"
      "[hkey_current_user\\p\\q]\n\"q\"=dword:00000003\n[HKEY_CURRENT_USER\\P]\n\"p\"=dword:00000004\n"
      "[Hkey_Current_User\\p]\n\"p2\"=dword:00000005\n",
      // keys below a name outside ASCII, and the same key written in both forms
      "[HKEY_CURRENT_USER\\\xc3\x89t\xc3\xa9\\A\\B]\n\"x\"=dword:00000001\n[HKEY_CURRENT_USER\\\xc3\xa9T\xc3\x89\\a]\n"
      "\"y\"=dword:00000002\n[HKEY_CURRENT_USER\\\xe2\x84\xaa]\n\"k\"=dword:00000003\n[HKEY_CURRENT_USER\\k]\n\"k2\"=dword:00000004\n",
  };
  for (const std::string& text : hives) {
    SCOPED_TRACE(text);
    Hive parsed = os::hive::parse(text);
    Snapshot snap(text);
    std::vector<Value> values;
    for (const auto& key : parsed.keys) {
      EXPECT_TRUE(snap.hasKey(key.path)) << os::toUtf8(key.path);
      ASSERT_TRUE(snap.values(key.path, values)) << os::toUtf8(key.path);
      EXPECT_TRUE(sameValues(values, key.values)) << os::toUtf8(key.path);
    }
    for (const char16_t* absent : {u"HKEY_CURRENT_USER\\Missing", u"HKEY_CURRENT_USER\\Software\\Ap",
                                   u"HKEY_CURRENT_USER\\Fake", u"HKEY_LOCAL_MACHINE\\X", u"HKEY_CURRENT_USER\\A]",
                                   u"HKEY_CURRENT_USER\\A]\r", u"HKEY_CURRENT_USER\\P\\Q\\", u"HKEY_CURRENT_USER\\P\\Q\\R\\S"}) {
      EXPECT_EQ(snap.hasKey(absent), parsed.key(absent) != nullptr) << os::toUtf8(absent);
      EXPECT_EQ(snap.values(absent, values), parsed.key(absent) != nullptr) << os::toUtf8(absent);
    }
  }
  // Keys above a section exist without one of their own; lookups ignore case.
  Snapshot snap("[HKEY_CURRENT_USER\\Software\\Vendor\\App]\n\"v\"=dword:00000001\n");
  for (const char16_t* key : {u"HKEY_CURRENT_USER", u"hkey_current_user\\software", u"HKEY_CURRENT_USER\\Software\\VENDOR",
                              u"HKEY_CURRENT_USER\\Software\\Vendor\\app"})
    EXPECT_TRUE(snap.hasKey(key)) << os::toUtf8(key);
  std::u16string lone = u"HKEY_CURRENT_USER\\Software";
  lone += char16_t(0xD800);
  EXPECT_FALSE(snap.hasKey(lone));
  EXPECT_FALSE(snap.hasKey(u"HKEY_CURRENT_USER\\Software\\Vend"));
}

TEST(HiveSnapshot, FindsKeysAmongManyOthers) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i % 50) + "\\Program" + std::to_string(i) +
            "]\n\"Setting\"=dword:0000" + std::to_string(1000 + i % 9000) + "\n";
  Snapshot snap(text);
  Hive parsed = os::hive::parse(text);
  ASSERT_EQ(parsed.keys.size(), 5051u);
  std::vector<Value> values;
  for (const auto& key : parsed.keys) {
    ASSERT_TRUE(snap.values(key.path, values));
    ASSERT_TRUE(sameValues(values, key.values));
  }
  // The full parser's own index: a key found, created, removed.
  EXPECT_NE(parsed.key(u"hkey_current_user\\software\\vendor7\\program4957"), nullptr);
  parsed.ensure(u"HKEY_CURRENT_USER\\Software\\Vendor7\\New\\Deeper");
  EXPECT_NE(parsed.key(u"HKEY_CURRENT_USER\\Software\\Vendor7\\New"), nullptr);
  EXPECT_TRUE(parsed.erase(u"HKEY_CURRENT_USER\\Software\\Vendor7"));
  EXPECT_EQ(parsed.key(u"HKEY_CURRENT_USER\\Software\\Vendor7\\New\\Deeper"), nullptr);
  EXPECT_EQ(parsed.key(u"HKEY_CURRENT_USER\\Software\\Vendor7\\Program7"), nullptr);
  EXPECT_NE(parsed.key(u"HKEY_CURRENT_USER\\Software\\Vendor8\\Program8"), nullptr);
}

class HiveCache : public KernelDeviceTest {
 protected:
  DWORD read(LONG* result = nullptr) {
    HKEY k = nullptr;
    DWORD v = 0, size = 4;
    LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k);
    if (r == ERROR_SUCCESS) {
      r = RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
      RegCloseKey(k);
    }
    if (result) *result = r;
    return v;
  }
  // Reads until the snapshot is kept for the next reader: the file settled.
  void settle() {
    for (int i = 0; i < 1000 && !os::hive::snapshotKept(); ++i) {
      read();
      if (!os::hive::snapshotKept()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(os::hive::snapshotKept());
  }
  static std::string hive(DWORD wordWrap) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n\"Word Wrap\"=dword:%08X\n",
                  static_cast<unsigned>(wordWrap));
    return buf;
  }
};

TEST_F(HiveCache, EveryChangeOnDiskIsSeen) {
  writeHost("registry.txt", hive(1));
  settle();
  EXPECT_EQ(read(), 1u);
  // Rewritten in place: same file, same size.
  writeHost("registry.txt", hive(2));
  EXPECT_EQ(read(), 2u);
  settle();
  // Another process writes through the API.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY k = nullptr;
    DWORD v = 3;
    bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS &&
              RegSetValueExW(k, u"Word Wrap", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read(), 3u);
  settle();
  // Removed, then damaged: the good lines still read.
  ASSERT_EQ(::unlink(host("registry.txt").c_str()), 0);
  LONG r = ERROR_SUCCESS;
  read(&r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  writeHost("registry.txt", "junk\n" + hive(4) + "\"Ht\"=dword:12\n");
  EXPECT_EQ(read(&r), 4u);
  EXPECT_EQ(r, ERROR_SUCCESS);
}

TEST_F(HiveCache, StoringTheStoredValueLeavesTheFileAlone) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApp, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(k, u"Word Wrap", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(host("registry.txt").c_str(), &before), 0);
  EXPECT_EQ(RegSetValueExW(k, u"word wrap", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  ASSERT_EQ(::stat(host("registry.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  // The same bytes under another type are a change.
  EXPECT_EQ(RegSetValueExW(k, u"Word Wrap", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  ASSERT_EQ(::stat(host("registry.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  DWORD type = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Word Wrap", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  RegCloseKey(k);
  Hive h = os::hive::load();
  ASSERT_NE(h.key(kAppPath), nullptr);
  EXPECT_EQ(h.key(kAppPath)->values.size(), 1u);
}

}  // namespace
