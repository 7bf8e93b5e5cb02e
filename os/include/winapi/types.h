// Basic types, handles and records of the device platform.
//
// Record sizes: the device is a 32-bit platform, so a record that holds
// pointers or handles is larger here (64-bit host). Callers still put the
// device size into the size field (e.g. SHMENUBARINFO 32, OPENFILENAMEW 76);
// the platform accepts either that device size or sizeof() of our record.
// Records without pointers have the device size exactly (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BOOL = std::int32_t;
using WCHAR = char16_t;
using CHAR = char;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;

using LPVOID = void*;
using LPCVOID = const void*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

#ifndef TRUE
// The guard keeps any earlier TRUE and FALSE. BOOL is a 32-bit integer, so in a condition any
// nonzero value counts as true, not just 1.
#define TRUE 1
#define FALSE 0
#endif

using HANDLE = void*;
// Each handle type points to its own incomplete struct, so HWND, HMENU, HDC and the others are
// distinct types that convert only by cast; HFONT, HBRUSH, HBITMAP and HPEN all alias HGDIOBJ, so
// those four mix freely.
struct QHwnd;
struct QHinstance;
struct QHmenu;
struct QHaccel;
struct QHgdiobj;
struct QHdc;
struct QHkey;
struct QHrsrc;
struct QHicon;
struct QHcursor;
using HWND = QHwnd*;
using HINSTANCE = QHinstance*;
using HMODULE = HINSTANCE;
using HMENU = QHmenu*;
using HACCEL = QHaccel*;
using HGDIOBJ = QHgdiobj*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPEN = HGDIOBJ;
using HDC = QHdc*;
using HKEY = QHkey*;
using HRSRC = QHrsrc*;
using HGLOBAL = void*;
using HLOCAL = void*;
using HICON = QHicon*;
using HCURSOR = QHcursor*;
using PHKEY = HKEY*;

// All bits are set, so the value is not null; it has to be compared against explicitly rather than
// tested as a boolean.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// The masks drop every bit above the low 32 of a 64-bit value: HIWORD(0x12345678) is 0x1234 and
// LOWORD is 0x5678.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(std::uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
// MAKELONG(0x5678, 0x1234) is 0x12345678; a high word of 0x8000 or more wraps to a negative LONG,
// so MAKELONG(0, 0x8000) is -2147483648.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Both helpers go back through DWORD, so the result is zero-extended: on a 64-bit host
// MAKELPARAM(0, 0xFFFF) is 0xFFFF0000, not -65536.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<DWORD>(MAKELONG(lo, hi)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
// Red goes in the low byte, so RGB(0x12, 0x34, 0x56) is 0x00563412; GetRValue, GetGValue and
// GetBValue take the same bytes back out.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Resource names: small integers travel in the pointer value.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Any pointer value below 0x10000 counts as an integer name. MAKEINTRESOURCEW keeps only the low
// WORD of its argument, so 0x10001 becomes 1.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// POINT, SIZE and RECT hold only 32-bit LONGs (8, 8 and 16 bytes), so they have the same size on
// the device and on the host.
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;

// The handle and the pointer-wide wParam and lParam make this record larger on a 64-bit host than
// on the device.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using FARPROC = void (*)();

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// OVERLAPPED is declared without a body, so code can pass pointers to it but cannot create one or
// read its fields; STARTUPINFOW below is the same.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
// 92 is five LONGs (20) plus eight BYTEs (8) plus 32 two-byte WCHARs (64), with no padding between
// them.
static_assert(sizeof(LOGFONTW) == 92);

// Eleven LONGs (44), four WCHARs (8) and five BYTEs (5) add up to 57 bytes, which the four-byte
// alignment of LONG pads to 60.
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
// 276 is five DWORDs (20) plus 128 WCHARs (256).
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
// Eight DWORDs; being 32-bit, each count can hold at most 4294967295.
static_assert(sizeof(MEMORYSTATUS) == 32);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The two handles are pointer-wide, so this record grows on a 64-bit host, while the two ids stay
// 32-bit.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
struct STARTUPINFOW;
using LPSTARTUPINFOW = STARTUPINFOW*;
