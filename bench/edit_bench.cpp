// Costs of the edit control on a document of the largest size the program
// opens (28671 characters), word wrap on: the model and layout alone, and
// the EDIT window through its messages on the headless display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core.h"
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

struct Editor {
  HWND parent = nullptr;
  HWND edit = nullptr;
  Editor() {
    os::profile().virtualClock = true;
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
    edit = CreateWindowExW(0, u"EDIT", u"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL |
                               ES_MULTILINE,
                           0, 0, 240, 300, parent, reinterpret_cast<HMENU>(901), nullptr, nullptr);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
    SetWindowTextW(edit, document().c_str());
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

}  // namespace

BENCHMARK_MAIN();
