/*
 * Defines the client's command-line options and turns a parse result into RunSettings, with the
 * two request timeouts rounded to whole seconds by whole_seconds.
 */
#include "cli/options.h"

#include <cmath>
#include <limits>

namespace orvane {

cxxopts::Options make_options() {
  cxxopts::Options options("cpu-orvane-client",
                           "Submit jobs to orvane-web (video / image sequence / image folder)");
  // clang-format off
  options.add_options()
      ("url", "Server base URL", cxxopts::value<std::string>()->default_value("http://127.0.0.1:8765"))
      ("mode", "video | sequence | folder", cxxopts::value<std::string>())
      ("poll", "Poll interval (seconds)", cxxopts::value<double>()->default_value("0.5"))
      ("timeout", "Max wait for job completion (seconds)", cxxopts::value<double>()->default_value("7200"))
      ("http-timeout", "Per-request timeout (seconds)", cxxopts::value<double>()->default_value("60"))
      ("upload-timeout", "POST /api/jobs timeout (seconds)", cxxopts::value<double>()->default_value("3600"))
      ("output,o", "Write final job JSON to file", cxxopts::value<std::string>())
      ("quiet,q", "Less output", cxxopts::value<bool>()->default_value("false"))
      ("skip-health", "Skip GET /api/health", cxxopts::value<bool>()->default_value("false"))
      ("h,help", "Help", cxxopts::value<bool>())
      ("paths", "", cxxopts::value<std::vector<std::string>>());
  // clang-format on
  options.parse_positional({"paths"});
  options.positional_help("PATH [PATH...]");
  return options;
}

RunSettings read_settings(const cxxopts::ParseResult& parsed) {
  RunSettings s;
  // With no path arguments the list stays empty, and classify_inputs then rejects it by its count.
  if (parsed.count("paths") != 0) s.paths = parsed["paths"].as<std::vector<std::string>>();
  // as<> throws when mode was not given, which is why callers check for it first.
  s.mode = parsed["mode"].as<std::string>();
  s.base_url = parsed["url"].as<std::string>();
  s.poll_interval = parsed["poll"].as<double>();
  s.job_timeout = parsed["timeout"].as<double>();
  // For example 0.2 becomes 1 and 59.1 becomes 60.
  s.request_timeout = whole_seconds(parsed["http-timeout"].as<double>());
  s.upload_timeout = whole_seconds(parsed["upload-timeout"].as<double>());
  s.quiet = parsed["quiet"].as<bool>();
  s.skip_health = parsed["skip-health"].as<bool>();
  if (parsed.count("output") != 0) s.output_path = parsed["output"].as<std::string>();
  return s;
}

int32_t whole_seconds(double seconds) {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  const double up = std::ceil(seconds);
  // Any comparison with NaN is false, so NaN, zero and negatives all land here; 1.0 also returns
  // 1.
  if (!(up > 1)) return 1;  // also NaN
  // Values past the int32_t range, such as 1e12, are capped rather than cast, since converting an
  // out-of-range double is undefined.
  if (up > kMax) return static_cast<int32_t>(kMax);
  return static_cast<int32_t>(up);
}

}  // namespace orvane
