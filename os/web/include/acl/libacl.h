// The browser's file system keeps no access control lists: nothing to copy.
#pragma once

inline int perm_copy_fd(const char*, int, const char*, int, void*) { return 0; }
