// Under the terminal display the device's screen owns the terminal, so a
// started program cannot simply inherit it. Each one is forked and waits at a
// gate until the editor decides:
// - the loop goes idle again (the editor runs on): the program runs without
//   the terminal, its output captured and shown in a window when it ends;
// - the editor ends first (it started the program on its way out, like the
//   other editor for a file that is too large): the terminal is restored,
//   then the program gets it, and the editor waits for it to end before it
//   gives the terminal back to the shell.
#include "kernel/handover.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kernel/kernel.h"

namespace os::kernel {
namespace {

struct Gate {
  pid_t pid;
  int verdictFd;  // our end of the gate; one byte: 'C' captured, 'T' terminal
  std::string outputPath;
};

std::vector<Gate>& gates() {
  static auto* g = new std::vector<Gate>();
  return *g;
}
int idleFd = -1;

void sendVerdict(Gate& g, char verdict) {
  ssize_t w;
  // A child that is gone already must not cost this process a SIGPIPE.
  do w = ::send(g.verdictFd, &verdict, 1, MSG_NOSIGNAL);
  while (w < 0 && errno == EINTR);
  ::close(g.verdictFd);
}

// The loop is about to wait: the editor runs on, so every gate opens without
// the terminal.
void onIdle() {
  os::removeWaitSource(idleFd);
  ::close(idleFd);
  idleFd = -1;
  for (Gate& g : gates()) sendVerdict(g, 'C');
  gates().clear();
}

// In the child: only async-signal-safe calls from here to execve.
[[noreturn]] void runChild(int verdictFd, const char* host, char* const argv[], char* const envp[], const char* dir,
                           const char* output) {
  // Signals were blocked across the fork, so no handler of the editor runs
  // here; the program starts with default dispositions and nothing blocked.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  char verdict = 0;
  ssize_t n;
  do n = ::read(verdictFd, &verdict, 1);
  while (n < 0 && errno == EINTR);
  if (verdict != 'T') {
    // Captured; or the editor died without a word (nobody shows the output then).
    if (verdict != 'C' && *output) {
      ::unlink(output);
      output = "";
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(*output ? output : "/dev/null", O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
  }
  if (*dir && ::chdir(dir) != 0) ::_exit(127);
  ::execve(host, argv, envp);
  ::_exit(127);
}

// Only files the kernel can run, so a bad program fails here and not later
// behind the gate.
bool runnable(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[4] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return (n >= 2 && head[0] == '#' && head[1] == '!') ||
         (n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
}

}  // namespace

pid_t spawnAtGate(const std::string& host, char* const argv[], char* const envp[], const std::string& dir,
                  const std::string& outputPath, int& err) {
  if (!runnable(host)) {
    err = ENOEXEC;
    return -1;
  }
  if (idleFd < 0) {
    idleFd = ::eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    if (idleFd < 0) {
      err = errno;
      return -1;
    }
    os::addWaitSource(idleFd, onIdle);
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    err = errno;
    return -1;
  }
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    runChild(fds[0], host.c_str(), argv, envp, dir.c_str(), outputPath.c_str());
  }
  int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::close(fds[0]);
  if (pid < 0) {
    err = forkErr;
    ::close(fds[1]);
    return -1;
  }
  gates().push_back(Gate{pid, fds[1], outputPath});
  return pid;
}

}  // namespace os::kernel

namespace os {

void handOverTerminal() {
  using namespace os::kernel;
  std::vector<Gate> taken = std::move(gates());
  gates().clear();
  if (taken.empty()) return;
  // The terminal's keys now reach the started program; Ctrl+C there must not
  // end this process while it still runs.
  struct sigaction ign {}, oldInt {}, oldQuit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &oldInt);
  ::sigaction(SIGQUIT, &ign, &oldQuit);
  for (Gate& g : taken) {
    sendVerdict(g, 'T');
    if (!g.outputPath.empty()) ::unlink(g.outputPath.c_str());
    int status = 0;
    while (::waitpid(g.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
}

}  // namespace os
