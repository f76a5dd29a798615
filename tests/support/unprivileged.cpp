/*
 * Runs a check that returns a string either directly or, when the tests run as root, in a forked
 * child that drops to uid and gid 65534 and sends its result back through a pipe. Exceptions are
 * turned into text, so the caller gets one string either way.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace orvane::testing {
namespace {

std::string call(const std::function<std::string()>& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

}  // namespace

std::string as_unprivileged(const std::function<std::string()>& fn) {
  if (geteuid() != 0) return call(fn);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    // Supplementary groups are cleared first and setgid comes before setuid, because once setuid
    // has run the process can no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      result = "cannot drop privileges";
    } else {
      result = call(fn);
    }
    const char* p = result.data();
    size_t left = result.size();
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    // _exit skips the atexit handlers and static destructors that the child inherited from the
    // test process.
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buf[4096];
  // Reads until the child's write end closes when it exits.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    result.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

}  // namespace orvane::testing
