// Heap, strings, files, registry, code pages, locale, processes, modules,
// resources and system information.
#pragma once

#include "types.h"

// ---- errors ----
constexpr DWORD ERROR_SUCCESS = 0;
// Numbered as on Win32, so a code from GetLastError, or one a Reg* function returns, can be
// compared against these names.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
// Both disk-full codes exist; devtest::failWrite lets a test choose which error a failed WriteFile
// leaves, so a caller should not assume only one of them.
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Read it right after the call that failed. A later call that fails replaces it.
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- local heap ----
constexpr UINT LMEM_FIXED = 0x0000;
// LPTR asks for a fixed block with every byte zeroed. With LMEM_FIXED the returned HLOCAL is the
// block's address.
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
// Returns null when it fails. devtest::failAllocation can make the nth LocalAlloc or LocalReAlloc
// fail, and devtest::liveBlocks counts blocks not yet given back to LocalFree, so each path that
// allocates must free.
HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
HLOCAL LocalFree(HLOCAL block);
// When it fails it returns null and the old block stays valid. Assign the result to a temporary
// first, or the block is lost.
HLOCAL LocalReAlloc(HLOCAL block, std::size_t bytes, UINT flags);
std::size_t LocalSize(HLOCAL block);

// ---- strings ----
int lstrlenW(LPCWSTR s);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// The capacity counts the terminator. For example, copying u"hello" with capacity 4 gives u"hel"
// plus a terminator.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int capacity);
// dst must have room for both strings and one terminator.
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
// Formats into out (at most 1024 characters with the terminator, as the
// platform does). Supports %d %i %u %x %X %c %s %ls %S %% with flags, width
// and precision; %S takes an 8-bit string. Returns the characters written.
int wsprintfW(LPWSTR out, LPCWSTR format, ...);

// ---- files ----
constexpr DWORD GENERIC_READ = 0x80000000;
// Access flags combine with |. GENERIC_READ | GENERIC_WRITE opens for both.
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
// CREATE_NEW fails with ERROR_FILE_EXISTS when the file exists. CREATE_ALWAYS empties an existing
// file. OPEN_EXISTING fails when it is missing. OPEN_ALWAYS creates it when it is missing.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
// GetFileAttributesW returns this when the path cannot be read, for instance when it does not
// exist.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
// The count includes the terminator, so cFileName holds at most 259 characters of name.
constexpr int MAX_PATH = 260;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// devtest::failWrite can make the nth WriteFile fail with a chosen error. Check both the result
// and written against toWrite.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
BOOL SetEndOfFile(HANDLE file);
// The 64-bit offset is distance (low) plus *distanceHigh when that is given. The result is the new
// low position, or INVALID_SET_FILE_POINTER.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// The low 32 bits come back and the high bits go into *high. A file whose low word is 0xFFFFFFFF
// looks like INVALID_FILE_SIZE, so check GetLastError in that case.
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL FlushFileBuffers(HANDLE file);
// Per devtest::failClose, closing a file that wrote can fail and land none of what it wrote. A
// save is done only when this returns TRUE too.
BOOL CloseHandle(HANDLE handle);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);

// One 64-bit count split in two halves. Join them as (high << 32) | low before comparing or
// subtracting.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
// Who a file is, for telling whether it changed: the volume and file index
// name it, size and last write time tell its content apart. A handle opened
// with access 0 queries a file without reading or sharing it.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
  DWORD dwOID;
};
// Eleven 4-byte members: 4 DWORDs, then 3 FILETIMEs of 8 bytes, then 6 DWORDs, giving 4 + 24 + 28
// = 56. No padding, so the layout is fixed.
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 56);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);

// The first match lands in data. Call FindNextFileW until it returns FALSE with
// ERROR_NO_MORE_FILES, then give the handle to FindClose.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);

// ---- mapped files ----
// A file opened for mapping is written through its views, in place: what a
// view holds is in the file at once for every reader, and on the disk once
// FlushViewOfFile returned. Share mode 0 holds the file exclusively for as
// long as the file handle or a mapping made from it lives.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
// A view's access must fit the mapping's protection. A FILE_MAP_WRITE view needs a PAGE_READWRITE
// mapping.
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
// The file handle here starts the chain: CreateFileMappingW, then MapViewOfFile, then
// UnmapViewOfFile for each view, then CloseHandle on the mapping and on the file.
HANDLE CreateFileForMappingW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD creation, DWORD flags, HANDLE templateFile);
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, DWORD bytes);
BOOL UnmapViewOfFile(LPCVOID address);
BOOL FlushViewOfFile(LPCVOID address, DWORD bytes);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// ---- registry ----
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
constexpr DWORD REG_NONE = 0;
// For REG_SZ the size is in bytes and includes the terminator. For example, u"ab" takes 6 bytes.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// Each string ends in its terminator, and one more terminator ends the list.
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
// KEY_READ's low bits hold KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS (0x19 = 0x10 | 0x08 | 0x01).
// KEY_WRITE's low bits hold KEY_SET_VALUE and KEY_CREATE_SUB_KEY (0x06).
constexpr DWORD KEY_READ = 0x00020019;
constexpr DWORD KEY_WRITE = 0x00020006;
constexpr DWORD KEY_ALL_ACCESS = 0x000F003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
// Written to *disposition by RegCreateKeyExW, so a caller can tell a fresh key from one it
// reopened.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The Reg* functions return the error code itself, ERROR_SUCCESS when they work, rather than
// through GetLastError.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, DWORD access, PHKEY result);
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                     DWORD access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// *size is in bytes, both in and out. With data null it receives the size needed. A buffer that is
// too small gives ERROR_MORE_DATA.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegDeleteKeyW(HKEY root, LPCWSTR subKey);
// Step index from 0 until ERROR_NO_MORE_ITEMS. nameChars counts characters, while size counts
// bytes.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);

// ---- code pages ----
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
// A byteCount of -1 reads up to the terminator and counts it. For example, "abc" gives 4. A
// capacity of 0 returns the units needed without writing.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR units,
                        int unitCapacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR units, int unitCount, LPSTR bytes,
                        int byteCapacity, LPCSTR defaultChar, BOOL* usedDefault);
UINT GetACP();

// ---- locale ----
using LCID = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;
// Returns 0 on failure, otherwise 1, 2 or 3. Subtracting 2 gives a C-style sign: CSTR_LESS_THAN -
// 2 = -1.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int countA, LPCWSTR b, int countB);

constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
constexpr DWORD TIME_NOSECONDS = 0x00000002;
constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;
constexpr DWORD DATE_SHORTDATE = 0x00000001;
constexpr DWORD DATE_LONGDATE = 0x00000002;
// A null format uses the locale's pattern. A capacity of 0 returns the length needed, terminator
// included.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int capacity);
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int capacity);
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);
// File times are UTC. Convert here before FileTimeToSystemTime to show a local time.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime);

// ---- processes and modules ----
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                    LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                    LPCWSTR currentDir, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
// A null module names the program's own file.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
HMODULE GetModuleHandleW(LPCWSTR name);
void Sleep(DWORD ms);
DWORD GetCurrentProcessId();
// A line for whoever watches the device from outside: here the host's
// standard error, once the terminal display has given the terminal back.
void OutputDebugStringW(LPCWSTR text);

// ---- synchronisation ----
// A named mutex is shared by the processes of one device.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// Naming an existing mutex opens it, and GetLastError then gives ERROR_ALREADY_EXISTS.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// Returns WAIT_OBJECT_0 once the object is owned, WAIT_TIMEOUT after ms, or WAIT_ABANDONED when
// the owner ended without releasing it.
DWORD WaitForSingleObject(HANDLE object, DWORD ms);

// ---- resources ----
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
// Call FindResourceW, then LoadResource, then LockResource for the bytes. SizeofResource gives
// their count.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Copies string id into buffer (capacity in characters, terminator included),
// cut to fit; returns the characters copied, 0 when the string is missing.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);

// ---- system information ----
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;
// dwPlatformId is VER_PLATFORM_WIN32_CE on this platform. Set dwOSVersionInfoSize before the call.
BOOL GetVersionExW(OSVERSIONINFOW* info);
void GlobalMemoryStatus(MEMORYSTATUS* status);
