// Resources from a module that may be anything (a resource module is a
// separate file): string tables, menus, menu bars, accelerators and dialog
// templates load, or fail, without reading past what the module holds.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"

namespace {

LRESULT ownerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }
BOOL dialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

HWND owner() {
  static HWND w = fuzz::topWindow(u"FuzzOwner", ownerProc);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUpDevice();
  fuzz::answerEverythingNo();
  HWND parent = owner();
  fuzz::Reader in{data, size};
  static const LPCWSTR types[] = {RT_STRING, RT_MENU, RT_DIALOG, RT_ACCELERATOR, RT_RCDATA};
  // Each resource's bytes live in a block of their own size, so a read past
  // the end is seen.
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::vector<os::ResourceEntry> entries;
  std::size_t count = in.byte() % 6 + 1;
  for (std::size_t i = 0; i < count && !in.empty(); ++i) {
    LPCWSTR type = types[in.byte() % 5];
    WORD name = static_cast<WORD>(in.byte() % 4 + 1);
    std::size_t len = std::min<std::size_t>(in.u16() % 512, in.n);
    auto block = std::make_unique<unsigned char[]>(len ? len : 1);
    if (len) std::memcpy(block.get(), in.p, len);
    in.p += len;
    in.n -= len;
    entries.push_back(os::ResourceEntry{type, MAKEINTRESOURCEW(name), block.get(), static_cast<unsigned>(len)});
    blocks.push_back(std::move(block));
  }
  os::ResourceTable table{static_cast<unsigned>(entries.size()), entries.data()};
  HINSTANCE module = os::registerProgramModule(&table, fuzz::deviceRoot() + "/fuzz");

  WCHAR buffer[64];
  for (UINT id = 0; id < 64; ++id) {
    int n = LoadStringW(module, id, buffer, 64);
    if (n < 0 || n >= 64 || buffer[n] != 0) __builtin_trap();
  }
  for (WORD name = 1; name <= 4; ++name) {
    if (HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(name))) DestroyMenu(menu);
    if (HACCEL accel = LoadAcceleratorsW(module, MAKEINTRESOURCEW(name))) DestroyAcceleratorTable(accel);
    SHMENUBARINFO mb{};
    mb.cbSize = sizeof mb;
    mb.hwndParent = parent;
    mb.nToolBarId = name;
    mb.hInstRes = module;
    if (SHCreateMenuBar(&mb) && mb.hwndMB) DestroyWindow(mb.hwndMB);
    if (HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(name), RT_DIALOG)) {
      auto tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(module, res)));
      if (tmpl) DialogBoxIndirectParamW(module, tmpl, parent, dialogProc, 0);
    }
  }
  devtest::pump();
  os::registerProgramModule(nullptr, {});
  return 0;
}
