/*
 * Tests post_job, which sends a multipart form with an input_kind field followed by one files part
 * per upload carrying its upload name, and returns the service's status and body. It also runs the
 * whole client to check how a rejected or stalled upload is reported.
 */
#include "service/job_submission.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using testing::FakeService;
using testing::Part;

// The parts of the first POST the service recorded, or none if no POST arrived.
std::vector<Part> upload_parts(const FakeService& service) {
  for (const auto& r : service.requests()) {
    if (r.method == "POST") return r.parts;
  }
  return {};
}

// A repeating byte pattern that depends on the seed, so each file's content differs; the values
// wrap around within char.
std::string bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

TEST(PostJob, SendsKindThenEveryFileInOrderWithItsName) {
  CurlGlobalGuard guard;
  FakeService service;
  service.script("POST /api/jobs", {{201, "made"}});
  testing::TempDir dir;
  const auto big = bytes(3 << 20, 'b');
  // A repeated upload name, a name with directories, an empty file and a UTF-8 name with quotes;
  // the 3 MiB file checks that large content arrives whole.
  const std::vector<UploadFile> files = {
      {dir.write("1.png", bytes(10, 'a')), "first.png"},
      {dir.write("2.png", big), "sub/2024/x.png"},
      {dir.write("3.png", ""), "first.png"},
      {dir.write("4.png", bytes(5, 'c')), "caf\xc3\xa9 \"q\".png"},
  };
  const HttpResponse r = post_job(service.url() + "/api/jobs", "dir_folder", files, 30);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "made");
  const std::vector<Part> parts = upload_parts(service);
  // One input_kind part plus the four files.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].name, "input_kind");
  EXPECT_EQ(parts[0].filename, "");
  EXPECT_EQ(parts[0].content, "dir_folder");
  const std::string contents[] = {bytes(10, 'a'), big, "", bytes(5, 'c')};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(parts[i + 1].name, "files");
    // libcurl percent-encodes a double quote in a file name, as HTML forms do.
    const std::string wire_name = i == 3 ? "caf\xc3\xa9 %22q%22.png" : files[i].upload_name;
    EXPECT_EQ(parts[i + 1].filename, wire_name);
    // Compared with == inside EXPECT_TRUE, so a failure prints only the index and not megabytes of
    // content.
    EXPECT_TRUE(parts[i + 1].content == contents[i]) << i;
  }
}

TEST(PostJob, FileGoneBeforeUpload) {
  CurlGlobalGuard guard;
  FakeService service;
  testing::TempDir dir;
  // The file is never created, so libcurl fails while building the form and no request is sent.
  const std::vector<UploadFile> files = {{dir.path() / "gone.png", "gone.png"}};
  try {
    post_job(service.url() + "/api/jobs", "dir_files", files, 5);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "curl_mime_filedata: Failed to open/read local data from file/application");
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST(PostJob, UploadTimeoutAndErrorAnswers) {
  testing::TempDir dir;
  const std::vector<std::string> images = testing::two_images(dir);
  FakeService service;
  testing::script_job(service, {testing::record("done")});
  // script_job supplies the rest of the job, and then the POST is scripted to 413, which the
  // client prints as status and body before exiting with 2.
  service.script("POST /api/jobs", {{413, "too big"}});
  auto r =
      testing::run_in_process({"--url", service.url(), "--mode", "sequence", images[0], images[1]});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "POST /api/jobs HTTP 413\ntoo big\n");

  // The POST answer is held back ten seconds against --upload-timeout 1; the run ends with the
  // timeout text in less than three seconds.
  service.script("POST /api/jobs", {{200, "{}", std::chrono::seconds(10)}});
  const auto start = std::chrono::steady_clock::now();
  r = testing::run_in_process({"--url", service.url(), "--mode", "sequence", "--upload-timeout",
                               "1", "-q", images[0], images[1]});
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("POST /api/jobs failed: Timeout was reached\n", 0), 0u) << r.err;
  EXPECT_LT(took, 3.0);
}

}  // namespace
}  // namespace orvane
