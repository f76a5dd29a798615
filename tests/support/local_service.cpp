/*
 * Forks the built service with --port 0 and reads the first line it prints to learn the port it
 * chose. The child's pid is kept so that stop() can signal and reap it.
 */
#include "support/local_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace orvane::testing {

LocalService::LocalService(const std::filesystem::path& data_dir,
                           const std::vector<std::string>& extra) {
  std::vector<std::string> args = {ORVANE_SERVICE_BINARY, "--port", "0", "--data-dir",
                                   data_dir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // argv points into args, which must stay alive until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the service after exec; only the copy that dup2 makes on
  // fd 1 survives, because dup2 does not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    // Reached only if execv failed.
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 if the child exits without printing.
  close(out[1]);
  // The first line is "orvane-web-local listening on http://127.0.0.1:PORT".
  std::string line;
  pollfd fd{out[0], POLLIN, 0};
  // Reads until a newline arrives, the output ends, or 10 seconds pass with nothing to read; a
  // line that spans several reads still accumulates.
  while (line.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (line.find("listening on http://127.0.0.1:") == std::string::npos) {
    stop(SIGKILL);
    throw std::runtime_error("local service did not start: " + line);
  }
  // The port is the text after the last colon: "...127.0.0.1:41234\n" gives 41234, and stoi stops
  // at the newline.
  port_ = std::stoi(line.substr(colon + 1));
  url_ = "http://127.0.0.1:" + std::to_string(port_);
}

LocalService::~LocalService() {
  if (pid_ > 0) stop(SIGTERM);
}

int LocalService::stop(int signal_number) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int status = 0;
  waitpid(pid_, &status, 0);
  // With pid_ cleared, a second stop() returns -1 and the destructor does nothing.
  pid_ = -1;
  return status;
}

}  // namespace orvane::testing
