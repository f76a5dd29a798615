/*
 * Runs the plain GET exchange. fetch_url owns a handle, sets the URL, and lets
 * set_exchange_options wire up the body collector, redirect following and both time limits, then
 * reads the status only after a successful perform. post_job calls the same option setter, so both
 * exchanges share one timeout and redirect policy; CurlGlobalGuard pairs libcurl's global
 * initialisation with its cleanup.
 */
#include "service/http_exchange.h"

#include <stdexcept>

#include <curl/curl.h>

#include "service/curl_handle.h"

namespace orvane {

CurlGlobalGuard::CurlGlobalGuard() {
  initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

CurlGlobalGuard::~CurlGlobalGuard() {
  if (initialized) curl_global_cleanup();
}

std::string join_url(std::string_view base_url, std::string_view path) {
  std::string url(base_url);
  while (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

// A limit of 10 gives 10; a limit of 3600 gives 30.
long connect_timeout_for(int32_t timeout_seconds) {
  return timeout_seconds < 30 ? static_cast<long>(timeout_seconds) : 30L;
}

// libcurl aborts the transfer when the callback returns a count other than size*count, so the full
// count is returned after appending.
size_t append_body(char* data, size_t size, size_t count, void* body) {
  const size_t n = size * count;
  static_cast<std::string*>(body)->append(data, n);
  return n;
}

void set_exchange_options(CURL* handle, std::string* body, int32_t timeout_seconds) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_for(timeout_seconds));
}

HttpResponse fetch_url(const std::string& url, int32_t timeout_seconds) {
  HttpResponse response;
  CurlHandle handle;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  set_exchange_options(handle.get(), &response.body, timeout_seconds);
  // Without CURLOPT_FAILONERROR, an HTTP error status still yields CURLE_OK, so only transport
  // failures throw here.
  const CURLcode rc = curl_easy_perform(handle.get());
  if (rc != CURLE_OK)
    throw std::runtime_error(std::string("GET failed: ") + curl_easy_strerror(rc));
  response.status = handle.response_code();
  return response;
}

}  // namespace orvane
