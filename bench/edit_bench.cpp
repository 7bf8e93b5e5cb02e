// Costs of the edit control on a document of the largest size the program
// opens (28671 characters), word wrap on: the model and layout alone, and
// the EDIT window through its messages on the headless display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gwes/wm/wm.h"
#include "devtest.h"
#include "gwes/controls/edit/layout.h"
#include "gwes/controls/edit/textmodel.h"
#include "winapi.h"
#include "document.h"
#include "editor/editor.h"
#include "settings/settings.h"
#include "winmain/winmain.h"

namespace {

using bench::document;
using bench::kDocChars;

// ---- model and layout ----

// 240-pixel screen less margins; widths like a small proportional font.
void setUp(os::edit::Layout& l) {
  l.setMetrics([](char32_t c) { return c == U' ' ? 3 : (c == U'm' || c == U'w') ? 9 : 6; }, 48);
  l.setWrapWidth(228);
}

void BM_ModelLayoutKeystroke(benchmark::State& state) {
  os::edit::TextModel m;
  m.setText(document());
  os::edit::Layout l;
  setUp(l);
  l.rebuild(m.text());
  const std::size_t mid = m.length() / 2;
  bool insert = true;
  for (auto _ : state) {
    m.setSelection(mid, mid);
    os::edit::EditResult r =
        insert ? m.replaceSelection(u"x", os::edit::TextModel::Undo::Typing) : m.deleteBackward();
    l.update(m.text(), r.change);
    const std::size_t line = l.lineFromChar(m.caret());
    benchmark::DoNotOptimize(l.xOf(m.text(), line, m.caret()));
    insert = !insert;
  }
}
BENCHMARK(BM_ModelLayoutKeystroke);

void BM_ModelLayoutFullWrap(benchmark::State& state) {
  os::edit::TextModel m;
  m.setText(document());
  os::edit::Layout l;
  setUp(l);
  for (auto _ : state) {
    l.rebuild(m.text());
    benchmark::DoNotOptimize(l.lineCount());
  }
}
BENCHMARK(BM_ModelLayoutFullWrap);

// ---- the EDIT window ----

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

constexpr DWORD kWrapStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL | ES_MULTILINE;
constexpr DWORD kNoWrapStyle = kWrapStyle | WS_HSCROLL | ES_AUTOHSCROLL;

struct Editor {
  HWND parent = nullptr;
  HWND edit = nullptr;
  explicit Editor(DWORD style = kWrapStyle, const std::u16string& text = document()) {
    devtest::useVirtualClock();
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"EditBenchParent";
      RegisterClassW(&wc);
      registered = true;
    }
    parent = CreateWindowExW(0, u"EditBenchParent", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                             nullptr);
    edit = CreateWindowExW(0, u"EDIT", u"", style, 0, 0, 240, 300, parent, reinterpret_cast<HMENU>(901), nullptr,
                           nullptr);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
    SetWindowTextW(edit, text.c_str());
    SetFocus(edit);
  }
  ~Editor() { DestroyWindow(parent); }
  int lines() const { return static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0)); }
};

void BM_EditKeystrokeMiddle(benchmark::State& state) {
  Editor e;
  const int mid = static_cast<int>(kDocChars / 2);
  bool insert = true;
  for (auto _ : state) {
    SendMessageW(e.edit, EM_SETSEL, static_cast<WPARAM>(mid), mid);
    SendMessageW(e.edit, WM_CHAR, insert ? u'x' : 8, 1);
    insert = !insert;
  }
  state.counters["lines"] = e.lines();
}
BENCHMARK(BM_EditKeystrokeMiddle);

// The same keystroke with the program's draft kept: the record the program
// writes before the frame that shows the change (a device folder of its own
// in the system's temporary folder; the flush, a second later, is not in it).
void BM_EditKeystrokeMiddleDraft(benchmark::State& state) {
  std::string root = (std::filesystem::temp_directory_path() / "quillery-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  os::profile().deviceRoot = root;
  os::prepareDevice();
  Editor e;
  EditorControl = e.edit;
  MainWindow = e.parent;
  const int mid = static_cast<int>(kDocChars / 2);
  bool insert = true;
  for (auto _ : state) {
    SendMessageW(e.edit, EM_SETSEL, static_cast<WPARAM>(mid), mid);
    SendMessageW(e.edit, WM_CHAR, insert ? u'x' : 8, 1);
    SendMessageW(e.edit, EM_SETMODIFY, TRUE, 0);
    WriteDraft();
    insert = !insert;
  }
  EndDraft();
  EditorControl = nullptr;
  MainWindow = nullptr;
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_EditKeystrokeMiddleDraft);

void BM_EditKeystrokeMiddlePainted(benchmark::State& state) {
  Editor e;
  const int mid = static_cast<int>(kDocChars / 2);
  SendMessageW(e.edit, EM_SETSEL, static_cast<WPARAM>(mid), mid);
  SendMessageW(e.edit, EM_SCROLLCARET, 0, 0);
  bool insert = true;
  for (auto _ : state) {
    SendMessageW(e.edit, WM_CHAR, insert ? u'x' : 8, 1);
    UpdateWindow(e.edit);
    insert = !insert;
  }
}
BENCHMARK(BM_EditKeystrokeMiddlePainted);

// EM_LINEINDEX, EM_LINELENGTH, EM_GETLINE and EM_LINEFROMCHAR over every line,
// as a search through the document does.
void BM_EditLineMessagesAllLines(benchmark::State& state) {
  Editor e;
  const int lines = e.lines();
  WCHAR buf[512];
  for (auto _ : state) {
    long total = 0;
    for (int i = 0; i < lines; ++i) {
      const LRESULT start = SendMessageW(e.edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
      total += SendMessageW(e.edit, EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0);
      total += SendMessageW(e.edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
      *reinterpret_cast<WORD*>(buf) = 512;
      total += SendMessageW(e.edit, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_EditLineMessagesAllLines);

// One line at a time from the top to the bottom, painting each step.
void BM_EditScrollTopToBottom(benchmark::State& state) {
  Editor e;
  const int lines = e.lines();
  for (auto _ : state) {
    SendMessageW(e.edit, WM_VSCROLL, SB_TOP, 0);
    for (int i = 0; i < lines; ++i) {
      SendMessageW(e.edit, WM_VSCROLL, SB_LINEDOWN, 0);
      UpdateWindow(e.edit);
    }
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_EditScrollTopToBottom);

void BM_EditSetTextWrapped(benchmark::State& state) {
  Editor e;
  const std::u16string doc = document();
  for (auto _ : state) SetWindowTextW(e.edit, doc.c_str());
}
BENCHMARK(BM_EditSetTextWrapped);

// ---- a paste from the display ----

// The document's prose as a terminal pastes it: a CR for each line break.
std::u16string pasteOf(std::size_t chars) {
  std::u16string t;
  const std::u16string doc = document();
  for (std::size_t i = 0; t.size() < chars; i = (i + 1) % doc.size())
    if (doc[i] != u'\n') t += doc[i];
  return t;
}

// Each iteration sets the text and the caret (not timed), then times paste
// and the messages it leaves.
template <class Paste>
void timeEach(benchmark::State& state, Editor& e, const std::u16string& text, int caret, Paste paste) {
  for (auto _ : state) {
    state.PauseTiming();
    SetWindowTextW(e.edit, text.c_str());
    SendMessageW(e.edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
    devtest::pump();
    state.ResumeTiming();
    paste();
    devtest::pump();
  }
}

// A paste of range(0) characters into an empty document, word wrap on when
// range(1) is 1: the display's text event through the queue to the control.
void BM_PasteIntoEmpty(benchmark::State& state) {
  Editor e(state.range(1) ? kWrapStyle : kNoWrapStyle, u"");
  const std::u16string paste = pasteOf(static_cast<std::size_t>(state.range(0)));
  timeEach(state, e, u"", 0, [&] { devtest::pasteText(paste); });
  if (static_cast<std::size_t>(GetWindowTextLengthW(e.edit)) < paste.size()) state.SkipWithError("paste cut");
  state.SetComplexityN(state.range(0));
  state.counters["lines"] = e.lines();
}
BENCHMARK(BM_PasteIntoEmpty)
    ->ArgsProduct({{1000, 2000, 4000, 7000, 10000, 14000, 18000, 21000, 24000, 28000}, {1}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoEmpty)
    ->ArgsProduct({{1000, 2000, 4000, 7000, 10000, 14000, 18000, 21000, 24000, 28000}, {0}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// 28,000 characters pasted in the middle of the largest document: the
// limit cuts the paste to what fits (EN_MAXTEXT).
void BM_PasteIntoFull(benchmark::State& state) {
  Editor e(state.range(0) ? kWrapStyle : kNoWrapStyle);
  const std::u16string paste = pasteOf(28000);
  timeEach(state, e, document(), static_cast<int>(kDocChars / 2), [&] { devtest::pasteText(paste); });
  state.counters["chars"] = GetWindowTextLengthW(e.edit);
}
BENCHMARK(BM_PasteIntoFull)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same text typed one WM_CHAR at a time, as a paste was taken before:
// what the single edit saves.
void BM_PasteTypedAsCharacters(benchmark::State& state) {
  Editor e(kWrapStyle, u"");
  const std::u16string paste = pasteOf(static_cast<std::size_t>(state.range(0)));
  timeEach(state, e, u"", 0, [&] {
    for (std::size_t i = 0; i < paste.size(); ++i) {
      LPARAM l = 1;
      if (i == 0) l |= os::kCharStartsPaste;
      if (i + 1 == paste.size()) l |= os::kCharEndsPaste;
      PostMessageW(e.edit, WM_CHAR, paste[i], l);
    }
  });
}
BENCHMARK(BM_PasteTypedAsCharacters)->Arg(1000)->Arg(4000)->Arg(14000)->Arg(28000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
