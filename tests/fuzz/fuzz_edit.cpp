// The edit control under a sequence of messages, keys and taps, checked
// after each step: the text, the selection, the lines and the limit always
// agree with one another.
#include <vector>

#include "fuzz_support.h"

namespace {

LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

HWND frame() {
  static HWND w = fuzz::topWindow(u"FuzzFrame", frameProc);
  return w;
}

void check(HWND edit, int limitBefore, int lengthBefore, bool mayExceed) {
  int length = GetWindowTextLengthW(edit);
  if (length < 0) __builtin_trap();
  std::vector<WCHAR> text(static_cast<std::size_t>(length) + 1);
  if (GetWindowTextW(edit, text.data(), length + 1) != length || text[static_cast<std::size_t>(length)] != 0) __builtin_trap();
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start > end || end > static_cast<DWORD>(length)) __builtin_trap();
  int lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  if (lines < 1) __builtin_trap();
  int previous = 0;
  for (int line = 0; line < lines; ++line) {
    int index = static_cast<int>(SendMessageW(edit, EM_LINEINDEX, line, 0));
    if (index < previous || index > length || (line == 0 && index != 0)) __builtin_trap();
    int lineLength = static_cast<int>(SendMessageW(edit, EM_LINELENGTH, index, 0));
    if (lineLength < 0 || index + lineLength > length) __builtin_trap();
    if (SendMessageW(edit, EM_LINEFROMCHAR, index, 0) != line) __builtin_trap();
    previous = index;
  }
  // Asking for the start of the line one past the last must give -1.
  if (SendMessageW(edit, EM_LINEINDEX, lines, 0) != -1) __builtin_trap();
  int first = static_cast<int>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  if (first < 0 || first >= lines) __builtin_trap();
  // Typing never takes the text past the limit.
  if (!mayExceed && length > lengthBefore && length > limitBefore) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUpDevice();
  fuzz::answerEverythingNo();
  fuzz::Reader in{data, size};
  // The first input byte decides whether the control also scrolls horizontally.
  DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | ES_AUTOVSCROLL;
  if (in.byte() & 1) style |= WS_HSCROLL | ES_AUTOHSCROLL;
  // The next two bytes give a width of 200 to 239 and a height of 100 to 299.
  HWND edit = CreateWindowExW(0, u"EDIT", u"", style, 0, 0, 200 + in.byte() % 40, 100 + in.byte() % 200, frame(),
                              reinterpret_cast<HMENU>(901), GetModuleHandleW(nullptr), nullptr);
  if (!edit) std::abort();
  SetFocus(edit);
  // Arrow keys, Backspace, Delete, Page Up, Page Down, End, Home, Return and Tab.
  static const int keys[] = {VK_LEFT, VK_LEFT + 1, VK_LEFT + 2, VK_LEFT + 3, VK_BACK, VK_DELETE, 0x21, 0x22, 0x23, 0x24, VK_RETURN, VK_TAB};
  // Each input runs at most 64 steps and ends early when the bytes run out.
  for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
    // The limit and length before the step are what check judges growth against.
    int limit = static_cast<int>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
    int length = GetWindowTextLengthW(edit);
    bool mayExceed = false;
    switch (in.byte() % 16) {
      case 0: SendMessageW(edit, WM_CHAR, in.u16(), 1); break;
      case 1: devtest::pressKey(keys[in.byte() % 12], in.byte() & (MOD_CONTROL | MOD_SHIFT)); break;
      case 2: {
        // The values are sign-extended so that negative positions reach EM_SETSEL too.
        int a = static_cast<std::int16_t>(in.u16()), b = static_cast<std::int16_t>(in.u16());
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(a), b);
        break;
      }
      case 3: {
        std::u16string t = in.text(40);
        SendMessageW(edit, EM_REPLACESEL, in.byte() & 1, reinterpret_cast<LPARAM>(t.c_str()));
        break;
      }
      case 4: {
        std::u16string t = in.text(200);
        SetWindowTextW(edit, t.c_str());
        // Setting the text directly is not held to the limit, so check skips that rule after this
        // step.
        mayExceed = true;
        break;
      }
      // Undo may bring back text longer than a limit lowered since, so it is exempt as well.
      case 5: SendMessageW(edit, EM_UNDO, 0, 0); mayExceed = true; break;
      case 6: SendMessageW(edit, WM_CUT, 0, 0); break;
      case 7: SendMessageW(edit, WM_COPY, 0, 0); break;
      case 8: SendMessageW(edit, WM_PASTE, 0, 0); break;
      case 9: SendMessageW(edit, WM_CLEAR, 0, 0); break;
      // Half the time the limit is 0, otherwise 0 to 299.
      case 10: SendMessageW(edit, EM_LIMITTEXT, in.byte() % 2 ? in.u16() % 300 : 0, 0); break;
      case 11: SendMessageW(edit, EM_LINESCROLL, static_cast<std::int8_t>(in.byte()), static_cast<std::int16_t>(in.u16())); break;
      case 12: SendMessageW(edit, EM_SCROLLCARET, 0, 0); break;
      case 13: {
        WCHAR line[24];
        WORD capacity = static_cast<WORD>(in.byte() % 24);
        // EM_GETLINE takes the buffer's capacity in its first WORD; at most 23 fits the
        // 24-character array.
        line[0] = capacity;
        int got = static_cast<int>(SendMessageW(edit, EM_GETLINE, in.byte() % 8, reinterpret_cast<LPARAM>(line)));
        // The copied count must never exceed the capacity given.
        if (got < 0 || got > capacity) __builtin_trap();
        break;
      }
      case 14: devtest::tap(in.byte() % 240, in.byte() % 320, in.byte() & 1); devtest::pump(); break;
      case 15: MoveWindow(edit, 0, 0, 20 + in.byte(), 20 + in.byte(), TRUE); break;
    }
    // Posted messages are handled before the state is checked.
    devtest::pump();
    check(edit, limit, length, mayExceed);
  }
  DestroyWindow(edit);
  devtest::pump();
  return 0;
}
