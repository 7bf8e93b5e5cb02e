// Runs one command and writes the kernel's accounting of it once it ends:
//   session-runner OUT COMMAND [ARGS...]
// OUT receives "user_us sys_us maxrss_kb status minor_faults". The command is started
// from this small process rather than from the driving script, because a
// process's peak RSS keeps that of the image it was forked from.
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: session-runner OUT COMMAND [ARGS...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  while (wait4(pid, &status, 0, &ru) < 0)
    if (errno != EINTR) return 1;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  auto us = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
  std::fprintf(out, "%lld %lld %ld %d %ld\n", us(ru.ru_utime), us(ru.ru_stime), ru.ru_maxrss, status, ru.ru_minflt);
  std::fclose(out);
  return 0;
}
