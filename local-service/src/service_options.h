// The command line of the local service.
#pragma once

#include <cstdint>
#include <string>

#include <cxxopts.hpp>

namespace orvane::local {

struct ServiceSettings {
  std::string host = "127.0.0.1";
  int port = 8765;  // 0 picks a free port
  std::string data_dir = "orvane-data";
  unsigned workers = 2;
  std::uint64_t max_upload_mb = 16384;
  double stage_delay = 0;  // seconds each stage of a job lasts at least
};

cxxopts::Options make_service_options();
// Throws cxxopts exceptions or std::invalid_argument for values out of range.
ServiceSettings read_service_settings(const cxxopts::ParseResult& parsed);

}  // namespace orvane::local
