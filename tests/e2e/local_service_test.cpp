// The built client against the built local service, as a user runs them.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/local_service.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane::testing {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Sample inputs read by every end-to-end case; the directory comes from a build definition rather
// than from the working directory.
const fs::path kSamples = ORVANE_SAMPLES_DIR;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Formats the zlib CRC-32 of the file's bytes as eight zero-padded lowercase hex digits, the form
// the job record's crc32 field is compared against; for example, a CRC of 0x1a2b becomes
// "00001a2b". The crc32(0, Z_NULL, 0) call supplies the initial value, and the buffer holds the
// eight digits plus the terminator.
std::string crc_of(const fs::path& path) {
  const std::string bytes = read_file(path);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx",
                crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uInt>(bytes.size())));
  return hex;
}

// Each test gets a fresh TempDir in data, and each service it starts stores jobs under
// data/"data", so no job or file carries over between tests.
class EndToEnd : public ::testing::Test {
 protected:
  // Runs the client binary with the given mode and paths after the fixed options. With -q the
  // tests expect standard output to be the final job record alone, which they parse as JSON.
  RunResult run(const std::string& mode, std::vector<std::string> paths, const std::string& url) {
    std::vector<std::string> args = {"--url", url, "--mode", mode, "--poll", "0.05", "-q"};
    args.insert(args.end(), paths.begin(), paths.end());
    return run_binary(args);
  }

  TempDir data;
};

// Each mode must finish with exit code 0, empty standard error and status done. The record must
// list one entry per file in the expected order, with matching name, byte count and CRC.
TEST_F(EndToEnd, SequenceAndFolderJobsEndDoneWithEveryFileMeasured) {
  LocalService service(data.path() / "data");
  struct Case {
    std::string mode;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, fs::path>> files;  // upload name, source
  };
  // The sequence case repeats frame003.png and lists it out of name order, so order and duplicates
  // must both survive. The folder case expects names relative to the folder, joined with '/', and
  // in sorted order.
  const Case cases[] = {
      {"sequence",
       {(kSamples / "frame003.png").string(), (kSamples / "frame001.png").string(),
        (kSamples / "frame003.png").string()},
       {{"frame003.png", kSamples / "frame003.png"},
        {"frame001.png", kSamples / "frame001.png"},
        {"frame003.png", kSamples / "frame003.png"}}},
      {"folder",
       {(kSamples / "shots").string()},
       {{"bars.png", kSamples / "shots/bars.png"},
        {"night/sky.png", kSamples / "shots/night/sky.png"},
        {"overview.jpg", kSamples / "shots/overview.jpg"}}},
      {"video", {(kSamples / "clip.mp4").string()}, {{"clip.mp4", kSamples / "clip.mp4"}}},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.mode, c.args, service.url());
    ASSERT_EQ(r.code, 0) << c.mode << ": " << r.err << r.out;
    EXPECT_EQ(r.err, "");
    const json record = json::parse(r.out);
    EXPECT_EQ(record.at("status"), "done");
    // Asserted rather than expected, so the indexing below never runs past the end of the record's
    // files.
    ASSERT_EQ(record.at("files").size(), c.files.size()) << c.mode;
    for (size_t i = 0; i < c.files.size(); ++i) {
      const json& f = record["files"][i];
      EXPECT_EQ(f.at("name"), c.files[i].first);
      EXPECT_EQ(f.at("bytes"), fs::file_size(c.files[i].second));
      EXPECT_EQ(f.at("crc32"), crc_of(c.files[i].second));
    }
    // Only the first file's MIME type is checked: the six characters "video/" in video mode,
    // "image/" otherwise.
    EXPECT_EQ(record["files"][0].at("mime").get<std::string>().substr(0, 6),
              c.mode == "video" ? "video/" : "image/");
  }
}

// A file with an image name but text content passes the client's name check. Here the job itself
// must fail with exit code 1, status failed, and an error naming the file.
TEST_F(EndToEnd, ContentThatBreaksTheKindsPromiseFailsTheJob) {
  LocalService service(data.path() / "data");
  const fs::path text = data.write("in/notes.png", "just text\n");
  RunResult r =
      run("sequence", {(kSamples / "frame001.png").string(), text.string()}, service.url());
  EXPECT_EQ(r.code, 1) << r.err;
  json record = json::parse(r.out);
  EXPECT_EQ(record.at("status"), "failed");
  EXPECT_NE(record.at("error").get<std::string>().find("notes.png"), std::string::npos);

  // An image passed off as a video.
  fs::copy_file(kSamples / "frame001.png", data.path() / "in/fake.mp4");
  r = run("video", {(data.path() / "in/fake.mp4").string()}, service.url());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(json::parse(r.out).at("error").get<std::string>().find("fake.mp4"), std::string::npos);
}

// Parts of a hand-made upload.
httplib::MultipartFormDataItems form(const std::string& kind,
                                     const std::vector<std::string>& names) {
  httplib::MultipartFormDataItems items;
  // An empty kind leaves out the input_kind part entirely, which the bad-request test uses for its
  // missing-kind case.
  if (!kind.empty()) items.push_back({"input_kind", kind, "", ""});
  // Every file part carries the same PNG bytes from frame001.png; only the upload filename
  // differs.
  for (const std::string& n : names)
    items.push_back({"files", read_file(kSamples / "frame001.png"), n, "image/png"});
  return items;
}

// Lists every non-directory entry below dir as a path relative to dir. The throwing iterator is
// used, so dir must exist.
std::vector<fs::path> files_below(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_directory()) found.push_back(e.path().lexically_relative(dir));
  }
  return found;
}

// Upload names that look like parent references, absolute paths, nested directories or backslash
// paths must be echoed back unchanged in the record. None of them may decide where a file is
// stored.
TEST_F(EndToEnd, UploadNamesAreOnlyData) {
  const fs::path root = data.path() / "data";
  LocalService service(root);
  httplib::Client client(service.url());
  const std::vector<std::string> names = {"../x.png", "sub/2024/x.png", "/etc/evil.png", "..",
                                          "a\\..\\b.png"};
  const auto res = client.Post("/api/jobs", form("dir_folder", names));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const std::string id = json::parse(res->body).at("job_id");
  json record = json::object();
  // record starts as an empty object, so value() gives "" until the first fetch. The loop polls at
  // most 200 times, 20 ms apart, which is about four seconds.
  for (int i = 0; i < 200 && record.value("status", "") != "done"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record = json::parse(client.Get("/api/jobs/" + id)->body);
  }
  ASSERT_EQ(record.at("status"), "done");
  for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(record["files"][k]["name"], names[k]);
  // Every stored file is one the service named itself, inside the job.
  for (const fs::path& p : files_below(root)) {
    const std::string s = p.generic_string();
    // rfind with a start position of 0 is a starts-with test: every stored path must begin with
    // jobs/<id>/.
    EXPECT_EQ(s.rfind("jobs/" + id + "/", 0), 0u) << s;
    // Apart from record.json, stored files must sit under files/ with a name containing "0000",
    // never a name taken from the upload.
    EXPECT_TRUE(s.find("/files/0000") != std::string::npos || p.filename() == "record.json") << s;
  }
  // "../x.png" resolved against the data root would land exactly here.
  EXPECT_FALSE(fs::exists(data.path() / "x.png"));
}

// The same check runs twice: once after a SIGTERM and once after a SIGKILL. The job is stopped
// mid-run, and a new service on the same root must still bring it to done with all three files.
TEST_F(EndToEnd, JobSurvivesAStopAndRestart) {
  const fs::path root = data.path() / "data";
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    std::string id;
    {
      // The stage delay keeps the job in "running" long enough for the poll below to see it. The
      // enclosing block ends this service before the second one opens the same root.
      LocalService service(root, {"--stage-delay", "0.3"});
      httplib::Client client(service.url());
      const auto res = client.Post("/api/jobs", form("dir_files", {"a.png", "b.png", "c.png"}));
      ASSERT_TRUE(res && res->status == 200);
      id = json::parse(res->body).at("job_id");
      // Stop it while the job is running.
      std::string status;
      // Polls at most 100 times, 10 ms apart; the ASSERT below stops the test if running was never
      // seen.
      for (int i = 0; i < 100 && status != "running"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = json::parse(client.Get("/api/jobs/" + id)->body).at("status");
      }
      ASSERT_EQ(status, "running");
      service.stop(signal_number);
    }
    // The restarted service has no stage delay.
    LocalService again(root);
    httplib::Client client(again.url());
    json record;
    // Up to 300 fetches, 20 ms apart. The loop breaks before sleeping once the record reads done.
    for (int i = 0; i < 300; ++i) {
      record = json::parse(client.Get("/api/jobs/" + id)->body);
      if (record.at("status") == "done") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(record.at("status"), "done") << "signal " << signal_number;
    EXPECT_EQ(record.at("files").size(), 3u);
  }
}

// Sends raw bytes, half-closes when told to, and returns the whole answer.
std::string raw_exchange(int port, const std::string& request, bool half_close) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect gives an empty answer.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return "";
  // MSG_NOSIGNAL makes a send to a peer that already closed return an error instead of raising
  // SIGPIPE in the test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // SHUT_WR sends end-of-stream, so the service sees the body stop short of the announced
  // Content-Length while the socket can still receive.
  if (half_close) shutdown(fd, SHUT_WR);
  std::string answer;
  // recv is read until it returns 0 or an error; with "Connection: close" in the request the
  // service ends the stream after answering.
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(fd);
  return answer;
}

// Each rejected request must get a JSON body with a string error field. No request may create a
// job, and the service must keep answering afterwards.
TEST_F(EndToEnd, BadRequestsGetJsonErrorsAndLeaveNothingBehind) {
  const fs::path root = data.path() / "data";
  // Uploads are capped at 1 MB for this service, so the 2 << 20 = 2,097,152-byte file in the last
  // case must get 413.
  LocalService service(root, {"--max-upload-mb", "1"});
  httplib::Client client(service.url());
  struct Case {
    httplib::MultipartFormDataItems items;
    int status;
  };
  // In order, the 400 cases are: no input_kind, an unknown kind, two files for video, one file for
  // dir_files, and no files for dir_folder.
  const Case cases[] = {
      {form("", {"a.png", "b.png"}), 400},
      {form("zip", {"a.png", "b.png"}), 400},
      {form("video", {"a.mp4", "b.mp4"}), 400},
      {form("dir_files", {"a.png"}), 400},
      {form("dir_folder", {}), 400},
      {{{"input_kind", "video", "", ""}, {"files", std::string(2 << 20, 'x'), "big.mp4", ""}}, 413},
  };
  for (const Case& c : cases) {
    const auto res = client.Post("/api/jobs", c.items);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_TRUE(json::parse(res->body).at("error").is_string()) << res->body;
  }
  // Not multipart at all.
  auto res = client.Post("/api/jobs", "input_kind=video", "application/x-www-form-urlencoded");
  // A form-urlencoded body is rejected before any multipart parsing.
  EXPECT_EQ(res->status, 400);

  // A multipart body that ends in the middle of a file: complete as an HTTP
  // body, truncated as a form. Then the same bytes on a connection that
  // closes before the announced length: nobody is left to answer, but the
  // upload must still leave nothing behind.
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"input_kind\"\r\n\r\nvideo\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.mp4\"\r\n\r\n"
      "partial bytes";
  const std::string head =
      "POST /api/jobs HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: ";
  // Content-Length equals the body size, so the HTTP message is complete; only the multipart form
  // lacks its closing boundary.
  std::string answer =
      raw_exchange(service.port(), head + std::to_string(body.size()) + "\r\n\r\n" + body, false);
  // The answer must start with a 400 status line and contain a JSON error object.
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer;
  // This request announces 100000 bytes, sends far fewer and half-closes. Nobody reads an answer;
  // only the leftover files checked at the end matter.
  raw_exchange(service.port(), head + "100000\r\n\r\n" + body, true);

  // Unknown paths and methods.
  EXPECT_EQ(client.Get("/api/jobs/0123456789abcdef0123456789abcdef")->status, 404);
  // An unknown path gets 404, while a known path with the wrong method gets 405.
  EXPECT_EQ(client.Get("/nope")->status, 404);
  res = client.Delete("/api/jobs");
  EXPECT_EQ(res->status, 405);
  EXPECT_TRUE(json::parse(res->body).contains("error"));
  EXPECT_EQ(client.Post("/api/health", "", "text/plain")->status, 405);

  // Still serving, with no job and no stray file.
  res = client.Get("/api/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const json health = json::parse(res->body);
  EXPECT_EQ(health.at("status"), "ok");
  // All four counters are zero, so none of the requests above created a job.
  EXPECT_EQ(health.at("jobs"), (json{{"queued", 0}, {"running", 0}, {"done", 0}, {"failed", 0}}));
  // The cut-off upload is abandoned once the service sees the connection end.
  for (int i = 0; i < 100 && !files_below(root).empty(); ++i) {
    // The cut-off upload is cleaned up only once the service notices the connection end, so this
    // waits up to about a second for the data root to empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(files_below(root).empty());
}

}  // namespace
}  // namespace orvane::testing
