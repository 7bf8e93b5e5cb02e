// Processes: CreateProcessW starts a host program directly (no shell), with
// the command line split by the platform's quoting rules.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string_view>
#include <vector>

#include "kernel/handover.h"
#include "kernel/internal.h"

extern char** environ;

namespace os::kernel {
namespace {

struct ProcessObject : Object {
  explicit ProcessObject(Kind k, pid_t p) : Object(k), pid(p) {}
  pid_t pid;
};

std::mutex childrenMutex;
std::vector<pid_t>& children() {
  static auto* c = new std::vector<pid_t>();
  return *c;
}

bool isSpace(char16_t c) { return c == u' ' || c == u'\t'; }

bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return tail == ".exe";
}

// The host file to run for a program name: a device path lives under the
// device root, a host path is used as given, and a bare or relative name is
// looked for beside the running program, then in the device's \Windows.
// "name.exe" also finds a host binary called "name".
std::string resolveProgram(std::u16string_view program) {
  std::vector<std::string> candidates;
  if (os::isDevicePath(program)) {
    candidates.push_back(os::hostPath(program));
  } else if (program.find(u'/') != std::u16string_view::npos) {
    candidates.push_back(os::toHostName(program));
  } else {
    std::string rel = os::toHostName(program);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (!os::profile().programDir.empty()) candidates.push_back(os::profile().programDir + "/" + rel);
    candidates.push_back(os::hostPath(u"\\Windows\\" + std::u16string(program)));
  }
  for (const auto& c : candidates) {
    if (executable(c)) return c;
    if (endsWithExe(c) && executable(c.substr(0, c.size() - 4))) return c.substr(0, c.size() - 4);
  }
  return {};
}

// Whether the host program is a script that asks to be checked first.
bool checksFirst(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[2048];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 2) return false;
  std::string_view text(head, static_cast<std::size_t>(n));
  return text.substr(0, 2) == "#!" && text.find(std::string("\n") + kCheckFirstLine + "\n") != std::string_view::npos;
}

// Runs such a script with QUILLERY_CHECK=1 and waits for its answer: 0 when
// its real start would find what it runs.
bool checkRun(const std::string& host, char* const argv[], std::vector<std::string> env) {
  env.push_back("QUILLERY_CHECK=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view s) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i >= s.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || !isSpace(s[i]))) {
      if (s[i] == u'\\') {
        std::size_t k = 0;
        while (i < s.size() && s[i] == u'\\') ++k, ++i;
        if (i < s.size() && s[i] == u'"') {
          // 2n backslashes and a quote: n backslashes, the quote delimits;
          // 2n+1: n backslashes and a literal quote.
          arg.append(k / 2, u'\\');
          if (k % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(k, u'\\');
        }
      } else if (s[i] == u'"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

void reapChildren() {
  std::lock_guard lock(childrenMutex);
  auto& c = children();
  c.erase(std::remove_if(c.begin(), c.end(),
                         [](pid_t pid) {
                           int status = 0;
                           pid_t r = ::waitpid(pid, &status, WNOHANG);
                           return r == pid || (r < 0 && errno == ECHILD);
                         }),
          c.end());
}

void showOutput(const std::string& path, const std::u16string& program) {
  if (path.empty()) return;
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while (text.size() < (1u << 20) && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  ::unlink(path.c_str());
  if (text.empty()) return;
  std::u16string name = program;
  std::size_t cut = name.find_last_of(u"\\/");
  if (cut != std::u16string::npos) name = name.substr(cut + 1);
  if (auto& show = os::kernelHooks().showProgramOutput) show(name, os::fromUtf8(text));
}

}  // namespace os::kernel

using namespace os::kernel;

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDir, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  reapChildren();
  std::u16string_view line = os::view(commandLine);
  std::u16string program;
  std::vector<std::u16string> args;
  if (application) {
    // The command line carries only the arguments.
    program = application;
    args = splitCommandLine(line);
  } else {
    // The program is the first token; a quoted one may hold blanks, and
    // backslashes in it are path separators, never escapes.
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i < line.size() && line[i] == u'"') {
      std::size_t end = line.find(u'"', i + 1);
      program = line.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1);
      i = end == std::u16string_view::npos ? line.size() : end + 1;
    } else {
      std::size_t start = i;
      while (i < line.size() && !isSpace(line[i])) ++i;
      program = line.substr(start, i - start);
    }
    args = splitCommandLine(line.substr(i));
  }
  std::string host = program.empty() ? std::string() : resolveProgram(program);
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  std::vector<std::string> argStrings{host};
  for (const auto& a : args) argStrings.push_back(os::toHostName(a));
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Children of the device know where it is and how it is shown.
  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "QUILLERY_DEVICE=", 16) != 0 && std::strncmp(*e, "QUILLERY_DISPLAY=", 17) != 0)
      envStrings.emplace_back(*e);
  if (!os::profile().deviceRoot.empty()) envStrings.push_back("QUILLERY_DEVICE=" + os::profile().deviceRoot);
  envStrings.push_back("QUILLERY_DISPLAY=" + os::profile().display);
  if (checksFirst(host) && !checkRun(host, argv.data(), envStrings)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir = currentDir ? os::hostPath(currentDir) : std::string();
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The terminal belongs to the device's display: a started program must not
  // read its keys or write over its screen, unless the editor ends right
  // after starting it (handover.cpp). What it writes is shown in the device's
  // screen once it ends.
  // Under the window display nobody reads the program's standard output
  // either: what the child writes is shown the same way when it ends.
  std::string outputPath;
  bool gated = os::profile().display == "tty";
  bool captured = gated || os::profile().display == "window";
  if (captured) {
    std::string tmpl = os::hostPath(u"\\Temp") + "/.output-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) {
      ::close(fd);
      outputPath = tmpl;
    }
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no signal blocked and default dispositions, whatever
  // the event loop has set up for itself.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGALRM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = 0;
  if (!gated && !outputPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (gated)
    pid = spawnAtGate(host, argv.data(), envp.data(), dir, outputPath, err);
  else
    err = ::posix_spawn(&pid, host.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    if (!outputPath.empty()) ::unlink(outputPath.c_str());
    SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : errorFromErrno(err));
    return FALSE;
  }
  {
    std::lock_guard lock(childrenMutex);
    children().push_back(pid);
  }
  // The loop collects the child as soon as it ends, so none lingers as a zombie.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    std::u16string title = program;
    os::addWaitSource(pidfd, [pidfd, outputPath, title] {
      reapChildren();
      os::removeWaitSource(pidfd);
      ::close(pidfd);
      showOutput(outputPath, title);
    });
  } else if (!outputPath.empty()) {
    ::unlink(outputPath.c_str());
  }
  if (info) {
    info->hProcess = addHandle(std::make_shared<ProcessObject>(Object::Kind::Process, pid));
    info->hThread = addHandle(std::make_shared<ProcessObject>(Object::Kind::Thread, pid));
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
