// Costs of the edit control on a document of the largest size the program
// opens (28671 characters), word wrap on.
#include <benchmark/benchmark.h>

#include <string>

#include "gwes/edit/layout.h"
#include "gwes/edit/textmodel.h"

namespace {

constexpr std::size_t kDocChars = 28671;

// Paragraphs of prose of varied length, CR LF between them.
std::u16string document() {
  static const char16_t* words[] = {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"a",
                                    u"lazy", u"dog", u"while", u"handheld", u"editors", u"wrap"};
  std::u16string t;
  unsigned n = 0;
  while (t.size() < kDocChars) {
    t += words[n % 13];
    ++n;
    t += (n % 97 == 0) ? u"\r\n" : u" ";
  }
  t.resize(kDocChars);
  return t;
}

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

}  // namespace

BENCHMARK_MAIN();
