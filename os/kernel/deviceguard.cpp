// The device folder holds the registry, the work file and the runtime
// entries: it must be ours alone, or anyone could plant or read them.
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/kernel.h"

namespace os {

bool deviceFolderIsPrivate(std::string& problem) {
  std::string root = hostPath(u"\\");
  for (const char* sub : {"", "/Temp", "/Windows", "/My Documents", "/run"}) {
    std::string folder = root + sub;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) continue;  // made private when first needed
    if (st.st_uid != ::geteuid()) {
      problem = "the device folder " + folder + " belongs to another user; use a folder of your own (--device DIR)";
      return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
      problem = "the device folder " + folder + " can be written by other users; make it yours alone (chmod go-w '" +
                folder + "') or use another (--device DIR)";
      return false;
    }
  }
  return true;
}

}  // namespace os
