// Writes the character and code-page tables of the web build from the
// host's ICU: the page in the browser carries no ICU, only what the platform
// asks of it (simple case folding, the marks, and each single-byte code page
// the device offers with its best-fit fallbacks).
// Usage: webtables OUT.cpp
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The code pages the device offers: the ANSI and OEM pages of its languages.
const int kPages[] = {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869, 874,
                      1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

UConverter* open(int page) {
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    std::string name = prefix + std::to_string(page);
    UErrorCode st = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &st);
    if (U_SUCCESS(st) && c) return c;
    if (c) ucnv_close(c);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: webtables OUT.cpp\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Written by tools/webtables.cpp from ICU %s.\n#include \"webtables.h\"\nnamespace webtables {\n",
               U_ICU_VERSION);

  // Simple case folding, code point pairs that change.
  std::fprintf(out, "const Pair kFold[] = {\n");
  int folds = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f != c) std::fprintf(out, "{0x%X,0x%X},%s", c, f, ++folds % 6 ? "" : "\n");
  }
  std::fprintf(out, "};\nconst int kFoldCount = %d;\n", folds);

  // Runs of combining marks (non-spacing, enclosing, spacing).
  std::fprintf(out, "const Range kMarks[] = {\n");
  int runs = 0;
  for (UChar32 c = 0; c <= 0x10FFFF;) {
    auto mark = [](UChar32 x) {
      int t = u_charType(x);
      return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
    };
    if (!mark(c)) {
      ++c;
      continue;
    }
    UChar32 end = c;
    while (end + 1 <= 0x10FFFF && mark(end + 1)) ++end;
    std::fprintf(out, "{0x%X,0x%X},%s", c, end, ++runs % 6 ? "" : "\n");
    c = end + 1;
  }
  std::fprintf(out, "};\nconst int kMarkCount = %d;\n", runs);

  // Single-byte pages: what each byte decodes to (0xFFFF: undefined), and the
  // units that only a best-fit fallback gives a byte.
  std::vector<int> pages;
  for (int page : kPages) {
    UConverter* conv = open(page);
    if (!conv || ucnv_getMaxCharSize(conv) != 1) {
      if (conv) ucnv_close(conv);
      continue;
    }
    pages.push_back(page);
    std::fprintf(out, "static const char16_t bytes%d[256] = {", page);
    char16_t units[256];
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      UChar u[4];
      UErrorCode st = U_ZERO_ERROR;
      ucnv_reset(conv);
      ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
      int32_t n = ucnv_toUChars(conv, u, 4, &byte, 1, &st);
      units[b] = U_SUCCESS(st) && n == 1 ? u[0] : 0xFFFF;
      std::fprintf(out, "%s0x%X", b == 0 ? "" : b % 16 ? "," : ",\n", units[b]);
    }
    std::fprintf(out, "};\nstatic const Pair fallback%d[] = {", page);
    int count = 0;
    for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      bool direct = false;
      for (int b = 0; b < 256; ++b) direct = direct || units[b] == c;
      if (direct) continue;
      UChar u = static_cast<UChar>(c);
      char buf[8];
      UErrorCode st = U_ZERO_ERROR;
      ucnv_reset(conv);
      ucnv_setFallback(conv, true);
      ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
      int32_t n = ucnv_fromUChars(conv, buf, sizeof buf, &u, 1, &st);
      if (U_FAILURE(st) || n != 1 || buf[0] == 0x1A) continue;
      std::fprintf(out, "%s{0x%X,0x%X}", count == 0 ? "" : count % 8 ? "," : ",\n", c, static_cast<unsigned char>(buf[0]));
      ++count;
    }
    if (!count) std::fprintf(out, "{0,0}");
    std::fprintf(out, "};\n");
    std::fprintf(stderr, "code page %d: %d fallbacks\n", page, count);
    ucnv_close(conv);
    std::fprintf(out, "static const int fallbackCount%d = %d;\n", page, count);
  }
  std::fprintf(out, "const Page kPages[] = {\n");
  for (int page : pages) std::fprintf(out, "{%d, bytes%d, fallback%d, fallbackCount%d},\n", page, page, page, page);
  std::fprintf(out, "};\nconst int kPageCount = %zu;\n}  // namespace webtables\n", pages.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
