// A one-line upload meter for a terminal: bytes sent of the total, share,
// rate and time left, rewritten in place at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include <curl/curl.h>

namespace orvane {

class UploadProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UploadProgress(std::ostream& terminal) : terminal_(terminal) {}

  // Called by the transfer as bytes go out; draws when a tenth of a second
  // has passed since the last drawing, and at the end of the upload.
  void update(std::uint64_t sent, std::uint64_t total, Clock::time_point now = Clock::now());
  // Erases the line, if one was drawn, so that what follows starts clean.
  void finish();

  // The text of one drawing, without the control characters around it.
  static std::string line(std::uint64_t sent, std::uint64_t total, double seconds);

  // For libcurl's CURLOPT_XFERINFOFUNCTION, with the meter as its data.
  static int on_transfer(void* meter, curl_off_t download_total, curl_off_t downloaded,
                         curl_off_t upload_total, curl_off_t uploaded);

 private:
  std::ostream& terminal_;
  bool started_ = false;
  bool drawn_ = false;
  bool complete_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
};

}  // namespace orvane
