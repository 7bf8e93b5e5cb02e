// Drafts: the unsaved text of the document, kept in \Temp while it is
// edited, so that a kill, a crash or a power cut loses nothing the screen
// has shown. The next start offers it back.
//
// A draft is a mapped file of three slots. A slot holds a snapshot (a
// header with a checksum, the path, the text as UTF-16) followed by the
// changes made since, each a small record of the units replaced, chained to
// the one before by its checksum. A change is added before the frame that
// shows it; what was added is flushed to the disk at most a second after the
// change. Only new bytes are written, so a flush writes a page or two and
// the pages written again after it are few. A new snapshot goes to a slot
// that is neither the one written last nor the one flushed last: a process
// killed while it writes leaves the previous record whole, and so does a
// power cut (the flushed one). The writer holds the file exclusively: a
// draft nobody holds belongs to a process that ended.
#include "settings/settings.h"

#include <cstring>

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

namespace {

const WCHAR DraftPattern[] = u"\\Temp\\quilx-*.drf";
constexpr DWORD DraftMagic = 0x46524451;   // "QDRF"
constexpr DWORD ChangeMagic = 0x48434451;  // "QDCH"
constexpr DWORD DraftVersion = 2;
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

// One change after the snapshot: `removed` units at `at` replaced by the
// `inserted` units that follow the record.
struct DraftChange {
  DWORD magic;
  DWORD at;
  ULONGLONG sequence;  // the record before it in the slot plus one
  FILETIME changed;
  DWORD removed;
  DWORD inserted;
  DWORD selectionStart;
  DWORD selectionEnd;
  DWORD firstLine;
  DWORD reserved;
  ULONGLONG checksum;  // of everything above and the units, seeded with the record before's
};
static_assert(sizeof(DraftChange) == 56);

HANDLE DraftFile = INVALID_HANDLE_VALUE;
HANDLE DraftMapping;
BYTE* DraftView;
WCHAR DraftName[40];
ULONGLONG DraftSequence;
// The slot of the snapshot written last, where changes are added.
int DraftLastSlot = -1;
DWORD DraftAppendAt;      // offset in that slot of the next change
DWORD DraftChangeBytes;   // of the changes after its snapshot
DWORD DraftSnapshotBytes;
ULONGLONG DraftChainSum;  // checksum of the slot's last record
// What is on the disk: a slot, up to an offset in it.
int DraftSyncedSlot = -1;
DWORD DraftSyncedTo;
int DraftFlushPending;
// The text as last recorded, and room for the text as it is now.
WCHAR* DraftText;
DWORD DraftTextUnits;
DWORD DraftTextCapacity;
WCHAR* DraftScratch;
DWORD DraftScratchCapacity;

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

ULONGLONG ChangeChecksum(const DraftChange* change, ULONGLONG seed) {
  ULONGLONG h = HashBytes(reinterpret_cast<const BYTE*>(change), offsetof(DraftChange, checksum), seed);
  return HashBytes(reinterpret_cast<const BYTE*>(change + 1), change->inserted * static_cast<DWORD>(sizeof(WCHAR)),
                   h);
}

// Records start on 8-byte boundaries.
DWORD Aligned(DWORD bytes) {
  return (bytes + 7) & ~7u;
}

DWORD ChangeBytes(DWORD inserted) {
  return Aligned(static_cast<DWORD>(sizeof(DraftChange)) + inserted * static_cast<DWORD>(sizeof(WCHAR)));
}

void CopyUnits(WCHAR* to, const WCHAR* from, DWORD count) {
  if (count) std::memcpy(to, from, count * sizeof(WCHAR));
}

BYTE* SlotAt(BYTE* view, int slot) {
  return view + static_cast<DWORD>(slot) * DraftSlotBytes;
}

// How many units a and b have in common from the start, compared four at a time.
DWORD CommonPrefix(const WCHAR* a, const WCHAR* b, DWORD count) {
  DWORD at = 0;
  for (; at + 4 <= count; at += 4) {
    ULONGLONG x = 0, y = 0;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) break;
  }
  while (at < count && a[at] == b[at]) ++at;
  return at;
}

// How many units a (of aUnits) and b (of bUnits) have in common at the end, at most count.
DWORD CommonSuffix(const WCHAR* a, DWORD aUnits, const WCHAR* b, DWORD bUnits, DWORD count) {
  const WCHAR* ae = a + aUnits;
  const WCHAR* be = b + bUnits;
  DWORD n = 0;
  for (; n + 4 <= count; n += 4) {
    ULONGLONG x = 0, y = 0;
    std::memcpy(&x, ae - n - 4, 8);
    std::memcpy(&y, be - n - 4, 8);
    if (x != y) break;
  }
  while (n < count && ae[-1 - static_cast<long>(n)] == be[-1 - static_cast<long>(n)]) ++n;
  return n;
}

int Reserve(WCHAR** buffer, DWORD* capacity, DWORD units) {
  if (units <= *capacity) return 1;
  DWORD want = units + units / 4 + 64;
  auto* grown = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, want * sizeof(WCHAR)));
  if (!grown) return 0;
  if (*buffer) LocalFree(*buffer);
  *buffer = grown;
  *capacity = want;
  return 1;
}

void FreeTexts() {
  if (DraftText) LocalFree(DraftText);
  if (DraftScratch) LocalFree(DraftScratch);
  DraftText = DraftScratch = nullptr;
  DraftTextUnits = DraftTextCapacity = DraftScratchCapacity = 0;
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
  DraftSyncedTo = 0;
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

// What a record says besides the text.
struct DraftState {
  FILETIME changed;
  DWORD selectionStart;
  DWORD selectionEnd;
  DWORD firstLine;
};

// The text in a new slot, whole.
void WriteSnapshot(const WCHAR* path, DWORD pathUnits, const WCHAR* text, DWORD textUnits, const DraftState& state) {
  const int slot = NextSlot();
  BYTE* base = SlotAt(DraftView, slot);
  auto* header = reinterpret_cast<DraftHeader*>(base);
  auto* units = reinterpret_cast<WCHAR*>(base + sizeof(DraftHeader));
  header->magic = 0;  // torn until the checksum says otherwise
  CopyUnits(units, path, pathUnits);
  CopyUnits(units + pathUnits, text, textUnits);
  header->version = DraftVersion;
  header->sequence = ++DraftSequence;
  header->changed = state.changed;
  header->flags = 2;
  header->codePage = GetACP();
  header->selectionStart = state.selectionStart;
  header->selectionEnd = state.selectionEnd;
  header->firstLine = state.firstLine;
  header->pathUnits = pathUnits;
  header->textUnits = textUnits;
  header->reserved = 0;
  header->magic = DraftMagic;
  header->checksum = RecordChecksum(header, units);
  DraftLastSlot = slot;
  DraftSnapshotBytes = Aligned(static_cast<DWORD>(sizeof(DraftHeader)) + (pathUnits + textUnits) * 2);
  DraftAppendAt = DraftSnapshotBytes;
  DraftChangeBytes = 0;
  DraftChainSum = header->checksum;
}

// The change from the text recorded last, added after the slot's records;
// zero when a snapshot is due instead (the path or code page changed, the
// slot is full, or the changes outgrew their snapshot).
int AppendChange(const WCHAR* path, DWORD pathUnits, const WCHAR* text, DWORD textUnits, const DraftState& state) {
  if (DraftLastSlot < 0) return 0;
  const auto* snapshot = reinterpret_cast<const DraftHeader*>(SlotAt(DraftView, DraftLastSlot));
  if (snapshot->pathUnits != pathUnits || snapshot->codePage != GetACP() ||
      (pathUnits && std::memcmp(snapshot + 1, path, pathUnits * sizeof(WCHAR)) != 0)) {
    return 0;
  }
  const DWORD shorter = textUnits < DraftTextUnits ? textUnits : DraftTextUnits;
  const DWORD prefix = CommonPrefix(text, DraftText, shorter);
  const DWORD suffix = CommonSuffix(text, textUnits, DraftText, DraftTextUnits, shorter - prefix);
  const DWORD inserted = textUnits - prefix - suffix;
  const DWORD bytes = ChangeBytes(inserted);
  if (DraftAppendAt + bytes > DraftSlotBytes) return 0;
  // Read back, the changes cost no more than the snapshot they follow.
  if (DraftChangeBytes + bytes > DraftSnapshotBytes + 4096) return 0;
  auto* change = reinterpret_cast<DraftChange*>(SlotAt(DraftView, DraftLastSlot) + DraftAppendAt);
  change->magic = ChangeMagic;
  change->at = prefix;
  change->sequence = ++DraftSequence;
  change->changed = state.changed;
  change->removed = DraftTextUnits - prefix - suffix;
  change->inserted = inserted;
  change->selectionStart = state.selectionStart;
  change->selectionEnd = state.selectionEnd;
  change->firstLine = state.firstLine;
  change->reserved = 0;
  CopyUnits(reinterpret_cast<WCHAR*>(change + 1), text + prefix, inserted);
  change->checksum = ChangeChecksum(change, DraftChainSum);
  DraftChainSum = change->checksum;
  DraftAppendAt += bytes;
  DraftChangeBytes += bytes;
  return 1;
}

}  // namespace

void EndDraft() {
  if (MainWindow) {
    KillTimer(MainWindow, DRAFT_WRITE_TIMER_ID);
    KillTimer(MainWindow, DRAFT_FLUSH_TIMER_ID);
  }
  DraftFlushPending = 0;
  FreeTexts();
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
  if (!Reserve(&DraftScratch, &DraftScratchCapacity, textUnits + 1)) return 0;
  DWORD got = 0;
  if (textUnits) {
    int copied = GetWindowTextW(EditorControl, DraftScratch, static_cast<int>(textUnits + 1));
    got = copied > 0 ? static_cast<DWORD>(copied) : 0;
  }
  // The edits led back to the text on disk: nothing is unsaved.
  if (SavedTextKnown && got == SavedTextUnits && TextHash(DraftScratch, got) == SavedTextHash) {
    EndDraft();
    return 1;
  }
  if (!DraftView && !CreateDraft()) return 0;
  DraftState state = {};
  const DWORD selection = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  CurrentFileTime(&state.changed);
  state.selectionStart = LOWORD(selection);
  state.selectionEnd = HIWORD(selection);
  state.firstLine = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETFIRSTVISIBLELINE, 0, 0));
  if (!AppendChange(CurrentPath, pathUnits, DraftScratch, got, state)) {
    WriteSnapshot(CurrentPath, pathUnits, DraftScratch, got, state);
  }
  // What was written is the text to compare with next.
  WCHAR* recorded = DraftText;
  const DWORD recordedCapacity = DraftTextCapacity;
  DraftText = DraftScratch;
  DraftTextCapacity = DraftScratchCapacity;
  DraftTextUnits = got;
  DraftScratch = recorded;
  DraftScratchCapacity = recordedCapacity;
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
    if (!WriteDraft() || !DraftView) return 0;
  }
  // Only what was added since the last flush: the rest of the slot is there.
  const DWORD from = DraftSyncedSlot == DraftLastSlot ? DraftSyncedTo : 0;
  if (from == DraftAppendAt) return 1;
  if (!FlushViewOfFile(SlotAt(DraftView, DraftLastSlot) + from, DraftAppendAt - from)) return 0;
  DraftSyncedSlot = DraftLastSlot;
  DraftSyncedTo = DraftAppendAt;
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

namespace {

// The newest whole state of a slot: its snapshot and the changes chained to
// it, up to the first that is not whole.
struct SlotRead {
  const DraftHeader* header;
  ULONGLONG sequence;  // of its last whole record
  DWORD textUnits;
  DraftState state;
};

// Zero when the slot holds no whole snapshot. With text (room for
// DraftMaxUnits), the changes are applied to it as they are read.
int ReadSlot(const BYTE* base, SlotRead* read, WCHAR* text) {
  const auto* header = reinterpret_cast<const DraftHeader*>(base);
  if (header->magic != DraftMagic || header->version != DraftVersion) return 0;
  if (header->pathUnits > DraftMaxUnits || header->textUnits > DraftMaxUnits - header->pathUnits) return 0;
  const auto* units = reinterpret_cast<const WCHAR*>(base + sizeof(DraftHeader));
  if (RecordChecksum(header, units) != header->checksum) return 0;
  const DWORD room = DraftMaxUnits - header->pathUnits;
  read->header = header;
  read->sequence = header->sequence;
  read->textUnits = header->textUnits;
  read->state = DraftState{header->changed, header->selectionStart, header->selectionEnd, header->firstLine};
  if (text) CopyUnits(text, units + header->pathUnits, header->textUnits);
  ULONGLONG chain = header->checksum;
  DWORD at = Aligned(static_cast<DWORD>(sizeof(DraftHeader)) + (header->pathUnits + header->textUnits) * 2);
  while (at + sizeof(DraftChange) <= DraftSlotBytes) {
    const auto* change = reinterpret_cast<const DraftChange*>(base + at);
    if (change->magic != ChangeMagic || change->sequence != read->sequence + 1) break;
    if (change->at > read->textUnits || change->removed > read->textUnits - change->at) break;
    if (change->inserted > room || at + ChangeBytes(change->inserted) > DraftSlotBytes) break;
    const DWORD units = read->textUnits - change->removed + change->inserted;
    if (units > room || ChangeChecksum(change, chain) != change->checksum) break;
    if (text) {
      const DWORD after = change->at + change->removed;
      std::memmove(text + change->at + change->inserted, text + after,
                   (read->textUnits - after) * sizeof(WCHAR));
      CopyUnits(text + change->at, reinterpret_cast<const WCHAR*>(change + 1), change->inserted);
    }
    chain = change->checksum;
    read->sequence = change->sequence;
    read->textUnits = units;
    read->state = DraftState{change->changed, change->selectionStart, change->selectionEnd, change->firstLine};
    at += ChangeBytes(change->inserted);
  }
  return 1;
}

}  // namespace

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
  int best = -1;
  SlotRead bestRead = {};
  for (int slot = 0; ok && slot < DraftSlots; ++slot) {
    if (static_cast<DWORD>(slot + 1) * DraftSlotBytes > read) break;
    SlotRead slotRead = {};
    if (!ReadSlot(SlotAt(bytes, slot), &slotRead, nullptr)) continue;
    if (best < 0 || slotRead.sequence > bestRead.sequence) {
      best = slot;
      bestRead = slotRead;
    }
  }
  int result = DRAFT_UNREADABLE;
  if (best >= 0) {
    const DraftHeader* header = bestRead.header;
    const auto* units = reinterpret_cast<const WCHAR*>(header + 1);
    record->path = static_cast<LPWSTR>(LocalAlloc(LPTR, (header->pathUnits + 1) * sizeof(WCHAR)));
    record->text = static_cast<LPWSTR>(LocalAlloc(LPTR, (DraftMaxUnits + 1) * sizeof(WCHAR)));
    if (record->path && record->text) {
      CopyUnits(record->path, units, header->pathUnits);
      ReadSlot(SlotAt(bytes, best), &bestRead, record->text);
      record->text[bestRead.textUnits] = 0;
      record->changed = bestRead.state.changed;
      record->modified = (header->flags & 2) ? 1 : 0;
      record->codePage = header->codePage;
      record->selectionStart = bestRead.state.selectionStart;
      record->selectionEnd = bestRead.state.selectionEnd;
      record->firstLine = bestRead.state.firstLine;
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
