// The resource modules built into the page, by file name.
#include <dlfcn.h>

#include <cstring>

#include "kernel/kernel.h"

extern "C" const os::ResourceTable ModuleResources;

namespace {

struct Builtin {
  const char* file;
  const os::ResourceTable* table;
};
// The page's only module; its name matches the empty quilx.dll that webmain.cpp creates in the
// program's folder.
const Builtin kModules[] = {{"quilx.dll", &ModuleResources}};

}  // namespace

// Only the name after the last slash is compared, so any folder finds the module; the handle is
// the table entry itself.
void* webModuleOpen(const char* path, int) {
  const char* slash = std::strrchr(path, '/');
  const char* file = slash ? slash + 1 : path;
  for (const Builtin& b : kModules)
    if (std::strcmp(b.file, file) == 0) return const_cast<Builtin*>(&b);
  return nullptr;
}

void* webModuleSymbol(void* handle, const char* name) {
  // Only the ModuleResources symbol is known; any other name, or a null handle, gives null.
  if (!handle || std::strcmp(name, "ModuleResources") != 0) return nullptr;
  return const_cast<os::ResourceTable*>(static_cast<Builtin*>(handle)->table);
}

int webModuleClose(void*) { return 0; }
