// The command-line interface: option table, help text and the settings of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cxxopts.hpp>

namespace orvane {

struct RunSettings {
  std::string mode;
  std::vector<std::string> paths;
  std::string base_url;
  double poll_interval = 0;     // seconds; the poll floor is applied while polling
  double job_timeout = 0;       // seconds, fractions kept
  int32_t request_timeout = 1;  // whole seconds, at least 1
  int32_t upload_timeout = 1;   // whole seconds, at least 1
  bool quiet = false;
  bool skip_health = false;
  std::optional<std::string> output_path;  // present when -o/--output was given, even empty
};

// The option table of the client; it also renders the help text.
cxxopts::Options make_options();

// Reads the parsed values once. Call only after "mode" was seen to be given;
// under that condition it cannot fail.
RunSettings read_settings(const cxxopts::ParseResult& parsed);

// Rounds seconds up to a whole number, at least 1 (also for NaN) and at most
// 2147483647.
int32_t whole_seconds(double seconds);

}  // namespace orvane
