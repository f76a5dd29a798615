// Runs one whole client run and captures what it printed and its exit code.
#pragma once

#include <string>
#include <vector>

namespace orvane::testing {

struct RunResult {
  std::string out;
  std::string err;
  int code = -1;
};

// In process, through run_client.
RunResult run_in_process(const std::vector<std::string>& args);

// Any program as a child process: argv[0] is its path.
RunResult run_command(const std::vector<std::string>& argv, const std::string& stdout_path = "");

// The built binary as a child process. `stdout_path`, when given, becomes the
// child's standard output (for example /dev/full); "-" closes it.
RunResult run_binary(const std::vector<std::string>& args, const std::string& stdout_path = "");

// The built binary on a pseudo-terminal that is its standard input, output
// and error, as in an interactive shell. `out` holds the whole transcript as
// the terminal received it; `err` stays empty.
RunResult run_in_terminal(const std::vector<std::string>& args);

}  // namespace orvane::testing
