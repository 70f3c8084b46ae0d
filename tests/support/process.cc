/*
 * Runs a child program over pipes and gathers its output until both streams end or the time is up.
 * RunProgram fills the input pipe before it forks, the child rewires its standard descriptors and
 * calls exec, and the parent reads both outputs in one poll loop, so a child that fills one pipe
 * is not stuck while the other is read. Child setup failures show as exit status 125 (user
 * change), 126 (directory) or 127 (exec).
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace velor::testing {

bool CanBecomeNobody() {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The user is changed last, because without root's rights the groups could no longer be
    // changed. _exit skips the exit handlers and buffered output copied from the parent.
    _exit(setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input,
                         StandardOutput output, bool unprivileged) {
  ProgramResult outcome;
  int in[2], out[2] = {-1, -1}, err[2];
  if (pipe(in) != 0 || pipe(err) != 0) return outcome;
  if (output != StandardOutput::kFullDisk && pipe(out) != 0) return outcome;
  if (output == StandardOutput::kClosedPipe) {
    // Nobody is left to read: every write to it fails.
    close(out[0]);
    out[0] = -1;
  }
  // The input is small enough for the pipe to hold it whole.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    return outcome;
  }
  // Closed before the fork, so the child holds no writing end and meets the end of file right
  // after the input.
  close(in[1]);
  const bool dropRoot = unprivileged && geteuid() == 0;
  const pid_t pid = fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    setsid();
    const int stdoutFd =
        output == StandardOutput::kFullDisk ? open("/dev/full", O_WRONLY | O_CLOEXEC) : out[1];
    dup2(in[0], 0);
    dup2(stdoutFd, 1);
    dup2(err[1], 2);
    for (int fd : {in[0], out[0], out[1], err[0], err[1], stdoutFd}) {
      // Skips the -1 entries and leaves the standard descriptors open.
      if (fd > 2) close(fd);
    }
    if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("LC_ALL", "C", 1);
    // A closed pipe must not end the program with SIGPIPE: it starts with
    // the default action, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  // The parent must give up its writing ends, or its reads would never see the end of the output.
  close(err[1]);
  if (out[1] >= 0) close(out[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool outOpen = out[0] >= 0, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The wait shrinks towards one fixed deadline, so a program that keeps writing gets no extra
    // time. No time left counts as a timeout.
    const int ready = left.count() > 0 ? poll(fds, static_cast<nfds_t>(n), left.count()) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);
      outcome.timedOut = true;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // A hangup also sets revents; the read then returns 0 and marks the stream as ended.
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      const bool isOut = outOpen && fds[i].fd == out[0];
      if (got > 0) {
        (isOut ? outcome.standardOutput : outcome.standardError)
            .append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        (isOut ? outOpen : errOpen) = false;
      }
    }
  }
  if (out[0] >= 0) close(out[0]);
  close(err[0]);
  int status = 0;
  // Also reaps a child killed at the deadline, which then normally reports SIGKILL beside
  // timedOut.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

}  // namespace velor::testing
