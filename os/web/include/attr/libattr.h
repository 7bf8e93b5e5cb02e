// The browser's file system keeps no extended attributes: nothing to copy.
#pragma once

inline int attr_copy_fd(const char*, int, const char*, int, int (*)(const char*, void*), void*) { return 0; }
