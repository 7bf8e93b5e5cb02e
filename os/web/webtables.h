// Tables the web build carries instead of ICU, written at build time from
// the host's ICU by tools/webtables.cpp.
#pragma once

namespace webtables {

struct Pair {
  char32_t from, to;
};
struct Range {
  char32_t first, last;
};
struct Page {
  int number;
  const char16_t* bytes;  // 256 units; 0xFFFF: the byte is undefined
  const Pair* fallback;   // best-fit units and their bytes, by unit
  int fallbackCount;
};

extern const Pair kFold[];
extern const int kFoldCount;
extern const Range kMarks[];
extern const int kMarkCount;
extern const Page kPages[];
extern const int kPageCount;

}  // namespace webtables
