// The item list behind the LISTBOX class and the combo box's drop-down list.
#pragma once

#include <string>
#include <vector>

#include "gwes/controls/ctlcommon.h"
#include "gwes/gdi/gdi.h"

namespace os::ctl {

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
};

struct ListModel {
  std::vector<ListItem> items;
  int sel = -1;
  int top = 0;
  bool sorted = false;

  int count() const { return static_cast<int>(items.size()); }
  bool valid(int i) const { return i >= 0 && i < count(); }

  int add(const std::u16string& text) {
    int at = count();
    if (sorted) {
      at = 0;
      while (at < count() && compareNoCase(items[static_cast<std::size_t>(at)].text, text) <= 0) ++at;
    }
    return insert(at, text);
  }
  int insert(int at, const std::u16string& text) {
    if (at < 0) at = count();
    if (at > count()) return -1;
    items.insert(items.begin() + at, ListItem{text, 0});
    if (sel >= at) ++sel;
    return at;
  }
  int remove(int at) {
    if (!valid(at)) return -1;
    items.erase(items.begin() + at);
    if (sel == at) sel = -1;
    else if (sel > at) --sel;
    top = std::clamp(top, 0, std::max(0, count() - 1));
    return count();
  }
  void clear() {
    items.clear();
    sel = -1;
    top = 0;
  }
  // Searches after `start` to the end and round to it; -1 searches all.
  int find(int start, std::u16string_view text, bool exact) const {
    int n = count();
    if (n == 0) return -1;
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
      int i = (first + k) % n;
      const std::u16string& s = items[static_cast<std::size_t>(i)].text;
      if (exact ? compareNoCase(s, text) == 0 : startsWithNoCase(s, text)) return i;
    }
    return -1;
  }
  // The next item after `from` that starts with a typed letter, round the list.
  int findLetter(int from, char16_t ch) const {
    int n = count();
    for (int k = 1; k <= n; ++k) {
      int i = ((from < 0 ? -1 : from) + k) % n;
      const std::u16string& s = items[static_cast<std::size_t>(i)].text;
      if (!s.empty() && fold(s[0]) == fold(ch)) return i;
    }
    return -1;
  }
  void ensureVisible(int i, int rows) {
    if (rows < 1) rows = 1;
    if (i < 0) return;
    if (i < top) top = i;
    if (i >= top + rows) top = i - rows + 1;
    top = std::clamp(top, 0, std::max(0, count() - rows));
  }
  // The selection a navigation key moves to; -1 when the key is not one.
  int keyTarget(int vk, int rows) const {
    int n = count();
    if (n == 0) return -1;
    int cur = sel;
    switch (vk) {
      case VK_UP: return cur < 0 ? 0 : std::max(0, cur - 1);
      case VK_DOWN: return cur < 0 ? 0 : std::min(n - 1, cur + 1);
      case VK_PRIOR: return cur < 0 ? 0 : std::max(0, cur - std::max(1, rows - 1));
      case VK_NEXT: return cur < 0 ? 0 : std::min(n - 1, cur + std::max(1, rows - 1));
      case VK_HOME: return 0;
      case VK_END: return n - 1;
      default: return -1;
    }
  }
};

// Paints the visible rows; the selected one highlighted. The focus shows as
// a mark before the selected row, or before the first row shown when
// nothing is selected (an empty list included), so it is never invisible.
inline void paintList(HDC dc, HFONT font, const RECT& client, const ListModel& m, int rowHeight, bool enabled,
                      bool focused) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  int marked = m.valid(m.sel) ? m.sel : m.top;
  int y = client.top;
  // On pixels the focus is a dotted rectangle round the row, not a mark.
  if (gdi::pixelLooks()) {
    for (int i = m.top; i < m.count() && y < client.bottom; ++i, y += rowHeight) {
      RECT row{client.left, y, client.right, y + rowHeight};
      bool selected = i == m.sel;
      if (selected && enabled) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      RECT textRect = row;
      textRect.left += 2;
      drawLine(dc, font, textRect, m.items[static_cast<std::size_t>(i)].text, colorsFor(enabled, selected && enabled));
      if (focused && i == marked) DrawFocusRect(dc, &row);
    }
    if (focused && m.count() == 0) {
      RECT row{client.left, client.top, client.right, client.top + rowHeight};
      DrawFocusRect(dc, &row);
    }
    return;
  }
  if (focused && m.count() == 0 && client.bottom > client.top) {
    RECT textRect{client.left + 2, y, client.right, y + rowHeight};
    drawLine(dc, font, textRect, u">", colorsFor(enabled, false));
  }
  for (int i = m.top; i < m.count() && y < client.bottom; ++i, y += rowHeight) {
    RECT row{client.left, y, client.right, y + rowHeight};
    bool selected = i == m.sel;
    Colors c = colorsFor(enabled, selected && enabled);
    if (selected && enabled) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    RECT textRect = row;
    textRect.left += 2;
    std::u16string text = m.items[static_cast<std::size_t>(i)].text;
    if (focused && i == marked) text = u">" + text;
    drawLine(dc, font, textRect, text, c);
  }
}

}  // namespace os::ctl
