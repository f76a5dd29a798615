// The client's plain HTTP exchanges: library lifetime, URL joining and one GET.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace orvane {

// One completed exchange. status stays 0 until a transfer has completed.
struct HttpResponse {
  int32_t status = 0;
  std::string body;
};

// Initialises libcurl for the whole run; the owner reads `initialized` at once.
// Cleans up on destruction only when the initialisation succeeded.
class CurlGlobalGuard {
 public:
  CurlGlobalGuard();
  ~CurlGlobalGuard();
  CurlGlobalGuard(const CurlGlobalGuard&) = delete;
  CurlGlobalGuard& operator=(const CurlGlobalGuard&) = delete;

  bool initialized = false;
};

// The base URL without its trailing slashes and backslashes, then `path`,
// with exactly one "/" inserted when `path` does not begin with one.
std::string join_url(std::string_view base_url, std::string_view path);

// One blocking GET limited to `timeout_seconds` (the connection phase to at
// most 30 s). Any HTTP answer is returned, whatever its status. Throws
// std::runtime_error "GET failed: <libcurl's text>" when no answer was
// obtained, or "curl_easy_init failed".
HttpResponse fetch_url(const std::string& url, int32_t timeout_seconds);

// libcurl write callback: appends size*count bytes to *body.
size_t append_body(char* data, size_t size, size_t count, void* body);

// The connection limit for an overall limit: the same, capped at 30 seconds.
long connect_timeout_for(int32_t timeout_seconds);

// What every exchange sets after its URL (and form): the body collected into
// `body`, redirects followed, the overall limit and the connection limit.
void set_exchange_options(CURL* handle, std::string* body, int32_t timeout_seconds);

}  // namespace orvane
