// The built local job service as a child process, for end-to-end tests: it
// listens on 127.0.0.1 at a port of its own choosing and is stopped by its
// process id when the test ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

class LocalService {
 public:
  // Starts the service on `data_dir` with any extra options, and waits until
  // it says where it listens.
  explicit LocalService(const std::filesystem::path& data_dir,
                        const std::vector<std::string>& extra = {});
  ~LocalService();  // SIGTERM, then waits for it
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  // Sends a signal and waits for the process; returns its wait status.
  int stop(int signal_number);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
};

}  // namespace orvane::testing
