// The document the benchmarks edit: the largest the program opens.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr std::size_t kDocChars = 28671;

// Paragraphs of prose of varied length, CR LF between them.
inline std::u16string document() {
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

}  // namespace bench
