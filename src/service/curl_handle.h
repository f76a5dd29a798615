// Owners of libcurl's easy handle and MIME form, so that every way out of an
// exchange releases them: the form first, then the handle.
#pragma once

#include <cstdint>
#include <stdexcept>

#include <curl/curl.h>

namespace orvane {

class CurlHandle {
 public:
  // Throws std::runtime_error "curl_easy_init failed" when no handle is had.
  CurlHandle() : handle_(curl_easy_init()) {
    if (handle_ == nullptr) throw std::runtime_error("curl_easy_init failed");
  }
  ~CurlHandle() { curl_easy_cleanup(handle_); }
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return handle_; }

  // The status of the last response received; the result of the query is not
  // checked, so a failed query leaves 0.
  int32_t response_code() const {
    long code = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int32_t>(code);
  }

 private:
  CURL* handle_;
};

class CurlMime {
 public:
  // Throws std::runtime_error "curl_mime_init failed" when no form is had.
  explicit CurlMime(const CurlHandle& handle) : mime_(curl_mime_init(handle.get())) {
    if (mime_ == nullptr) throw std::runtime_error("curl_mime_init failed");
  }
  ~CurlMime() { curl_mime_free(mime_); }
  CurlMime(const CurlMime&) = delete;
  CurlMime& operator=(const CurlMime&) = delete;

  curl_mime* get() const { return mime_; }

 private:
  curl_mime* mime_;
};

}  // namespace orvane
