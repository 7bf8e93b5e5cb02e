// Finding a pattern in one line of text.
#include "search/search.h"

// Only A to Z changes here, and a to z in AsciiUpper; every other unit stays as it is.
void AsciiLower(LPWSTR text) {
  for (; *text; ++text) {
    if (*text >= 0x41 && *text <= 0x5A) *text = static_cast<WCHAR>(*text + 0x20);
  }
}

void AsciiUpper(LPWSTR text) {
  for (; *text; ++text) {
    if (*text >= 0x61 && *text <= 0x7A) *text = static_cast<WCHAR>(*text - 0x20);
  }
}

// Candidates are found by the first unit alone, in either case when matchCase is 0, and
// CompareStringW then compares the rest. A pattern longer than the text makes lastStart negative,
// so no loop runs and null is returned. An empty pattern matches at the start, or at the end when
// searching up. A searchUp other than 0 or 1 finds nothing.
LPCWSTR SearchText(LPCWSTR text, LPCWSTR pattern, int matchCase, int searchUp) {
  const int patternLength = lstrlenW(pattern);
  const int textLength = lstrlenW(text);
  const int lastStart = textLength - patternLength;

  if (patternLength == 0) return searchUp == 0 ? text : text + textLength;

  WCHAR first = pattern[0];
  WCHAR second = pattern[0];
  LPWSTR copies = nullptr;
  if (!matchCase) {
    // One block holds both the lowered and the raised copy, each with its terminator.
    copies = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (2 * patternLength + 2) * sizeof(WCHAR)));
    if (copies) {
      LPWSTR lower = copies;
      LPWSTR upper = copies + patternLength + 1;
      lstrcpyW(lower, pattern);
      AsciiLower(lower);
      lstrcpyW(upper, pattern);
      AsciiUpper(upper);
      first = upper[0];
      second = lower[0];
    } else {
      // Without the block the first letter is folded on its own; the
      // prefilter is the same.
      if (first >= 0x61 && first <= 0x7A) first = static_cast<WCHAR>(first - 0x20);
      if (second >= 0x41 && second <= 0x5A) second = static_cast<WCHAR>(second + 0x20);
    }
  }
  const DWORD flags = matchCase ? 0 : NORM_IGNORECASE;
  const int restLength = patternLength - 1;

  LPCWSTR result = nullptr;
  if (searchUp == 0) {
    int candidate = 0;
    for (;;) {
      while (candidate <= lastStart && text[candidate] != first && text[candidate] != second) {
        ++candidate;
      }
      if (candidate > lastStart) break;
      if (CompareStringW(LOCALE_USER_DEFAULT, flags, text + candidate + 1, restLength,
                         pattern + 1, restLength) == CSTR_EQUAL) {
        result = text + candidate;
        break;
      }
      ++candidate;
    }
  } else if (searchUp == 1) {
    // A search up starts at the last position where the whole pattern fits: in "abcab", "ab" is
    // found at 0 going down and at 3 going up.
    int candidate = lastStart;
    for (;;) {
      while (candidate >= 0 && text[candidate] != first && text[candidate] != second) {
        --candidate;
      }
      if (candidate < 0) break;
      if (CompareStringW(LOCALE_USER_DEFAULT, flags, text + candidate + 1, restLength,
                         pattern + 1, restLength) == CSTR_EQUAL) {
        result = text + candidate;
        break;
      }
      --candidate;
    }
  }

  if (copies) LocalFree(copies);
  return result;
}
