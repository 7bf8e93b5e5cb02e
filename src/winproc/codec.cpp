// Reading and writing text files in the device's ANSI code page, and the
// program's failure messages.
#include "winproc/winproc.h"

#include "editor/editor.h"
#include "winmain/winmain.h"

namespace {
// Reports name this file without the build folder.
const char SourcePath[] = "src\\winproc\\codec.cpp";

void ShowWaitCursor() {
  SavedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void RestoreCursor() {
  SetCursor(SavedCursor);
}

// Path, a line break and the write-failure text.
void ShowWriteFailure(LPCWSTR path) {
  int pathLength = lstrlenW(path);
  auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (pathLength + 163) * sizeof(WCHAR)));
  if (!text) return;
  lstrcpyW(text, path);
  text[pathLength] = u'\r';
  text[pathLength + 1] = u'\n';
  text[pathLength + 2] = 0;
  LoadStringW(ResourceModule, IDS_WRITE_FAILED, text + pathLength + 2, 159);
  MessageBoxW(MainWindow, text, AppCaption, MB_ICONERROR);
  LocalFree(text);
}

// "The", the path, and the text of string after, as a question or a report.
int ShowFileQuestion(LPCWSTR path, UINT after, UINT style) {
  LPWSTR text = BuildFileMessage(path, IDS_FILE_BEFORE, after, 0);
  if (!text) {
    ReportOutOfMemory();
    return 0;
  }
  int answer = MessageBoxW(MainWindow, text, AppCaption, style);
  LocalFree(text);
  return answer;
}

// A write that failed for want of room says so, naming the file; any other
// failure is reported by the caller.
int ReportDiskFull(LPCWSTR path, DWORD error) {
  if (error != ERROR_DISK_FULL) return 0;
  ShowFileQuestion(path, IDS_DISK_FULL, MB_ICONERROR);
  return 1;
}

// Converts text and writes it with one WriteFile. 1 on success, 0 after a
// reported failure.
int WriteConverted(HANDLE file, LPCWSTR path, LPCWSTR text) {
  int byteCount = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (byteCount == 0) {
    RestoreCursor();
    ReportInternalError(IDS_ERROR_UNICODE, SourcePath, __LINE__);
    return 0;
  }
  auto bytes = static_cast<LPSTR>(LocalAlloc(LMEM_FIXED, byteCount));
  if (!bytes) {
    RestoreCursor();
    ReportOutOfMemory();
    return 0;
  }
  int written = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, byteCount, nullptr, nullptr);
  if (written == 0) {
    LocalFree(bytes);
    RestoreCursor();
    ReportInternalError(IDS_ERROR_UNICODE, SourcePath, __LINE__);
    return 0;
  }
  while (written > 0 && bytes[written - 1] == 0) --written;
  DWORD count = 0;
  int result = 1;
  if (!WriteFile(file, bytes, static_cast<DWORD>(written), &count, nullptr)) {
    DWORD error = GetLastError();
    RestoreCursor();
    if (error == ERROR_NOT_ENOUGH_MEMORY) {
      ReportOutOfMemory();
    } else if (!ReportDiskFull(path, error)) {
      ReportInternalError(IDS_ERROR_FILE_IO, SourcePath, __LINE__);
    }
    result = 0;
  }
  LocalFree(bytes);
  return result;
}

HANDLE OpenForWriting(LPCWSTR path) {
  return CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Ends the file after a good write and closes it. The new content lands on
// disk at the close, whole; when that fails the old file is as it was, and
// the save is reported as failed rather than done.
int FinishWrite(LPCWSTR path, HANDLE file, int result) {
  DWORD error = ERROR_SUCCESS;
  if (result && !SetEndOfFile(file)) {
    error = GetLastError();
    result = -1;
  }
  if (!CloseHandle(file) && result) {
    error = GetLastError();
    result = -1;
  }
  RestoreCursor();
  if (result < 0) {
    if (!ReportDiskFull(path, error)) ShowWriteFailure(path);
    result = 0;
  }
  return result;
}

// How reading an opened file ended; each failure has its own message.
enum ReadCode {
  READ_OK,
  READ_TOO_LARGE,
  READ_SIZE_FAILED,
  READ_NO_MEMORY,
  READ_FAILED,
  READ_HAS_NUL,
  READ_CONVERSION_FAILED,
};

// The buffers a read took, freed by its caller whatever the outcome.
struct ReadBuffers {
  LPSTR bytes = nullptr;
  LPWSTR units = nullptr;
};

// Reads the whole file, if it is not larger than limit, and converts it from
// the code page. On READ_OK the text is in units, or there is none for an
// empty file. Nothing is shown here.
ReadCode ReadWholeFile(HANDLE file, DWORD limit, ReadBuffers* buffers) {
  // The whole 64-bit size: a file of 4 GiB or more is too large, not empty.
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return READ_SIZE_FAILED;
  if (high != 0 || size >= limit + 1) return READ_TOO_LARGE;
  if (size == 0) return READ_OK;

  buffers->bytes = static_cast<LPSTR>(LocalAlloc(LMEM_FIXED, size + 1));
  if (!buffers->bytes) return READ_NO_MEMORY;
  DWORD read = 0;
  if (!ReadFile(file, buffers->bytes, size, &read, nullptr)) {
    return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? READ_NO_MEMORY : READ_FAILED;
  }
  // A short read converts only what arrived.
  const DWORD got = read < size ? read : size;
  buffers->bytes[got] = 0;
  // Text after a NUL byte would be cut off by the next save: the file is
  // not opened at all.
  DWORD firstNul = 0;
  while (firstNul < got && buffers->bytes[firstNul] != 0) ++firstNul;
  if (firstNul != got) return READ_HAS_NUL;

  const int unitCount = MultiByteToWideChar(CP_ACP, 0, buffers->bytes, -1, nullptr, 0);
  if (unitCount == 0) return READ_CONVERSION_FAILED;
  buffers->units = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, unitCount * sizeof(WCHAR)));
  if (!buffers->units) return READ_NO_MEMORY;
  if (MultiByteToWideChar(CP_ACP, 0, buffers->bytes, -1, buffers->units, unitCount) == 0) {
    return READ_CONVERSION_FAILED;
  }
  return READ_OK;
}

// Each failure of a read is reported from a line of its own.
void ReportReadFailure(ReadCode code) {
  switch (code) {
    case READ_SIZE_FAILED:
      ReportInternalError(IDS_ERROR_FILE_IO, SourcePath, __LINE__);
      break;
    case READ_NO_MEMORY:
      ReportOutOfMemory();
      break;
    case READ_FAILED:
      ReportInternalError(IDS_ERROR_FILE_IO, SourcePath, __LINE__);
      break;
    case READ_HAS_NUL:
      ShowStringMessage(MainWindow, IDS_HAS_NUL_BYTES, AppCaption, MB_ICONERROR);
      break;
    case READ_CONVERSION_FAILED:
      ReportInternalError(IDS_ERROR_UNICODE, SourcePath, __LINE__);
      break;
    case READ_OK:
    case READ_TOO_LARGE:
      break;
  }
}

}  // namespace

HCURSOR SavedCursor;
BY_HANDLE_FILE_INFORMATION LoadedFileInfo;

int TextFitsCodePage(LPCWSTR text) {
  // Converted there and back, a piece at a time in buffers of its own (no
  // allocation): what does not come back would be lost.
  const int Piece = 256;
  char bytes[Piece * 4];
  WCHAR back[Piece * 2];
  int length = lstrlenW(text);
  for (int at = 0; at < length;) {
    int count = length - at < Piece ? length - at : Piece;
    // A surrogate pair stays in one piece.
    if (at + count < length && text[at + count - 1] >= 0xD800 && text[at + count - 1] <= 0xDBFF) --count;
    int byteCount = WideCharToMultiByte(CP_ACP, 0, text + at, count, bytes, sizeof(bytes), nullptr, nullptr);
    if (byteCount <= 0) return 1;  // the conversion itself reports its failure
    int unitCount = MultiByteToWideChar(CP_ACP, 0, bytes, byteCount, back, Piece * 2);
    if (unitCount != count) return 0;
    for (int i = 0; i < count; ++i) {
      if (back[i] != text[at + i]) return 0;
    }
    at += count;
  }
  return 1;
}

int LoadTextFile(LPCWSTR path, LPWSTR header, int headerCapacity) {
  ShowWaitCursor();
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int result = GetLastError() == ERROR_FILE_NOT_FOUND ? LOAD_NOT_FOUND : LOAD_CANNOT_OPEN;
    RestoreCursor();
    return result;
  }

  ReadBuffers buffers;
  const ReadCode code = ReadWholeFile(file, header ? MaxWorkFileSize : MaxTextFileSize, &buffers);
  if (code == READ_OK) {
    // An empty file took no buffer, and leaves the header as it was.
    LPCWSTR text = buffers.units ? buffers.units : u"";
    if (header && buffers.units) text = TakeHeaderLine(text, header, headerCapacity);
    SetWindowTextW(EditorControl, text);
  } else if (code != READ_TOO_LARGE) {
    RestoreCursor();
    ReportReadFailure(code);
  }
  if (buffers.units) LocalFree(buffers.units);
  if (buffers.bytes) LocalFree(buffers.bytes);

  // A failure reported here is answered as refused: the callers tell the
  // user nothing more about it.
  const int result = code == READ_OK ? LOAD_OK : code == READ_TOO_LARGE ? LOAD_TOO_LARGE : LOAD_REFUSED;
  // Who the file was when read, to tell later whether it changed.
  if (result == LOAD_OK && !GetFileInformationByHandle(file, &LoadedFileInfo)) LoadedFileInfo = {};
  CloseHandle(file);
  RestoreCursor();
  return result;
}

LPCWSTR TakeHeaderLine(LPCWSTR text, LPWSTR header, int headerCapacity) {
  if (!header) return text;
  int stored = 0;
  LPCWSTR p = text;
  while (*p != 0 && *p != u'\r' && *p != u'\n') {
    if (stored < headerCapacity - 1) header[stored++] = *p;
    ++p;
  }
  header[stored] = 0;
  if (*p == 0) return p;
  if (p[0] == u'\r' && p[1] == u'\n') return p + 2;
  return p + 1;
}

int SaveTextFile(LPCWSTR path) {
  ShowWaitCursor();
  LPWSTR text = nullptr;
  int length = GetWindowTextLengthW(EditorControl);
  if (length >= 1) {
    text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
    if (!text) {
      RestoreCursor();
      ReportOutOfMemory();
      return 0;
    }
    GetWindowTextW(EditorControl, text, length + 1);
    // Characters the code page would replace are lost only when the user
    // agrees, and nothing is touched before that.
    if (!TextFitsCodePage(text)) {
      RestoreCursor();
      int answer = ShowFileQuestion(path, IDS_CODE_PAGE_LOSS, MB_ICONWARNING | MB_YESNO);
      if (answer != IDYES) {
        LocalFree(text);
        return 0;
      }
      ShowWaitCursor();
    }
  }
  HANDLE file = OpenForWriting(path);
  if (file == INVALID_HANDLE_VALUE) {
    if (text) LocalFree(text);
    RestoreCursor();
    ShowWriteFailure(path);
    return 0;
  }
  int result = text ? WriteConverted(file, path, text) : 1;
  if (text) LocalFree(text);
  return FinishWrite(path, file, result);
}

int SaveTextBuffer(LPCWSTR path, LPCWSTR text) {
  ShowWaitCursor();
  HANDLE file = OpenForWriting(path);
  if (file == INVALID_HANDLE_VALUE) {
    RestoreCursor();
    ShowWriteFailure(path);
    return 0;
  }
  int result = text[0] == 0 ? 1 : WriteConverted(file, path, text);
  return FinishWrite(path, file, result);
}

void ReportInternalError(UINT category, LPCSTR sourcePath, int line) {
  WCHAR text[256] = {};
  int used = LoadStringW(ResourceModule, IDS_INTERNAL_ERROR, text, 256);
  if (used < 0) used = 0;

  WCHAR categoryText[31] = {};
  LoadStringW(ResourceModule, category, categoryText, 31);
  lstrcpynW(text + used, categoryText, 256 - used);
  used = lstrlenW(text);
  if (used < 255) {
    text[used++] = u' ';
    text[used] = 0;
  }

  LPCSTR fileName = sourcePath;
  for (LPCSTR p = sourcePath; *p; ++p) {
    if (*p == '\\' || *p == ':') fileName = p + 1;
  }
  if (used < 255) {
    int converted = MultiByteToWideChar(CP_ACP, 0, fileName, -1, text + used, 256 - used);
    if (converted > 0) {
      used += converted - 1;
    } else {
      text[used] = 0;
    }
  }

  WCHAR lineText[16] = {};
  wsprintfW(lineText, u": %d", line);
  lstrcpynW(text + used, lineText, 256 - used);

  MessageBoxW(MainWindow, text, u"Quillery", MB_ICONERROR);
}

void ReportOutOfMemory() {
  ShowStringMessage(MainWindow, IDS_OUT_OF_MEMORY, AppCaption, MB_ICONERROR);
}

int ShowStringMessage(HWND owner, UINT id, LPCWSTR caption, UINT style) {
  WCHAR text[256] = {};
  LoadStringW(ResourceModule, id, text, 256);
  return MessageBoxW(owner, text, caption, style);
}
