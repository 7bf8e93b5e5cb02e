// The web build links no shared objects: a module is one of the resource
// modules built into the page, found by its file name (os/web/modules.cpp).
#pragma once

#define RTLD_NOW 2
#define RTLD_LOCAL 0
#define RTLD_DEFAULT nullptr
#define dlopen webModuleOpen
#define dlsym webModuleSymbol
#define dlclose webModuleClose

void* webModuleOpen(const char* path, int flags);
void* webModuleSymbol(void* handle, const char* name);
int webModuleClose(void* handle);
