/*
 * Runs the client in one of three ways and returns what it wrote along with its exit code: in
 * process through run_client with string streams, as a child whose standard output and error go to
 * pipes, or as a child on a pseudo-terminal. The child variants build argv with the helpers below
 * from a command vector that stays alive across fork and exec, and they decode the wait status the
 * same way.
 */
#include "support/run_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "cli/run_driver.h"

namespace orvane::testing {
namespace {

// The program followed by its arguments.
std::vector<std::string> command_of(const std::string& program,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// An argument vector for exec, pointing into `command`, which must outlive it.
std::vector<const char*> make_argv(const std::vector<std::string>& command) {
  std::vector<const char*> argv;
  for (const std::string& a : command) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return argv;
}

// The exit code of a child that has ended; 128 plus the signal that killed it.
int exit_code_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) therefore reports 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunResult run_in_process(const std::vector<std::string>& args) {
  const std::vector<std::string> command = command_of("cpu-orvane-client", args);
  const std::vector<const char*> argv = make_argv(command);
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  // argc leaves out the trailing null pointer.
  result.code = run_client(static_cast<int>(argv.size() - 1), argv.data(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

RunResult run_binary(const std::vector<std::string>& args, const std::string& stdout_path) {
  return run_command(command_of(ORVANE_CLIENT_BINARY, args), stdout_path);
}

RunResult run_command(const std::vector<std::string>& command, const std::string& stdout_path) {
  const std::vector<const char*> argv = make_argv(command);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdout_path == "-") {
      // With "-" the child runs with its standard output closed, so its writes to it fail.
      close(1);
    } else if (!stdout_path.empty()) {
      // Without O_CREAT the file must already exist, as /dev/full does.
      const int fd = open(stdout_path.c_str(), O_WRONLY);
      dup2(fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Exit code 127 tells the caller that exec itself failed.
    _exit(127);
  }
  // The parent closes its write ends so that each pipe reports end of file once the child's copies
  // are gone.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // Both pipes are drained together, because reading one to the end first could block for good
  // while the child is stuck writing to the other, full pipe. When stdout is redirected, its pipe
  // reaches end of file at exec, since O_CLOEXEC closes the child's copy.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // The child is reaped only after both pipes have closed.
  result.code = exit_code_of(pid);
  return result;
}

RunResult run_in_terminal(const std::vector<std::string>& args) {
  const std::vector<std::string> command = command_of(ORVANE_CLIENT_BINARY, args);
  const std::vector<const char*> argv = make_argv(command);
  termios mode{};
  cfmakeraw(&mode);  // no translation of line ends: the bytes as written
  // The child sees a window of 24 rows by 120 columns.
  winsize size{24, 120, 0, 0};
  int terminal = -1;
  // forkpty makes the terminal the child's standard input, output and error, so err stays empty.
  const pid_t pid = forkpty(&terminal, nullptr, &mode, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  RunResult result;
  char buf[4096];
  ssize_t n;
  // Reading ends with EIO once the child has gone and the terminal closed.
  while ((n = read(terminal, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.out.append(buf, static_cast<size_t>(n));
  }
  close(terminal);
  result.code = exit_code_of(pid);
  return result;
}

}  // namespace orvane::testing
