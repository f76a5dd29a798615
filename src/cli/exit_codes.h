// Exit codes of a run and the error that carries one to the run driver.
#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// The process exit status of every run; scripts rely on these values.
enum ExitCode : int {
  kExitDone = 0,          // help shown on request, or the job ended "done" and was delivered
  kExitJobFailed = 1,     // the job ended with any other final status and was delivered
  kExitServiceError = 2,  // library start, exchange, service answer or any later error
  kExitUsageError = 3,    // command line, inputs, or the output could not be delivered
  kExitTimedOut = 4,      // the job did not reach a final status before its deadline
};

// An error that ends the run with a known code. Its message is written to
// standard error as it stands, followed by a newline; it may span lines (an
// HTTP status line and the raw body that came with it). The body may hold NUL
// bytes, which what() would cut short; message() keeps every byte.
class RunFailure : public std::runtime_error {
 public:
  RunFailure(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code), message_(message) {}
  ExitCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  ExitCode code_;
  std::string message_;
};

}  // namespace orvane
