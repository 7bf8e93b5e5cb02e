/*
 * Tests the emulated registry calls (create, open, close, set, query, enumerate and delete)
 * against the device's hive, a text file named registry.txt that tests read and write through the
 * fixture's host helpers. Small helpers create the application key and store DWORD or string
 * values, and each test then checks what the calls return and what lands in the hive. Forked
 * children act as other processes to show that handles see each other's writes and that concurrent
 * or killed writers lose nothing. Further tests plant a damaged hive, a leftover temp file, a
 * FIFO, a device link or a huge file, and an optional test drives the quillery-reg command-line
 * tool against the same hive.
 */
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/hive.h"
#include "kernel_fixture.h"

namespace {

using KernelRegistry = KernelDeviceTest;

// Key path used by most tests; the first test expects it absent when a test starts.
constexpr const char16_t* kApp = u"Software\\Fennowick\\Quillery";

// Fails the test through EXPECT_EQ but still returns, so on failure the caller gets nullptr. The
// disposition is copied out only when a pointer is given.
HKEY createKey(const char16_t* sub = kApp, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  DWORD d = 0;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, &d),
            ERROR_SUCCESS);
  if (disposition) *disposition = d;
  return key;
}

LONG setDword(HKEY key, const char16_t* name, DWORD v) {
  // Passes the four bytes of v in host byte order, so a query read back into a DWORD on the same
  // host yields the same number.
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}
// The byte count includes the terminating NUL: u"1" gives (1 + 1) * 2 = 4 bytes, 31 00 00 00.
LONG setString(HKEY key, const char16_t* name, const std::u16string& s) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                        static_cast<DWORD>((s.size() + 1) * 2));
}

TEST_F(KernelRegistry, CreateOpenAndDisposition) {
  HKEY k = nullptr;
  // A failed open must also reset the out handle to nullptr, as the next line checks.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k, nullptr);
  DWORD d = 0;
  HKEY a = createKey(kApp, &d);
  EXPECT_EQ(d, REG_CREATED_NEW_KEY);
  // Opens the same key with different letter case, so the disposition must report an existing key.
  HKEY b = createKey(u"software\\FENNOWICK\\quillery", &d);  // key names ignore case
  EXPECT_EQ(d, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fennowick", 0, KEY_READ, &k), ERROR_SUCCESS);
  HKEY c = nullptr;
  EXPECT_EQ(RegOpenKeyExW(k, u"Quillery", 0, KEY_READ, &c), ERROR_SUCCESS);  // relative to an open key
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kApp, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // Each handle closes once; a second close of a must report an invalid handle, while closing a
  // predefined root key succeeds.
  for (HKEY h : {a, b, c}) EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  BYTE buf[4];
  DWORD size = 4;
  // A closed handle stays unusable for queries as well.
  EXPECT_EQ(RegQueryValueExW(a, u"x", nullptr, nullptr, buf, &size), ERROR_INVALID_HANDLE);
}

TEST_F(KernelRegistry, ValuesRoundTripWithTheirTypes) {
  HKEY k = createKey();
  EXPECT_EQ(setDword(k, u"Word Wrap", 7), ERROR_SUCCESS);
  // Quotes, a backslash, a non-ASCII letter, a newline and a surrogate pair test how the text hive
  // escapes and restores strings.
  EXPECT_EQ(setString(k, u"Nm", u"Tahoma \"bold\" \\ caf\u00e9\n\U0001F600"), ERROR_SUCCESS);
  const BYTE blob[] = {0, 1, 0xFE, 0xFF};
  EXPECT_EQ(RegSetValueExW(k, u"Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  std::u16string odd = u"a";
  odd += char16_t(0xD800);
  odd += u'\0';
  odd += u"b";  // inner NUL and a lone surrogate: kept as raw bytes
  // Eight bytes are the four UTF-16 units 'a', 0xD800, NUL and 'b', with no terminator stored.
  EXPECT_EQ(RegSetValueExW(k, u"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd.data()), 8), ERROR_SUCCESS);
  RegCloseKey(k);

  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &r), ERROR_SUCCESS);
  DWORD type = 0, v = 0, size = 4;
  // The name is queried in upper case: value names ignore case as key names do.
  EXPECT_EQ(RegQueryValueExW(r, u"WORD WRAP", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(size, 4u);
  WCHAR text[80];
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(r, u"Nm", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"Tahoma \"bold\" \\ caf\u00e9\n\U0001F600");
  // The reported size counts the terminating NUL, as setString stored it.
  EXPECT_EQ(size, (std::u16string(text).size() + 1) * 2);
  BYTE out[8] = {};
  size = 8;
  EXPECT_EQ(RegQueryValueExW(r, u"Blob", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(blob, blob + 4));
  size = 8;
  EXPECT_EQ(RegQueryValueExW(r, u"Empty", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  size = 8;
  EXPECT_EQ(RegQueryValueExW(r, u"Odd", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Compares all four units, so the inner NUL and the lone surrogate must come back unchanged.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 4), odd);
  RegCloseKey(r);

  // The hive is a readable text file with one bracketed line per key and one line per value.
  std::string file = readHost("registry.txt");
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Word Wrap\"=dword:00000007\n"), std::string::npos) << file;
  // REG_BINARY is type 3, so binary data is written as hex(3) followed by comma-separated bytes.
  EXPECT_NE(file.find("\"Blob\"=hex(3):00,01,fe,ff\n"), std::string::npos) << file;
}

// Any 32-bit type is stored: the largest ones once lost their value (and made
// the hive damaged) when the hive was next written.
TEST_F(KernelRegistry, EveryTypeSurvivesTheNextWrite) {
  HKEY k = createKey();
  const BYTE data[] = {1, 2, 0xFF};
  // Covers type 0, a usual type and values up to the largest 32-bit number.
  const DWORD types[] = {REG_NONE, REG_BINARY, 999999999u, 1000000000u, 0xFFFFFFFFu};
  for (DWORD t : types) {
    std::u16string name = u"T" + os::fromUtf8(std::to_string(t));
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, t, data, sizeof data), ERROR_SUCCESS);
  }
  // Storing one more value rewrites the hive, so each earlier value must survive being written out
  // and parsed back.
  ASSERT_EQ(RegSetValueExW(k, u"Later", 0, REG_BINARY, data, 1), ERROR_SUCCESS);  // the hive is written again
  for (DWORD t : types) {
    SCOPED_TRACE(t);
    std::u16string name = u"T" + os::fromUtf8(std::to_string(t));
    BYTE out[8] = {};
    DWORD type = 0, size = sizeof out;
    ASSERT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, &type, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, t);
    EXPECT_EQ(std::vector<BYTE>(out, out + size), std::vector<BYTE>(data, data + sizeof data));
  }
  RegCloseKey(k);
  // An unknown type is written in decimal inside hex(...), here the largest DWORD.
  EXPECT_NE(readHost("registry.txt").find("\"T4294967295\"=hex(4294967295):01,02,ff\n"), std::string::npos);
}

TEST_F(KernelRegistry, SizesFollowThePlatformRules) {
  HKEY k = createKey();
  ASSERT_EQ(setString(k, u"Alternative Editor", u"Pocket Word:\\Windows\\pword.exe"), ERROR_SUCCESS);
  // "Pocket Word:\Windows\pword.exe" has 30 characters; adding the NUL gives 31 UTF-16 units, or
  // 62 bytes.
  const DWORD needed = 31 * 2;
  DWORD type = 0, size = 0;
  // A null data pointer with a size pointer only reports the size needed.
  EXPECT_EQ(RegQueryValueExW(k, u"Alternative Editor", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  // With every out pointer null the call just tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(k, u"Alternative Editor", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  BYTE small[10];
  size = sizeof small;
  // A 10-byte buffer is too small: the call fails with ERROR_MORE_DATA and still reports the full
  // 62 bytes.
  EXPECT_EQ(RegQueryValueExW(k, u"Alternative Editor", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  BYTE big[100];
  // A data buffer without a size pointer is refused, because the call could not know the buffer's
  // length.
  EXPECT_EQ(RegQueryValueExW(k, u"Alternative Editor", nullptr, &type, big, nullptr), ERROR_INVALID_PARAMETER);
  size = sizeof big;
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, big, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(KernelRegistry, StoredTypeIsNeverChecked) {
  HKEY k = createKey();
  ASSERT_EQ(setString(k, u"Word Wrap", u"1"), ERROR_SUCCESS);
  // The 0xAAAAAAAA pattern shows which bytes the query overwrites.
  DWORD v = 0xAAAAAAAA, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Word Wrap", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The string "1" is stored as 31 00 00 00, which reads as 49 on a little-endian host; the type
  // given by the caller is never compared.
  EXPECT_EQ(v, 49u);  // bytes 31 00 00 00
  const BYTE two[] = {0x34, 0x12};
  // A REG_DWORD may hold fewer than four bytes; only those two bytes are stored.
  ASSERT_EQ(RegSetValueExW(k, u"Short", 0, REG_DWORD, two, 2), ERROR_SUCCESS);
  v = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Short", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 2u);
  // v was zeroed first, so the two copied bytes alone make 0x1234.
  EXPECT_EQ(v, 0x1234u);  // only the stored bytes are filled
  RegCloseKey(k);
}

TEST_F(KernelRegistry, EnumerateDeleteValueAndDeleteKey) {
  HKEY k = createKey();
  setDword(k, u"B", 2);
  setDword(k, u"A", 1);
  // Names ignore case, so this replaces the value of "B" but keeps the spelling "B" and its place
  // in the order.
  setDword(k, u"b", 3);  // same value as "B"
  WCHAR name[8];
  DWORD chars = 8, type = 0, v = 0, size = 4;
  ASSERT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"B");
  // The returned count excludes the NUL.
  EXPECT_EQ(chars, 1u);
  EXPECT_EQ(v, 3u);
  chars = 8;
  ASSERT_EQ(RegEnumValueW(k, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"A");
  chars = 8;
  // Index 2 is past the two values, so enumeration ends here.
  EXPECT_EQ(RegEnumValueW(k, 2, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  setDword(k, u"Longer", 9);
  chars = 3;
  // "Longer" needs six characters plus a NUL, more than the three allowed.
  EXPECT_EQ(RegEnumValueW(k, 2, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  EXPECT_EQ(RegDeleteValueW(k, u"a"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"A"), ERROR_FILE_NOT_FOUND);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"A", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_FILE_NOT_FOUND);
  HKEY sub = createKey(u"Software\\Fennowick\\Quillery\\Recent");
  setDword(sub, u"x", 1);
  RegCloseKey(sub);
  // Deleting Fennowick also removes Quillery and its Recent subkey with its value, while Software
  // stays.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Fennowick"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fennowick\\Quillery\\Recent", 0, KEY_READ, &gone),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &gone), ERROR_SUCCESS);
  RegCloseKey(gone);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Fennowick"), ERROR_FILE_NOT_FOUND);
  // A key deleted under an open handle: reads find nothing, writes fail.
  EXPECT_EQ(RegQueryValueExW(k, u"B", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(setDword(k, u"B", 1), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(KernelRegistry, OtherProcessesWritesAreSeenByOpenKeys) {
  HKEY k = createKey();
  setDword(k, u"Top Button Role", 2);
  // The child process writes through its own handle, and the parent's handle, opened before the
  // fork, must report the child's value.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY c = createKey();
    _exit(setDword(c, u"Top Button Role", 4) == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Zero means the child exited normally with the result 0, meaning its write succeeded.
  ASSERT_EQ(status, 0);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Top Button Role", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 4u);
  RegCloseKey(k);
}

// Two processes each store 60 distinct names at the same time; a write that overwrote the other
// process's newer hive would show as a missing name.
TEST_F(KernelRegistry, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 2, kEach = 60;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY k = createKey();
      int bad = 0;
      for (int i = 0; i < kEach; ++i) {
        std::u16string name = u"w" + os::fromUtf8(std::to_string(w)) + u"-" + os::fromUtf8(std::to_string(i));
        bad += setDword(k, name.c_str(), static_cast<DWORD>(w * 1000 + i)) != ERROR_SUCCESS;
      }
      _exit(bad ? 1 : 0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_SUCCESS);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      std::u16string name = u"w" + os::fromUtf8(std::to_string(w)) + u"-" + os::fromUtf8(std::to_string(i));
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS)
          << os::toUtf8(name);
      // Values encode writer and index: w1-5 must hold 1 * 1000 + 5 = 1005.
      EXPECT_EQ(v, static_cast<DWORD>(w * 1000 + i));
    }
  }
  RegCloseKey(k);
}

TEST_F(KernelRegistry, DamagedHiveKeepsGoodLinesAndIsSetAsideOnWrite) {
  static const char raw[] =
      "[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n"
      "\"Word Wrap\"=dword:00000001\n"
      "this line is nonsense\n"
      "\"Ht\"=dword:12\n"
      "\"Nm\"=sz:\"unterminated\n"
      "\x01\x02\xff\xfe\x00junk\n"
      "[NOT_A_ROOT\\x]\n"
      "\"Lost\"=dword:00000005\n"
      "[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n"
      "\"Wt\"=dword:000002BC\r\n";
  // sizeof raw - 1 drops only the array's final NUL and keeps the embedded zero byte, which a
  // plain std::string(raw) would have cut at.
  const std::string damaged(raw, sizeof raw - 1);
  writeHost("registry.txt", damaged);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(RegQueryValueExW(k, u"Wt", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  // 0x2BC is 700; the line ends in CR LF and sits in a repeated section of the same key, and it is
  // still read.
  EXPECT_EQ(v, 700u);
  // A short dword, an unterminated string and a value under a section that is not a root key are
  // all dropped.
  for (const char16_t* bad : {u"Ht", u"Nm", u"Lost"})
    EXPECT_EQ(RegQueryValueExW(k, bad, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(hostExists("registry.txt.damaged-1"));  // reading changes nothing

  // The first write keeps the damaged bytes as registry.txt.damaged-1 and writes a clean hive.
  EXPECT_EQ(setDword(k, u"Top Button Role", 1), ERROR_SUCCESS);
  EXPECT_EQ(readHost("registry.txt.damaged-1"), damaged);
  std::string now = readHost("registry.txt");
  EXPECT_EQ(now.find("nonsense"), std::string::npos);
  os::hive::Hive h = os::hive::parse(now);
  EXPECT_FALSE(h.damaged);
  ASSERT_NE(h.key(u"HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery"), nullptr);
  // Three values remain: Word Wrap, Wt and the newly stored Top Button Role.
  EXPECT_EQ(h.key(u"HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery")->values.size(), 3u);
  // A second damaged hive does not overwrite the first one kept aside.
  writeHost("registry.txt", "garbage\n");
  // The garbage hive has no Quillery key, so writing through the old handle fails and no copy is
  // set aside yet.
  EXPECT_NE(setDword(k, u"Top Button Role", 2), ERROR_SUCCESS);  // its key is gone with the damage
  EXPECT_FALSE(hostExists("registry.txt.damaged-2"));
  RegCloseKey(k);
  // Creating the key writes the hive, which keeps the garbage as damaged-2 and leaves damaged-1 as
  // it was.
  k = createKey();
  EXPECT_EQ(readHost("registry.txt.damaged-1"), damaged);
  EXPECT_EQ(readHost("registry.txt.damaged-2"), "garbage\n");
  RegCloseKey(k);
}

TEST_F(KernelRegistry, BinaryJunkReadsAsEmpty) {
  std::string junk;
  // 131 is odd, so every 256 consecutive values of i give each byte value once, and 4096 bytes
  // repeat this 16 times.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  writeHost("registry.txt", junk);
  HKEY k = nullptr;
  // Binary junk parses to no keys at all.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  k = createKey();
  EXPECT_EQ(setDword(k, u"Word Wrap", 0), ERROR_SUCCESS);
  EXPECT_EQ(readHost("registry.txt.damaged-1"), junk);
  RegCloseKey(k);
}

TEST_F(KernelRegistry, LeftoverTempFileFromAKilledWriterIsIgnored) {
  HKEY k = createKey();
  ASSERT_EQ(setDword(k, u"Word Wrap", 1), ERROR_SUCCESS);
  std::string before = readHost("registry.txt");
  // A writer killed after writing half its temp file.
  writeHost(".registry.txt.Zq8xYw", "[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n\"Word Wrap\"=dwo");
  // The half-written temp file must not affect what is read nor change registry.txt.
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(readHost("registry.txt"), before);
  ASSERT_EQ(setDword(k, u"Word Wrap", 0), ERROR_SUCCESS);
  EXPECT_FALSE(hostExists(".registry.txt.Zq8xYw")) << "cleared by the next writer";
  EXPECT_FALSE(hostExists("registry.txt.damaged-1"));
  RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  EXPECT_EQ(v, 0u);
  RegCloseKey(k);
}

// A FIFO, a device or a huge file where the hive should be is not read
// (never waited on, never loaded into memory) and not replaced: values read
// as absent and writes fail.
TEST_F(KernelRegistry, AHiveThatIsNotARegularFileOrTooLargeIsLeftAlone) {
  HKEY k = createKey();
  ASSERT_EQ(setDword(k, u"Word Wrap", 1), ERROR_SUCCESS);
  // Host path of the hive, so the loop can put something other than a small regular file in its
  // place.
  const std::string hive = host("registry.txt");
  for (const char* kind : {"fifo", "device", "huge"}) {
    ::unlink(hive.c_str());
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
    } else if (std::string(kind) == "device") {
      // A link to /dev/zero would give endless bytes if it were read.
      ASSERT_EQ(::symlink("/dev/zero", hive.c_str()), 0);
    } else {
      FILE* f = std::fopen(hive.c_str(), "w");
      ASSERT_NE(f, nullptr);
      // 64 << 20 is 64 MiB, made sparse by ftruncate, so the test disk needs no real space for it.
      ASSERT_EQ(::ftruncate(::fileno(f), 64 << 20), 0);
      std::fclose(f);
    }
    // The value 7 is set beforehand, so a query that wrote data would be noticed.
    DWORD v = 7, size = 4;
    EXPECT_NE(RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS)
        << kind;
    EXPECT_NE(setDword(k, u"Word Wrap", 0), ERROR_SUCCESS) << kind;
    struct stat st {};
    ASSERT_EQ(::lstat(hive.c_str(), &st), 0);
    // Passes when the path is no regular file or still 64 MiB or more, that is, when no small
    // rewritten hive took its place.
    EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size < (64 << 20)) << kind << ": replaced";
  }
  RegCloseKey(k);
}

TEST_F(KernelRegistry, KilledWriterLeavesOldOrNewHive) {
  HKEY k = createKey();
  ASSERT_EQ(setDword(k, u"Keep", 1), ERROR_SUCCESS);
  RegCloseKey(k);
  // Kill writers at arbitrary points; the hive must always parse whole.
  for (int round = 0; round < 5; ++round) {
    // The pipe lets the parent wait until the child has created the key before killing it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY c = createKey();
      (void)!::write(ready[1], "r", 1);
      for (DWORD i = 0;; ++i) setDword(c, u"Counter", i);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The wait grows each round, from 20000 to 100000 empty loops, so kills fall at different
    // points of a write; asm volatile keeps the loop from being optimized away.
    for (int spin = 0; spin < 20000 * (round + 1); ++spin) asm volatile("");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Parses the hive from disk: it must be whole and still hold the Keep value written before any
    // child ran.
    os::hive::Hive h = os::hive::load();
    EXPECT_FALSE(h.damaged);
    auto* key = h.key(u"HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery");
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key->value(u"Keep"), nullptr);
  }
}

}  // namespace

#ifdef QUILLERY_BUILD_DIR
namespace {

// Runs the tool through the shell with stderr merged into the output. rc gets the exit code, or -1
// when the tool did not exit normally; if popen fails, the output is empty and rc is left as it
// was.
std::string runTool(const std::string& args, int* rc) {
  std::string out;
  FILE* p = ::popen((std::string(QUILLERY_BUILD_DIR) + "/quillery-reg " + args + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST_F(KernelRegistry, CommandLineToolReadsAndWritesTheDeviceHive) {
  // Skips rather than fails when the tool binary is absent or not executable.
  if (::access((std::string(QUILLERY_BUILD_DIR) + "/quillery-reg").c_str(), X_OK) != 0) GTEST_SKIP() << "tool not built";
  // The device root is single-quoted so the shell passes it as one argument.
  const std::string dev = "--device '" + root_ + "' ";
  const std::string key = "'HKCU\\Software\\Fennowick\\Quillery' ";
  int rc = -1;
  runTool(dev + "set " + key + "'Word Wrap' dword 7", &rc);
  EXPECT_EQ(rc, 0);
  runTool(dev + "set " + key + "Nm sz 'Courier \"New\"'", &rc);
  EXPECT_EQ(rc, 0);
  // The tool matches value names without regard to case and prints a dword in decimal.
  EXPECT_EQ(runTool(dev + "get " + key + "'word wrap'", &rc), "7\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runTool(dev + "get " + key + "Nm", &rc), "Courier \"New\"\n");
  // Listing the parent key also shows the values of its subkeys in the hive's text format.
  std::string listing = runTool(dev + "list 'HKEY_CURRENT_USER\\Software\\Fennowick'", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(listing.find("\"Word Wrap\"=dword:00000007"), std::string::npos) << listing;
  runTool(dev + "delete " + key + "Nm", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(runTool(dev + "get " + key + "Nm", &rc).find("not found"), std::string::npos);
  // A missing value yields exit code 1 along with a "not found" message.
  EXPECT_EQ(rc, 1);
  runTool(dev + "set " + key + "x dword notanumber", &rc);
  EXPECT_NE(rc, 0);
  runTool(dev + "frobnicate", &rc);
  EXPECT_NE(rc, 0);
  // The API sees what the tool wrote.
  HKEY k = nullptr;
  // Values the tool wrote are read through the same hive by the API.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Word Wrap", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  RegCloseKey(k);
}

}  // namespace
#endif
