/*
 * Tests the HTTP helpers of the client. join_url glues a base URL and a path, and
 * connect_timeout_for derives a connect limit from the overall timeout. append_body collects a
 * response body in the libcurl write-callback form. fetch_url does a GET and returns status and
 * body, or throws with libcurl's error text. The fetch tests hold a CurlGlobalGuard and a
 * FakeService for their duration.
 */
#include "service/http_exchange.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"

namespace orvane {
namespace {

using testing::FakeService;

TEST(JoinUrl, TrimsTrailingSlashesAndInsertsOne) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"http://127.0.0.1:8765", "/api/health", "http://127.0.0.1:8765/api/health"},
      {"http://127.0.0.1:8765/", "/api/health", "http://127.0.0.1:8765/api/health"},
      {"http://127.0.0.1:8765///", "/api/health", "http://127.0.0.1:8765/api/health"},
      {"http://127.0.0.1:8765\\", "/api/health", "http://127.0.0.1:8765/api/health"},
      {"http://h/prefix/\\/", "/api/jobs", "http://h/prefix/api/jobs"},
      {"http://h/prefix", "api/jobs", "http://h/prefix/api/jobs"},
      {"http://h", "", "http://h/"},
      {"", "/api/health", "/api/health"},
      {"/\\//", "/api/health", "/api/health"},
      {"http://h/a b ", "/x", "http://h/a b /x"},
      {"http://h/?q=1/", "/x", "http://h/?q=1/x"},
      {"http://h//a", "/api/jobs/a/b?c", "http://h//a/api/jobs/a/b?c"},
  };
  for (const auto& [base, path, url] : cases) EXPECT_EQ(join_url(base, path), url) << base;
}

TEST(ConnectTimeout, CappedAtThirtySeconds) {
  // The connect limit equals the overall timeout up to 30 seconds and stays at 30 above that: 31
  // and 600 both give 30.
  const std::pair<int32_t, long> cases[] = {{1, 1}, {29, 29}, {30, 30}, {31, 30}, {600, 30}};
  for (const auto& [overall, connect] : cases) EXPECT_EQ(connect_timeout_for(overall), connect);
}

TEST(AppendBody, AppendsExactlyWhatItIsGiven) {
  std::string body = "ab";
  char data[] = {'c', '\0', 'd'};
  // Returns size times count, the byte count libcurl expects to be confirmed, and copies embedded
  // NUL bytes too; a zero count adds nothing.
  EXPECT_EQ(append_body(data, 1, 3, &body), 3u);
  EXPECT_EQ(append_body(data, 1, 0, &body), 0u);
  EXPECT_EQ(body, std::string("abc\0d", 5));
}

class FetchUrl : public ::testing::Test {
 protected:
  CurlGlobalGuard guard;
  FakeService service;
};

TEST_F(FetchUrl, ReturnsAnyAnswerWithItsStatus) {
  service.script("GET /missing", {{404, R"({"error":"no"})"}});
  service.script("GET /empty", {{204, ""}});
  // The 301 to /final is followed, so the caller sees only the final 200 and its body.
  service.script("GET /moved", {{301, "old", {}, "/final"}});
  service.script("GET /final", {{200, "new"}});
  // Non-2xx answers such as 404 are returned with their body, not thrown.
  HttpResponse r = fetch_url(service.url() + "/missing", 5);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, R"({"error":"no"})");
  r = fetch_url(service.url() + "/empty", 5);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  r = fetch_url(service.url() + "/moved", 5);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "new");
}

TEST_F(FetchUrl, FailuresCarryLibcurlsText) {
  const std::pair<std::string, std::string> cases[] = {
      {join_url("", "/api/health"), "GET failed: URL using bad/illegal format or missing URL"},
      {"http://127.0.0.1:1/", "GET failed: Couldn't connect to server"},
      {"nope://x/", "GET failed: Unsupported protocol"},
  };
  for (const auto& [url, message] : cases) {
    try {
      fetch_url(url, 5);
      ADD_FAILURE() << url;
    } catch (const std::runtime_error& e) {
      // what() is GET failed: followed by libcurl's text for the error.
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace orvane
