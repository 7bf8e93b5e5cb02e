// Drafts: the unsaved text of the document, kept in \Temp while it is
// edited, so that a kill, a crash or a power cut loses nothing the screen
// has shown. The next start offers it back.
//
// A draft is a mapped file of three slots; each holds a whole record (a
// header with a checksum, the path, the text as UTF-16). A change is copied
// into a slot before the frame that shows it; a slot is flushed to the disk
// at most a second after the change. The slot flushed last is never written
// again until another one has been flushed, and the two others take turns:
// a process killed while it writes leaves the previous record whole, and so
// does a power cut (the flushed one). The writer holds the file
// exclusively: a draft nobody holds belongs to a process that ended.
#include "settings/settings.h"

#include <cstring>

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

namespace {

const WCHAR DraftPattern[] = u"\\Temp\\quilx-*.drf";
constexpr DWORD DraftMagic = 0x46524451;  // "QDRF"
constexpr DWORD DraftVersion = 1;
constexpr int DraftSlots = 3;
constexpr DWORD DraftSlotBytes = 160 * 1024;
constexpr UINT_PTR DRAFT_WRITE_TIMER_ID = 903;
constexpr UINT_PTR DRAFT_FLUSH_TIMER_ID = 904;
// Under a second from the change to the disk, the timer's lateness included.
constexpr UINT DraftFlushDelay = 900;

struct DraftHeader {
  DWORD magic;
  DWORD version;
  ULONGLONG sequence;
  FILETIME changed;  // when the text was last changed (UTC)
  DWORD flags;       // bit 1: modified, as in the work file
  DWORD codePage;    // the code page the document's file is read and written in
  DWORD selectionStart;
  DWORD selectionEnd;
  DWORD firstLine;
  DWORD pathUnits;
  DWORD textUnits;
  DWORD reserved;
  ULONGLONG checksum;  // of everything above and the units that follow
};
static_assert(sizeof(DraftHeader) == 64);
constexpr DWORD DraftMaxUnits = (DraftSlotBytes - sizeof(DraftHeader)) / sizeof(WCHAR);

HANDLE DraftFile = INVALID_HANDLE_VALUE;
HANDLE DraftMapping;
BYTE* DraftView;
WCHAR DraftName[40];
ULONGLONG DraftSequence;
int DraftLastSlot = -1;
int DraftSyncedSlot = -1;
int DraftFlushPending;

// The text as last read or saved, to tell when the edits lead back to it.
ULONGLONG SavedTextHash;
DWORD SavedTextUnits;
int SavedTextKnown;

// A checksum that tells a torn record from a whole one, no more: four
// position-weighted sums of 64-bit words (two adds a word), mixed at the end.
ULONGLONG HashBytes(const BYTE* data, DWORD count, ULONGLONG seed) {
  constexpr ULONGLONG P1 = 0x9E3779B185EBCA87ull;
  constexpr ULONGLONG P2 = 0xC2B2AE3D27D4EB4Full;
  ULONGLONG sum[4] = {seed, seed ^ P1, seed ^ P2, ~seed};
  ULONGLONG weighted[4] = {0, 0, 0, 0};
  DWORD at = 0;
  for (; at + 32 <= count; at += 32) {
    for (int i = 0; i < 4; ++i) {
      ULONGLONG word = 0;
      std::memcpy(&word, data + at + i * 8, 8);
      sum[i] += word;
      weighted[i] += sum[i];
    }
  }
  ULONGLONG h = seed ^ (count * P1);
  for (int i = 0; i < 4; ++i) {
    h = (h ^ sum[i]) * P1;
    h = (h ^ weighted[i]) * P2;
  }
  for (; at < count; ++at) h = (h ^ data[at]) * P1;
  h ^= h >> 29;
  h *= P2;
  h ^= h >> 32;
  return h;
}

ULONGLONG RecordChecksum(const DraftHeader* header, const WCHAR* units) {
  ULONGLONG h = HashBytes(reinterpret_cast<const BYTE*>(header), offsetof(DraftHeader, checksum), 0);
  return HashBytes(reinterpret_cast<const BYTE*>(units),
                   (header->pathUnits + header->textUnits) * static_cast<DWORD>(sizeof(WCHAR)), h);
}

void CopyUnits(WCHAR* to, const WCHAR* from, DWORD count) {
  for (DWORD i = 0; i < count; ++i) to[i] = from[i];
}

BYTE* SlotAt(BYTE* view, int slot) {
  return view + static_cast<DWORD>(slot) * DraftSlotBytes;
}

void CloseDraftFile() {
  if (DraftView) UnmapViewOfFile(DraftView);
  if (DraftMapping) CloseHandle(DraftMapping);
  if (DraftFile != INVALID_HANDLE_VALUE) CloseHandle(DraftFile);
  DraftView = nullptr;
  DraftMapping = nullptr;
  DraftFile = INVALID_HANDLE_VALUE;
}

int CreateDraft() {
  for (int n = 1; n < 1000; ++n) {
    wsprintfW(DraftName, u"\\Temp\\quilx-%d.drf", n);
    DraftFile = CreateFileForMappingW(DraftName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (DraftFile != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_SHARING_VIOLATION) return 0;
  }
  if (DraftFile == INVALID_HANDLE_VALUE) return 0;
  DraftMapping = CreateFileMappingW(DraftFile, nullptr, PAGE_READWRITE, 0, DraftSlots * DraftSlotBytes, nullptr);
  if (DraftMapping) DraftView = static_cast<BYTE*>(MapViewOfFile(DraftMapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!DraftView) {
    CloseDraftFile();
    DeleteFileW(DraftName);
    return 0;
  }
  DraftSequence = 0;
  DraftLastSlot = -1;
  DraftSyncedSlot = -1;
  return 1;
}

// Neither the slot written last (a kill keeps it) nor the one flushed last
// (a power cut keeps it).
int NextSlot() {
  for (int slot = 0; slot < DraftSlots; ++slot) {
    if (slot != DraftLastSlot && slot != DraftSyncedSlot) return slot;
  }
  return 0;
}

void CurrentFileTime(FILETIME* time) {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  if (!SystemTimeToFileTime(&now, time)) *time = FILETIME{};
}

ULONGLONG TextHash(const WCHAR* text, DWORD units) {
  return HashBytes(reinterpret_cast<const BYTE*>(text), units * static_cast<DWORD>(sizeof(WCHAR)), 7);
}

}  // namespace

void EndDraft() {
  if (MainWindow) {
    KillTimer(MainWindow, DRAFT_WRITE_TIMER_ID);
    KillTimer(MainWindow, DRAFT_FLUSH_TIMER_ID);
  }
  DraftFlushPending = 0;
  if (!DraftView) return;
  CloseDraftFile();
  DeleteFileW(DraftName);
}

int WriteDraft() {
  if (!EditorControl) return 0;
  if (!IsDocumentModified()) {
    EndDraft();
    return 1;
  }
  const DWORD pathUnits = CurrentPath ? static_cast<DWORD>(lstrlenW(CurrentPath)) : 0;
  const int length = GetWindowTextLengthW(EditorControl);
  const DWORD textUnits = length > 0 ? static_cast<DWORD>(length) : 0;
  if (pathUnits + textUnits > DraftMaxUnits) return 0;  // the older record stays
  if (!DraftView && !CreateDraft()) return 0;

  const int slot = NextSlot();
  BYTE* base = SlotAt(DraftView, slot);
  auto* header = reinterpret_cast<DraftHeader*>(base);
  auto* units = reinterpret_cast<WCHAR*>(base + sizeof(DraftHeader));
  header->magic = 0;  // torn until the checksum says otherwise
  if (pathUnits) CopyUnits(units, CurrentPath, pathUnits);
  DWORD got = 0;
  if (textUnits) {
    // The text goes straight into the slot; the terminator lands in the
    // unit after it, inside the slot.
    int copied = GetWindowTextW(EditorControl, units + pathUnits, static_cast<int>(textUnits + 1));
    got = copied > 0 ? static_cast<DWORD>(copied) : 0;
  }
  // The edits led back to the text on disk: nothing is unsaved.
  if (SavedTextKnown && got == SavedTextUnits && TextHash(units + pathUnits, got) == SavedTextHash) {
    EndDraft();
    return 1;
  }
  const DWORD selection = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  header->version = DraftVersion;
  header->sequence = ++DraftSequence;
  CurrentFileTime(&header->changed);
  header->flags = 2;
  header->codePage = GetACP();
  header->selectionStart = LOWORD(selection);
  header->selectionEnd = HIWORD(selection);
  header->firstLine = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETFIRSTVISIBLELINE, 0, 0));
  header->pathUnits = pathUnits;
  header->textUnits = got;
  header->reserved = 0;
  header->magic = DraftMagic;
  header->checksum = RecordChecksum(header, units);
  DraftLastSlot = slot;
  if (!DraftFlushPending && MainWindow) {
    DraftFlushPending = 1;
    SetTimer(MainWindow, DRAFT_FLUSH_TIMER_ID, DraftFlushDelay, nullptr);
  }
  return 1;
}

int FlushDraft() {
  if (MainWindow) KillTimer(MainWindow, DRAFT_FLUSH_TIMER_ID);
  DraftFlushPending = 0;
  if (!DraftView || DraftLastSlot < 0) return 0;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileInformationByHandle(DraftFile, &info) && info.nNumberOfLinks == 0) {
    // Removed under us (\Temp cleaned up): a new draft takes its place.
    CloseDraftFile();
    if (!WriteDraft()) return 0;
  }
  if (DraftLastSlot == DraftSyncedSlot) return 1;
  BYTE* base = SlotAt(DraftView, DraftLastSlot);
  const auto* header = reinterpret_cast<const DraftHeader*>(base);
  const DWORD bytes = static_cast<DWORD>(sizeof(DraftHeader)) +
                      (header->pathUnits + header->textUnits) * static_cast<DWORD>(sizeof(WCHAR));
  if (!FlushViewOfFile(base, bytes)) return 0;
  DraftSyncedSlot = DraftLastSlot;
  return 1;
}

void NoteTextChanged() {
  // Due at once, taken after the input already read and before the frame.
  if (MainWindow) SetTimer(MainWindow, DRAFT_WRITE_TIMER_ID, 0, nullptr);
}

void OnDraftTimer(WPARAM id) {
  if (id == DRAFT_WRITE_TIMER_ID) {
    KillTimer(MainWindow, DRAFT_WRITE_TIMER_ID);
    WriteDraft();
  } else if (id == DRAFT_FLUSH_TIMER_ID) {
    FlushDraft();
  }
}

void RememberSavedText() {
  SavedTextKnown = 0;
  if (!EditorControl) return;
  const int length = GetWindowTextLengthW(EditorControl);
  auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length > 0 ? length + 1 : 1) * sizeof(WCHAR)));
  if (!text) return;
  const int got = length > 0 ? GetWindowTextW(EditorControl, text, length + 1) : 0;
  SavedTextUnits = got > 0 ? static_cast<DWORD>(got) : 0;
  SavedTextHash = TextHash(text, SavedTextUnits);
  SavedTextKnown = 1;
  LocalFree(text);
}

void ForgetSavedText() {
  SavedTextKnown = 0;
}

int KeepDraftAtEnd() {
  KillTimer(MainWindow, DRAFT_WRITE_TIMER_ID);
  if (!IsDocumentModified()) return 1;
  if (!WriteDraft() || !FlushDraft()) return 0;
  return DraftView ? 1 : 0;
}

// ---- reading drafts back ----

int ReadDraftFile(LPCWSTR name, DraftRecord* record) {
  *record = DraftRecord{};
  lstrcpynW(record->name, name, 40);
  HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? DRAFT_LIVE : DRAFT_UNREADABLE;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  if (size == 0 && high == 0) {
    CloseHandle(file);
    return DRAFT_EMPTY;
  }
  const DWORD total = DraftSlots * DraftSlotBytes;
  if (high != 0 || size == INVALID_FILE_SIZE || size > total) {
    CloseHandle(file);
    return DRAFT_UNREADABLE;
  }
  auto bytes = static_cast<BYTE*>(LocalAlloc(LPTR, total));
  if (!bytes) {
    CloseHandle(file);
    return DRAFT_UNREADABLE;
  }
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes, size, &read, nullptr);
  CloseHandle(file);
  const DraftHeader* best = nullptr;
  for (int slot = 0; ok && slot < DraftSlots; ++slot) {
    if (static_cast<DWORD>(slot + 1) * DraftSlotBytes > read) break;
    const auto* header = reinterpret_cast<const DraftHeader*>(SlotAt(bytes, slot));
    if (header->magic != DraftMagic || header->version != DraftVersion) continue;
    if (header->pathUnits > DraftMaxUnits || header->textUnits > DraftMaxUnits - header->pathUnits) continue;
    const auto* units = reinterpret_cast<const WCHAR*>(SlotAt(bytes, slot) + sizeof(DraftHeader));
    if (RecordChecksum(header, units) != header->checksum) continue;
    if (!best || header->sequence > best->sequence) best = header;
  }
  int result = DRAFT_UNREADABLE;
  if (best) {
    const auto* units = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(best) + sizeof(DraftHeader));
    record->path = static_cast<LPWSTR>(LocalAlloc(LPTR, (best->pathUnits + 1) * sizeof(WCHAR)));
    record->text = static_cast<LPWSTR>(LocalAlloc(LPTR, (best->textUnits + 1) * sizeof(WCHAR)));
    if (record->path && record->text) {
      CopyUnits(record->path, units, best->pathUnits);
      CopyUnits(record->text, units + best->pathUnits, best->textUnits);
      record->changed = best->changed;
      record->modified = (best->flags & 2) ? 1 : 0;
      record->codePage = best->codePage;
      record->selectionStart = best->selectionStart;
      record->selectionEnd = best->selectionEnd;
      record->firstLine = best->firstLine;
      result = DRAFT_OK;
    } else {
      FreeDraftRecord(record);
      result = DRAFT_UNREADABLE;
    }
  }
  LocalFree(bytes);
  return result;
}

void FreeDraftRecord(DraftRecord* record) {
  if (record->path) LocalFree(record->path);
  if (record->text) LocalFree(record->text);
  record->path = nullptr;
  record->text = nullptr;
}

int ListOrphanDrafts(DraftRecord* records, int capacity, WCHAR unreadable[][40], int* unreadableCount) {
  int count = 0;
  *unreadableCount = 0;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(DraftPattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    WCHAR name[40] = {};
    if (lstrlenW(found.cFileName) > 30) continue;
    wsprintfW(name, u"\\Temp\\%s", found.cFileName);
    if (DraftView && lstrcmpiW(name, DraftName) == 0) continue;
    DraftRecord record;
    const int state = ReadDraftFile(name, &record);
    if (state == DRAFT_EMPTY) {
      DeleteFileW(name);  // made and never written: nothing in it
    } else if (state == DRAFT_UNREADABLE) {
      if (*unreadableCount < 8) lstrcpyW(unreadable[(*unreadableCount)++], name);
    } else if (state == DRAFT_OK) {
      if (count < capacity) {
        // Oldest first.
        int at = count;
        while (at > 0 && CompareTimes(&records[at - 1].changed, &record.changed) > 0) {
          records[at] = records[at - 1];
          --at;
        }
        records[at] = record;
        ++count;
      } else {
        FreeDraftRecord(&record);
      }
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

int CompareTimes(const FILETIME* a, const FILETIME* b) {
  if (a->dwHighDateTime != b->dwHighDateTime) return a->dwHighDateTime < b->dwHighDateTime ? -1 : 1;
  if (a->dwLowDateTime != b->dwLowDateTime) return a->dwLowDateTime < b->dwLowDateTime ? -1 : 1;
  return 0;
}
