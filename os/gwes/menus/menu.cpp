// Menus as data: items with flags, ids, texts and submenus, built by hand or
// from a menu template resource.
#include "gwes/menus/menu.h"

#include <cstring>
#include <memory>
#include <unordered_set>

namespace {

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;
constexpr DWORD kNoItem = 0xFFFFFFFFu;

// One menu entry. Only the state bits, MF_POPUP and MF_SEPARATOR survive into flags. id is 0 for
// popups and separators, and submenu is set only for popups.
struct Item {
  UINT flags = 0;
  UINT id = 0;
  std::u16string text;
  HMENU submenu = nullptr;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

// Every HMENU handed out is the address of a Menu in this set. A handle is valid exactly while it
// is in the set, so a destroyed or made-up handle is refused rather than dereferenced.
std::unordered_set<Menu*>& live() {
  static std::unordered_set<Menu*> menus;
  return menus;
}

// Checks a handle against the live set and sets ERROR_INVALID_MENU_HANDLE on a null or unknown
// one, so callers only need to test for nullptr.
Menu* menuOf(HMENU h) {
  auto* m = reinterpret_cast<Menu*>(h);
  if (!h || !live().count(m)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return m;
}

HMENU newMenu(bool popup) {
  auto* m = new Menu;
  m->popup = popup;
  live().insert(m);
  return reinterpret_cast<HMENU>(m);
}

// By command: depth first through the submenus, the first item with that id.
Item* findItem(HMENU h, UINT item, UINT flags) {
  Menu* m = menuOf(h);
  if (!m) return nullptr;
  // By position only the menu itself is indexed, with no descent into submenus; an index past the
  // end gives nullptr.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (Item& it : m->items) {
    // Popups and separators never match by command, so an id that is also held by a popup entry
    // finds the first plain item with that id.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
    if (it.flags & MF_POPUP) {
      if (Item* inner = findItem(it.submenu, item, flags)) return inner;
    }
  }
  return nullptr;
}

// ---- menu templates ----

struct TemplateReader {
  const unsigned char* p;
  const unsigned char* end;
  bool ok = true;
  // Reads two bytes in native order. Past the end it clears ok and returns 0, and every later read
  // fails too, so callers check ok once after a group of reads.
  WORD word() {
    if (end - p < 2) {
      ok = false;
      return 0;
    }
    WORD v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
  }
  std::u16string text() {
    std::u16string s;
    // Collects code units up to the terminating 0, or until a read fails.
    for (WORD c; ok && (c = word()) != 0;) s += static_cast<char16_t>(c);
    return s;
  }
};

bool parseLevel(TemplateReader& r, HMENU into, int depth) {
  // Limits submenu nesting to 16 levels, so a template cannot make the recursion run arbitrarily
  // deep.
  if (depth > 16) return false;
  for (;;) {
    WORD flags = r.word();
    if (!r.ok) return false;
    // MF_END marks the last item of the current level. It is stripped before the flags are stored.
    bool last = flags & MF_END;
    flags &= ~MF_END;
    if (flags & MF_POPUP) {
      std::u16string text = r.text();
      // A popup entry carries flags and text but no id. Its items follow at once as a nested
      // level, parsed into a fresh popup menu.
      HMENU sub = newMenu(true);
      if (!r.ok || !parseLevel(r, sub, depth + 1)) {
        // On a failed nested parse the half-built submenu is destroyed here, because it was never
        // appended anywhere that would destroy it later.
        DestroyMenu(sub);
        return false;
      }
      AppendMenuW(into, flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else {
      WORD id = r.word();
      std::u16string text = r.text();
      if (!r.ok) return false;
      // The classic encoding of a separator: no flags, id 0 and no text.
      if ((flags & MF_SEPARATOR) || (flags == 0 && id == 0 && text.empty()))
        AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
      else
        AppendMenuW(into, flags, id, text.c_str());
    }
    if (last) return true;
  }
}

}  // namespace

namespace os {

std::vector<MenuItemView> menuItems(HMENU h) {
  std::vector<MenuItemView> out;
  // The views are copies taken now. Later edits to the menu do not show in a vector already
  // returned.
  if (Menu* m = menuOf(h))
    for (const Item& it : m->items) out.push_back({it.flags, it.id, it.text, it.submenu});
  return out;
}

bool isMenu(HMENU h) { return h && live().count(reinterpret_cast<Menu*>(h)); }

}  // namespace os

HMENU CreateMenu() { return newMenu(false); }

HMENU CreatePopupMenu() { return newMenu(true); }

BOOL DestroyMenu(HMENU h) {
  Menu* m = menuOf(h);
  if (!m) return FALSE;
  // The handle leaves the live set before its submenus go, so it counts as invalid from here on.
  // Every submenu attached as a popup is destroyed with it.
  live().erase(m);
  for (Item& it : m->items)
    if (it.flags & MF_POPUP) DestroyMenu(it.submenu);
  delete m;
  return TRUE;
}

BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  Menu* m = menuOf(h);
  if (!m) return FALSE;
  Item it;
  it.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
  if (flags & MF_POPUP) {
    it.submenu = reinterpret_cast<HMENU>(idOrPopup);
    // The submenu must already be a live menu and must not be the menu itself.
    if (!os::isMenu(it.submenu) || it.submenu == h) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
  } else if (!(flags & MF_SEPARATOR)) {
    // Only the low 16 bits are kept; for example, 0x12345 is stored as 0x2345.
    it.id = static_cast<UINT>(idOrPopup & 0xFFFF);
  }
  // A separator never keeps text, even when text is passed.
  if (!(flags & MF_SEPARATOR) && text) it.text = text;
  m->items.push_back(std::move(it));
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC res = FindResourceW(instance, name, RT_MENU);
  if (!res) return nullptr;
  auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(instance, res)));
  TemplateReader r{data, data + SizeofResource(instance, res)};
  // The first word is skipped. The second gives how many bytes to skip before the first item.
  r.word();  // version
  WORD headerSize = r.word();
  // The skip is checked against what remains, so a header size past the end of the resource is
  // refused.
  if (!r.ok || r.end - r.p < headerSize) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  r.p += headerSize;
  HMENU menu = CreateMenu();
  // Any parse failure destroys the whole partly built menu, with its submenus, and returns
  // nullptr.
  if (!parseLevel(r, menu, 0)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

HMENU GetSubMenu(HMENU h, int pos) {
  Menu* m = menuOf(h);
  if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return nullptr;
  const Item& it = m->items[pos];
  return (it.flags & MF_POPUP) ? it.submenu : nullptr;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = menuOf(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos) {
  Menu* m = menuOf(h);
  if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) return kNoItem;
  const Item& it = m->items[pos];
  // Popup entries have no command id, so they answer kNoItem like a bad position.
  return (it.flags & MF_POPUP) ? kNoItem : it.id;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  Item* it = findItem(h, item, flags);
  if (!it) return kNoItem;
  // A popup's state carries its item count in the high byte.
  if (it->flags & MF_POPUP) return (it->flags & 0xFF) | (static_cast<UINT>(GetMenuItemCount(it->submenu)) << 8);
  return it->flags;
}

int GetMenuStringW(HMENU h, UINT item, LPWSTR buffer, int capacity, UINT flags) {
  Item* it = findItem(h, item, flags);
  if (!it) return 0;
  int len = static_cast<int>(it->text.size());
  // A null buffer asks only for the length in code units, not counting the terminator.
  if (!buffer) return len;
  if (capacity <= 0) return 0;
  // Leaves room for the terminator. For "Open" with capacity 3, n is 2, the buffer gets "Op" and 2
  // is returned.
  int n = len < capacity - 1 ? len : capacity - 1;
  it->text.copy(buffer, n);
  buffer[n] = 0;
  return n;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT flags) {
  Item* it = findItem(h, item, flags);
  // An unknown item answers kNoItem cast to BOOL, whereas a found item answers its previous gray
  // and disabled bits.
  if (!it) return static_cast<BOOL>(kNoItem);
  UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
  // Only MF_GRAYED and MF_DISABLED are taken from flags. The item's other bits are kept.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU h, UINT item, UINT flags) {
  Item* it = findItem(h, item, flags);
  if (!it) return kNoItem;
  UINT previous = it->flags & MF_CHECKED;
  // Checking or unchecking depends only on MF_CHECKED in flags. The answer is the item's previous
  // MF_CHECKED bit.
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}
