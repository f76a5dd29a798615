/*
 * Declares the service's command-line options and reads a parse result back into checked settings.
 * The defaults come from a default-constructed ServiceSettings. read_service_settings needs a
 * result parsed with these options and throws std::invalid_argument on any value out of range,
 * which main reports before exiting with 3.
 */
#include "service_options.h"

#include <cmath>
#include <stdexcept>

namespace orvane::local {

cxxopts::Options make_service_options() {
  // The defaults are read from a default ServiceSettings, so the help text shows the same values
  // the struct holds.
  const ServiceSettings d;
  cxxopts::Options options("orvane-web-local",
                           "A local media-analysis job service for cpu-orvane-client");
  // clang-format off
  options.add_options()
      ("host", "Address to listen on", cxxopts::value<std::string>()->default_value(d.host))
      ("port", "Port to listen on; 0 picks a free one", cxxopts::value<int>()->default_value(std::to_string(d.port)))
      ("data-dir", "Directory for jobs and their files", cxxopts::value<std::string>()->default_value(d.data_dir))
      ("workers", "Analysis threads", cxxopts::value<unsigned>()->default_value(std::to_string(d.workers)))
      ("max-upload-mb", "Largest upload accepted (MiB)", cxxopts::value<std::uint64_t>()->default_value(std::to_string(d.max_upload_mb)))
      ("stage-delay", "Seconds each stage of a job lasts at least", cxxopts::value<double>()->default_value("0"))
      ("h,help", "Help");
  // clang-format on
  return options;
}

ServiceSettings read_service_settings(const cxxopts::ParseResult& parsed) {
  ServiceSettings s;
  s.host = parsed["host"].as<std::string>();
  s.port = parsed["port"].as<int>();
  s.data_dir = parsed["data-dir"].as<std::string>();
  s.workers = parsed["workers"].as<unsigned>();
  s.max_upload_mb = parsed["max-upload-mb"].as<std::uint64_t>();
  s.stage_delay = parsed["stage-delay"].as<double>();
  // Port 0 is allowed; main then lets the server pick a free port.
  if (s.port < 0 || s.port > 65535) throw std::invalid_argument("--port must be 0 to 65535");
  if (s.workers < 1 || s.workers > 256) throw std::invalid_argument("--workers must be 1 to 256");
  // The upper bound of 2^40 MiB keeps main's multiplication by 1024 * 1024 at or under 2^60 bytes,
  // within 64 bits.
  if (s.max_upload_mb < 1 || s.max_upload_mb > (std::uint64_t{1} << 40)) {
    throw std::invalid_argument("--max-upload-mb must be at least 1");
  }
  // isfinite is checked first because NaN compares false with both bounds and would otherwise
  // pass.
  if (!std::isfinite(s.stage_delay) || s.stage_delay < 0 || s.stage_delay > 3600) {
    throw std::invalid_argument("--stage-delay must be 0 to 3600 seconds");
  }
  // An empty data directory is refused here, before any path is built from it.
  if (s.data_dir.empty()) throw std::invalid_argument("--data-dir must not be empty");
  return s;
}

}  // namespace orvane::local
