// Runs a command detached from the terminal (a session of its own, standard
// input, output and error on /dev/null) and prints the CPU time it and its
// children took (user and system, in microseconds) and its peak memory
// (maximum resident set size, in KiB). bench/run.sh uses it where
// /usr/bin/time's hundredths of a second are too coarse for short runs.
//
//   velor_usage <command> [<argument>...]
//
// Exits with 1 when the command cannot be run or fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velor_usage <command> [<argument>...]\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("velor_usage: fork");
    return 1;
  }
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) ::_exit(127);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("velor_usage: wait4");
    return 1;
  }
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  std::printf("%lld %ld\n", cpu, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "velor_usage: %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
