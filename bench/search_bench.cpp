// Costs of Find Next on a document of the largest size the program opens
// (28671 characters) in the EDIT control with word wrap on, on the headless
// display:
//   - Find Next from the top to a match that only the last line holds;
//   - Find Next over the whole document with no match, including the
//     "Cannot find" message box that a scripted user closes with OK;
//   - the same full scan without the message box: EM_GETLINE and SearchText
//     over every line, as Find Next does them;
//   - SearchText alone over lines fetched beforehand;
//   - the message box alone (no match from the caret on the last line).
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gwes/wm/wm.h"
#include "devtest.h"
#include "editor/editor.h"
#include "search/search.h"
#include "winapi.h"
#include "winmain/winmain.h"

extern "C" const os::ResourceTable ProgramResources;

namespace {

constexpr std::size_t kDocChars = 28671;

// The match of the "found" cases stands in the last line only; the
// case-insensitive search looks for it in another case.
constexpr const char16_t* kLastLineWord = u"tarragon";
constexpr const char16_t* kFoundSensitive = u"tarragon";
constexpr const char16_t* kFoundInsensitive = u"TARRAGON";
// Nowhere in the document, in any case. Both patterns begin with the same
// letter, a common one, so the first-letter filter of the search lets as many
// candidates through in the "found" cases as in the "no match" cases.
constexpr const char16_t* kMissing = u"thermos";

// ---- the document ----

// A small deterministic generator, so every run measures the same text.
struct Lcg {
  std::uint32_t state = 12345;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  }
};

const char16_t* const kWords[] = {
    u"the",      u"a",       u"of",       u"to",        u"and",      u"in",       u"that",
    u"it",       u"was",     u"for",      u"on",        u"with",     u"as",       u"his",
    u"they",     u"at",      u"be",       u"this",      u"from",     u"have",     u"or",
    u"by",       u"one",     u"had",      u"not",       u"but",      u"what",     u"all",
    u"were",     u"when",    u"we",       u"there",     u"can",      u"an",       u"your",
    u"which",    u"their",   u"said",     u"if",        u"do",       u"will",     u"each",
    u"about",    u"how",     u"up",       u"out",       u"them",     u"then",     u"she",
    u"many",     u"some",    u"so",       u"these",     u"would",    u"other",    u"into",
    u"more",     u"write",   u"go",       u"see",       u"number",   u"no",       u"way",
    u"could",    u"people",  u"my",       u"than",      u"first",    u"water",    u"been",
    u"call",     u"who",     u"oil",      u"its",       u"now",      u"find",     u"long",
    u"down",     u"day",     u"did",      u"get",       u"come",     u"made",     u"may",
    u"part",     u"over",    u"new",      u"sound",     u"take",     u"only",     u"little",
    u"work",     u"know",    u"place",    u"year",      u"live",     u"me",       u"back",
    u"give",     u"most",    u"very",     u"after",     u"thing",    u"our",      u"just",
    u"name",     u"good",    u"sentence", u"man",       u"think",    u"say",      u"great",
    u"where",    u"help",    u"through",  u"much",      u"before",   u"line",     u"right",
    u"too",      u"mean",    u"old",      u"any",       u"same",     u"tell",     u"boy",
    u"follow",   u"came",    u"want",     u"show",      u"also",     u"around",   u"form",
    u"three",    u"small",   u"set",      u"put",       u"end",      u"does",     u"another",
    u"well",     u"large",   u"must",     u"big",       u"even",     u"such",     u"because",
    u"turn",     u"here",    u"why",      u"ask",       u"went",     u"men",      u"read",
    u"need",     u"land",    u"different", u"home",     u"us",       u"move",     u"try",
    u"kind",     u"hand",    u"picture",  u"again",     u"change",   u"off",      u"play",
    u"spell",    u"air",     u"away",     u"animal",    u"house",    u"point",    u"page",
    u"letter",   u"mother",  u"answer",   u"found",     u"study",    u"still",    u"learn",
    u"should",   u"America", u"world",    u"Monday",    u"Tuesday",  u"The",      u"They",
    u"There",    u"When",    u"Many",     u"Mostly",    u"Then",     u"This",     u"That",
};
constexpr std::uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// One line of words of exactly `length` characters (no line break).
std::u16string line(Lcg& rng, std::size_t length) {
  std::u16string text;
  for (;;) {
    const std::u16string word = kWords[rng.next(kWordCount)];
    const std::size_t need = word.size() + (text.empty() ? 0 : 1);
    if (text.size() + need > length) break;
    if (!text.empty()) text += u' ';
    text += word;
  }
  // Close the gap with the start of a longer word, or a plural ending.
  std::size_t gap = length - text.size();
  if (gap == 1) {
    text += u's';
  } else if (gap > 1) {
    text += u' ';
    text += std::u16string(u"everything").substr(0, gap - 1);
  }
  return text;
}

std::u16string document() {
  Lcg rng;
  // The last line: words around the one the "found" cases look for.
  std::u16string last = line(rng, 24) + u" " + kLastLineWord + u" " + line(rng, 22) + u".";
  const std::size_t body = kDocChars - last.size();

  std::u16string text;
  // Lines of 40 to 70 characters, each closed by CR LF; the last few are
  // sized so that the body comes out exactly.
  while (body - text.size() > 200) {
    text += line(rng, 40 + rng.next(31));
    text += u"\r\n";
  }
  std::size_t rest = body - text.size();
  const std::size_t lines = (rest + 71) / 72;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t share = rest / (lines - i);
    text += line(rng, share - 2);
    text += u"\r\n";
    rest -= share;
  }
  text += last;
  return text;
}

std::u16string folded(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  return s;
}

// ---- the platform and the program's windows ----

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

std::string g_deviceRoot;
int g_matchAt = -1;          // where the word of the last line starts
long g_boxes = 0;            // "Cannot find" boxes closed by the scripted user
bool g_boxTextOk = true;     // each named the pattern

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

bool setUpPlatform() {
  char tmpl[] = "/tmp/quillery-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) return false;
  g_deviceRoot = dir;

  os::Profile& p = os::profile();
  devtest::useVirtualClock();
  p.deviceRoot = g_deviceRoot;
  if (!os::prepareDevice()) return false;
  os::setDriver(display::makeNullDriver(240, 320));

  // The program's module and strings, as its start-up takes them.
  ProgramModule = os::registerProgramModule(&ProgramResources, g_deviceRoot + "/quillery");
  ResourceModule = ProgramModule;
  LoadStringW(ResourceModule, 40070, AppCaption, 20);

  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"SearchBenchParent";
  if (!RegisterClassW(&wc)) return false;
  MainWindow = CreateWindowExW(0, u"SearchBenchParent", AppCaption, WS_VISIBLE, 0, 0, 240, 320,
                               nullptr, nullptr, ProgramModule, nullptr);
  if (!MainWindow) return false;
  // Word wrap on: the program's editor style without horizontal scrolling.
  EditorControl = CreateWindowExW(0, u"EDIT", u"", EditorStyle(1), 0, 0, 240, 300, MainWindow,
                                  reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(901)),
                                  ProgramModule, nullptr);
  if (!EditorControl) return false;
  WordWrapOn = 1;
  EditSubclassProc(EditorControl, WM_USER, 0, 0);
  SendMessageW(EditorControl, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
  const std::u16string doc = document();
  g_matchAt = static_cast<int>(doc.rfind(kLastLineWord));
  SendMessageW(EditorControl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(doc.c_str()));
  SetFocus(EditorControl);
  UpdateWindow(MainWindow);

  // The scripted user closes every "Cannot find" box with OK.
  devtest::setModalHook([](HWND box) {
    const std::u16string texts = devtest::windowTexts(box);
    const std::u16string quoted = u"\"" + std::u16string(FindState.pattern) + u"\"";
    if (texts.find(quoted) == std::u16string::npos) g_boxTextOk = false;
    ++g_boxes;
    devtest::pressButton(box, IDOK);
  });
  return true;
}

void tearDownPlatform() {
  devtest::setModalHook(nullptr);
  if (MainWindow) DestroyWindow(MainWindow);
  MainWindow = nullptr;
  EditorControl = nullptr;
  if (!g_deviceRoot.empty()) ::nftw(g_deviceRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// ---- helpers ----

int editorLines() { return static_cast<int>(SendMessageW(EditorControl, EM_GETLINECOUNT, 0, 0)); }
int editorChars() { return GetWindowTextLengthW(EditorControl); }

void setPattern(const char16_t* pattern, int matchCase) {
  lstrcpynW(FindState.pattern, pattern, 128);
  FindState.matchCase = matchCase;
  FindState.searchUp = 0;
}

// The caret at the top and the view scrolled back to it, as before a search
// started by the user from the beginning of the document.
void caretToTop() {
  SendMessageW(EditorControl, EM_SETSEL, 0, 0);
  SendMessageW(EditorControl, EM_SCROLLCARET, 0, 0);
}

void caretToEnd() {
  const int end = editorChars();
  SendMessageW(EditorControl, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(EditorControl, EM_SCROLLCARET, 0, 0);
}

void addCounters(benchmark::State& state) {
  state.counters["lines"] = editorLines();
  state.counters["chars"] = editorChars();
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * editorChars(),
                                                 benchmark::Counter::kIsRate);
}

const char* caseLabel(int matchCase) { return matchCase ? "case-sensitive" : "case-insensitive"; }

// ---- benchmarks ----

// Find Next from the top to the only match, on the last line.
void BM_FindNextToLastLine(benchmark::State& state) {
  const int matchCase = static_cast<int>(state.range(0));
  setPattern(matchCase ? kFoundSensitive : kFoundInsensitive, matchCase);
  const int expected = g_matchAt;
  const long boxesBefore = g_boxes;
  for (auto _ : state) {
    state.PauseTiming();
    caretToTop();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindNext(EditorControl));
  }
  const DWORD selection = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  if (LOWORD(selection) != expected || g_boxes != boxesBefore) {
    state.SkipWithError("Find Next did not stop at the match on the last line");
    return;
  }
  addCounters(state);
  state.SetLabel(caseLabel(matchCase));
}
BENCHMARK(BM_FindNextToLastLine)->ArgName("matchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// Find Next over the whole document without a match, with the message box
// that the scripted user closes.
void BM_FindNextNoMatch(benchmark::State& state) {
  const int matchCase = static_cast<int>(state.range(0));
  setPattern(kMissing, matchCase);
  const long boxesBefore = g_boxes;
  for (auto _ : state) {
    state.PauseTiming();
    caretToTop();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindNext(EditorControl));
  }
  if (g_boxes - boxesBefore != static_cast<long>(state.iterations()) || !g_boxTextOk) {
    state.SkipWithError("no \"Cannot find\" box for every search");
    return;
  }
  addCounters(state);
  state.SetLabel(std::string(caseLabel(matchCase)) + ", with message box");
}
BENCHMARK(BM_FindNextNoMatch)->ArgName("matchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// The full scan of Find Next without the message box: for every line its
// start, length and text through the editor's messages, then SearchText.
void BM_ScanAllLinesNoMatch(benchmark::State& state) {
  const int matchCase = static_cast<int>(state.range(0));
  setPattern(kMissing, matchCase);
  std::vector<WCHAR> buffer(1024);
  long hits = 0;
  for (auto _ : state) {
    for (int line = 0;; ++line) {
      const LRESULT start = SendMessageW(EditorControl, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
      if (start < 0) break;
      const int length =
          static_cast<int>(SendMessageW(EditorControl, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
      if (length <= 0) continue;
      if (static_cast<std::size_t>(length) >= buffer.size()) buffer.resize(static_cast<std::size_t>(length) + 1);
      buffer[0] = static_cast<WCHAR>(buffer.size());
      int count = static_cast<int>(SendMessageW(EditorControl, EM_GETLINE, static_cast<WPARAM>(line),
                                                reinterpret_cast<LPARAM>(buffer.data())));
      if (count < 0) count = 0;
      buffer[static_cast<std::size_t>(count)] = 0;
      if (SearchText(buffer.data(), FindState.pattern, matchCase, 0)) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  if (hits != 0) {
    state.SkipWithError("the missing pattern was found");
    return;
  }
  addCounters(state);
  state.SetLabel(std::string(caseLabel(matchCase)) + ", EM_GETLINE + SearchText, no box");
}
BENCHMARK(BM_ScanAllLinesNoMatch)->ArgName("matchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// SearchText alone over the editor's lines, fetched once beforehand.
void BM_SearchTextOnlyNoMatch(benchmark::State& state) {
  const int matchCase = static_cast<int>(state.range(0));
  setPattern(kMissing, matchCase);
  std::vector<std::u16string> lines;
  const int count = editorLines();
  for (int i = 0; i < count; ++i) {
    WCHAR buffer[512];
    buffer[0] = 512;
    const LRESULT got =
        SendMessageW(EditorControl, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    lines.emplace_back(buffer, static_cast<std::size_t>(got < 0 ? 0 : got));
  }
  long hits = 0;
  for (auto _ : state) {
    for (const auto& text : lines) {
      if (SearchText(text.c_str(), FindState.pattern, matchCase, 0)) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  if (hits != 0) {
    state.SkipWithError("the missing pattern was found");
    return;
  }
  addCounters(state);
  state.SetLabel(std::string(caseLabel(matchCase)) + ", lines fetched beforehand");
}
BENCHMARK(BM_SearchTextOnlyNoMatch)->ArgName("matchCase")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// What the message box adds: Find Next from the caret at the end of the
// document scans only the last line, then shows the box.
void BM_FindNextNoMatchFromEnd(benchmark::State& state) {
  setPattern(kMissing, 1);
  const long boxesBefore = g_boxes;
  for (auto _ : state) {
    state.PauseTiming();
    caretToEnd();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindNext(EditorControl));
  }
  if (g_boxes - boxesBefore != static_cast<long>(state.iterations()) || !g_boxTextOk) {
    state.SkipWithError("no \"Cannot find\" box for every search");
    return;
  }
  state.SetLabel("last line only, with message box");
}
BENCHMARK(BM_FindNextNoMatchFromEnd)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The document must hold the "found" word once, on its last line, and
  // the missing pattern nowhere.
  const std::u16string doc = folded(document());
  const std::u16string found = folded(kLastLineWord);
  const std::size_t at = doc.find(found);
  if (doc.size() != kDocChars || at == std::u16string::npos || doc.find(found, at + 1) != std::u16string::npos ||
      doc.find(u"\r\n", at) != std::u16string::npos || doc.find(folded(kMissing)) != std::u16string::npos) {
    std::fprintf(stderr, "search_bench: the generated document is not as the benchmarks need\n");
    return 1;
  }
  if (!setUpPlatform()) {
    std::fprintf(stderr, "search_bench: cannot set up the platform\n");
    tearDownPlatform();
    return 1;
  }
  std::fprintf(stderr, "search_bench: %d characters, %d lines in the editor (word wrap on, 240x300)\n",
               editorChars(), editorLines());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tearDownPlatform();
  return 0;
}
