// Helpers for the dialog and control tests: in-memory dialog templates, a
// fixture that resets the scripted user, and a minimal text field class.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gwes/wm/wm.h"
#include "devtest.h"
#include "winapi.h"

namespace dlgtest {

// Builds a binary dialog template as the resource compiler lays it out.
class Template {
 public:
  Template(DWORD style, short x, short y, short cx, short cy, const std::u16string& title, WORD pointSize = 0,
           const std::u16string& face = {}) {
    if (pointSize) style |= DS_SETFONT;
    dword(style);
    dword(0);
    countAt_ = bytes_.size();
    word(0);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the dialog class
    str(title);
    if (style & DS_SETFONT) {
      word(pointSize);
      str(face);
    }
  }
  // atom 0x80 BUTTON, 0x81 EDIT, 0x82 STATIC, 0x83 LISTBOX, 0x85 COMBOBOX; or a class name.
  Template& item(WORD atom, const std::u16string& text, WORD id, DWORD style, short x, short y, short cx, short cy) {
    begin(style, x, y, cx, cy, id);
    word(0xFFFF);
    word(atom);
    str(text);
    word(0);
    return *this;
  }
  Template& item(const std::u16string& cls, const std::u16string& text, WORD id, DWORD style, short x, short y,
                 short cx, short cy) {
    begin(style, x, y, cx, cy, id);
    str(cls);
    str(text);
    word(0);
    return *this;
  }
  Template& iconItem(WORD iconId, WORD id, DWORD style, short x, short y, short cx, short cy) {
    begin(style, x, y, cx, cy, id);
    word(0xFFFF);
    word(0x82);
    word(0xFFFF);
    word(iconId);
    word(0);
    return *this;
  }
  LPCDLGTEMPLATEW get() {
    WORD n = static_cast<WORD>(count_);
    std::memcpy(&bytes_[countAt_], &n, 2);
    aligned_.assign((bytes_.size() + 3) / 4, 0);
    std::memcpy(aligned_.data(), bytes_.data(), bytes_.size());
    return reinterpret_cast<LPCDLGTEMPLATEW>(aligned_.data());
  }

 private:
  void begin(DWORD style, short x, short y, short cx, short cy, WORD id) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    dword(style | WS_CHILD);
    dword(0);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(id);
    ++count_;
  }
  void word(WORD w) {
    bytes_.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(w >> 8));
  }
  void dword(DWORD d) {
    word(static_cast<WORD>(d & 0xFFFF));
    word(static_cast<WORD>(d >> 16));
  }
  void str(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  std::vector<unsigned char> bytes_;
  std::vector<std::uint32_t> aligned_;
  std::size_t countAt_ = 0;
  int count_ = 0;
};

// A text field that wants characters, standing in for EDIT where the test
// is about the dialog manager alone.
inline LRESULT FieldProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR: {
      std::u16string t(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
      t.resize(static_cast<std::size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
      if (w == 8) {
        if (!t.empty()) t.pop_back();
      } else {
        t += static_cast<char16_t>(w);
      }
      SetWindowTextW(h, t.c_str());
      return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

inline void registerField() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = FieldProc;
  wc.lpszClassName = u"TestField";
  RegisterClassW(&wc);
}

// Records messages sent to a plain top-level window (the dialog's owner).
struct OwnerLog {
  std::vector<UINT> messages;
  std::vector<WPARAM> commands;
};
inline OwnerLog& ownerLog() {
  static OwnerLog l;
  return l;
}
inline LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ownerLog().messages.push_back(m);
  if (m == WM_COMMAND) ownerLog().commands.push_back(w);
  return DefWindowProcW(h, m, w, l);
}

// The program's loop for a modeless dialog: the dialog first, then the window.
inline void pumpDialog(HWND dialog) {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// A window class of the tests, registered at its first use; later calls
// find it there.
inline void registerTestClass(const char16_t* name, WNDPROC proc, HBRUSH background = nullptr,
                              HINSTANCE instance = nullptr) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  wc.hInstance = instance;
  RegisterClassW(&wc);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devtest::useVirtualClock();
    devtest::setModalHook(nullptr);
    devtest::setIdleHook(nullptr);
    registerField();
    registerTestClass(u"TestOwner", OwnerProc);
    ownerLog() = OwnerLog{};
  }
  void TearDown() override {
    devtest::setModalHook(nullptr);
    for (HWND h : windows_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND makeOwner() {
    HWND h = CreateWindowExW(0, u"TestOwner", u"Owner", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(h);
    return h;
  }
  HWND keep(HWND h) {
    windows_.push_back(h);
    return h;
  }
  std::vector<HWND> windows_;
};

// A scripted user acting step by step: each idle moment of a modal loop runs
// the next step.
class Script {
 public:
  Script& then(std::function<void(HWND)> step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  void install() {
    devtest::setModalHook([this](HWND modal) {
      if (next_ < steps_.size()) {
        steps_[next_++](modal);
        return;
      }
      // Out of steps: fail, and end the loop so the test goes on.
      ADD_FAILURE() << "the scripted user ran out of steps in: "
                    << os::toUtf8(devtest::windowTexts(modal));
      if (++extra_ > 3) EndDialog(modal, -2);
      PostMessageW(modal, WM_CLOSE, 0, 0);
    });
  }
  std::size_t done() const { return next_; }

 private:
  std::vector<std::function<void(HWND)>> steps_;
  std::size_t next_ = 0;
  int extra_ = 0;
};

}  // namespace dlgtest
