// Programs started under the terminal display wait at a gate until the editor
// decides who owns the terminal (see handover.cpp).
#pragma once

#include <sys/types.h>

#include <string>

namespace os::kernel {

// Starts host with argv and envp behind a gate. Returns the child's pid, or
// -1 with err set (an errno value).
pid_t spawnAtGate(const std::string& host, char* const argv[], char* const envp[], const std::string& dir,
                  const std::string& outputPath, int& err);

}  // namespace os::kernel
