// Small helpers shared by the dialog manager and the standard controls.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gwes/wm/wm.h"

namespace os::ctl {

// Per-window state of a control class, dropped when the window is destroyed.
template <class T>
class StateTable {
 public:
  T* find(HWND h) {
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second.get();
  }
  T* make(HWND h) {
    auto& slot = map_[h];
    slot = std::make_unique<T>();
    return slot.get();
  }
  void drop(HWND h) { map_.erase(h); }

 private:
  std::unordered_map<HWND, std::unique_ptr<T>> map_;
};

inline char16_t fold(char16_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Case-insensitive comparison as the list controls sort and search.
inline int compareNoCase(std::u16string_view a, std::u16string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return prefix.size() <= s.size() && compareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

// The text as drawn: "&x" marks a mnemonic, "&&" is a literal ampersand.
inline std::u16string withoutPrefix(std::u16string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    else if (s[i] == '&') continue;
    out += s[i];
  }
  return out;
}

// The mnemonic letter of a caption, folded; 0 when it has none.
inline char16_t mnemonicOf(std::u16string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (s[i + 1] == '&') {
      ++i;
      continue;
    }
    return fold(s[i + 1]);
  }
  return 0;
}

inline std::u16string windowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<std::size_t>(std::max(0, n)) + 1, u'\0');
  int got = GetWindowTextW(h, s.data(), static_cast<int>(s.size()));
  s.resize(static_cast<std::size_t>(std::max(0, got)));
  return s;
}

inline void notifyParent(HWND ctl, WORD code) {
  HWND parent = GetParent(ctl);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(ctl)), code), reinterpret_cast<LPARAM>(ctl));
}

inline DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Line height and average character width of a font (nullptr: the system font).
struct FontBox {
  int height = 16;
  int avgWidth = 8;
};
inline FontBox fontBox(HFONT font) {
  FontBox box;
  HDC dc = GetDC(nullptr);
  if (!dc) return box;
  if (font) SelectObject(dc, font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(dc, &tm)) {
    if (tm.tmHeight > 0) box.height = tm.tmHeight;
    if (tm.tmAveCharWidth > 0) box.avgWidth = tm.tmAveCharWidth;
  }
  ReleaseDC(nullptr, dc);
  return box;
}

inline int textWidth(HFONT font, std::u16string_view s) {
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  if (font) SelectObject(dc, font);
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
  ReleaseDC(nullptr, dc);
  return sz.cx;
}

// Text and background colours of a control in its state.
struct Colors {
  COLORREF text;
  COLORREF back;
};
inline Colors colorsFor(bool enabled, bool highlighted) {
  if (highlighted) return {GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)};
  return {GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT), GetSysColor(COLOR_WINDOW)};
}

// Paints a single line of text in a rectangle of the client area.
// The text is drawn as it is; with prefix 0, "&x" underlines x.
inline void drawLine(HDC dc, HFONT font, const RECT& r, std::u16string_view text, Colors c, UINT align = DT_LEFT,
                     UINT prefix = DT_NOPREFIX) {
  if (font) SelectObject(dc, font);
  SetTextColor(dc, c.text);
  SetBkColor(dc, c.back);
  // Opaque: a highlighted control shows its highlight behind the text.
  SetBkMode(dc, OPAQUE);
  RECT rr = r;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rr, align | DT_SINGLELINE | DT_VCENTER | prefix);
}

}  // namespace os::ctl
