// Runs that meet a misbehaving network, service or disk: each ends with its
// message and exit code, and none waits past its limit.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A listener on 127.0.0.1 that accepts connections and answers nothing: it
// reads up to `read_limit` bytes of each and then closes it, or, with no
// limit, holds it open until the listener is destroyed.
class SilentListener {
 public:
  // A read_limit of 0 means each connection is held open; any other value is roughly how many
  // bytes to read before closing. The zeroed sockaddr asks for port 0, so the kernel picks a free
  // port, which getsockname reads back into port_.
  explicit SilentListener(size_t read_limit = 0) : read_limit_(read_limit) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) {
      throw std::runtime_error("cannot listen");
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The accept loop runs on its own thread, so the client under test can connect while the test
    // goes on.
    thread_ = std::thread([this] { serve(); });
  }
  // shutdown makes the blocked accept4 fail, which ends serve's loop so join can return; the
  // descriptor is closed only after join, so serve never uses a closed one.
  ~SilentListener() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    std::vector<int> held;
    for (;;) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // accept4 fails once the destructor has shut the socket down; this is the only exit from the
      // loop.
      if (c < 0) break;
      if (read_limit_ == 0) {
        // Held connections are never read or answered, so a client's request waits until the
        // listener is destroyed.
        held.push_back(c);
        continue;
      }
      char buf[65536];
      size_t got = 0;
      ssize_t n;
      // Reading stops at read_limit_ or when the peer stops sending, and got can overshoot the
      // limit by up to one buffer; closing then cuts off a client that is still uploading.
      while (got < read_limit_ && (n = recv(c, buf, sizeof buf, 0)) > 0) {
        got += static_cast<size_t>(n);
      }
      close(c);
    }
    // Held connections are closed only after the accept loop has ended.
    for (int c : held) close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  size_t read_limit_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Elapsed steady-clock time in seconds, used for the timing bounds below.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class Faults : public ::testing::Test {
 protected:
  std::vector<std::string> args(const std::string& url, std::vector<std::string> extra,
                                const std::vector<std::string>& files) {
    // Each run uses sequence mode and a poll of 0; extra options come before the input files.
    std::vector<std::string> a{"--url", url, "--mode", "sequence", "--poll", "0"};
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), files.begin(), files.end());
    return a;
  }
  testing::TempDir dir;
  std::vector<std::string> images = testing::two_images(dir);
};

TEST_F(Faults, ConnectionClosedInTheMiddleOfTheUpload) {
  // 16 MiB is far more than the 256 KiB the listener reads before closing, so the connection drops
  // while the upload is still going.
  const std::string big = dir.write("big.png", std::string(16 << 20, 'x')).string();
  SilentListener listener(256 * 1024);
  const testing::RunResult r =
      testing::run_in_process(args(listener.url(), {"--skip-health"}, {big, images[0]}));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  // Only the prefix of the message is pinned, not libcurl's text after it. The check on the next
  // line makes the message a single line ending in its newline.
  EXPECT_EQ(r.err.rfind("POST /api/jobs failed: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

TEST_F(Faults, ServiceThatNeverAnswersIsLeftWhenTheLimitPasses) {
  SilentListener listener;
  struct Case {
    std::vector<std::string> extra;
    std::string message;
  };
  // The first case times out in the health GET after one second. The second skips health and times
  // out in the POST, so --upload-timeout governs the upload rather than the 30-second
  // --http-timeout.
  const Case cases[] = {
      {{"--http-timeout", "1"}, "GET failed: Timeout was reached\n"},
      {{"--skip-health", "--upload-timeout", "1", "--http-timeout", "30"},
       "POST /api/jobs failed: Timeout was reached\n"},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const testing::RunResult r = testing::run_in_process(args(listener.url(), c.extra, images));
    const double took = seconds_since(start);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.message);
    // Between 0.9 and 2.0 seconds: the one-second limit is kept, with slack for scheduling.
    EXPECT_GT(took, 0.9);
    EXPECT_LT(took, 2.0);
  }
}

TEST_F(Faults, AnswersTricklingInSlowerThanTheLimit) {
  testing::FakeService service;
  testing::script_job(service, {testing::record("running")});
  const std::string slow_body = "{\"status\": \"ok\", \"padding\": \"....................\"}";
  service.script("GET /api/health", {{200, slow_body, {}, "", std::chrono::milliseconds(100)}});
  auto start = Clock::now();
  // With --http-timeout 1 the whole exchange must finish within a second, so the slowly delivered
  // health answer ends the run with libcurl's timeout text well before two seconds.
  testing::RunResult r =
      testing::run_in_process(args(service.url(), {"--http-timeout", "1"}, images));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "GET failed: Timeout was reached\n");
  EXPECT_LT(seconds_since(start), 2.0);

  // The same for a poll: the job is announced, then the poll times out.
  service.script("GET /api/health", {{200, "{}"}});
  service.script("GET /api/jobs/j1", {{200, slow_body, {}, "", std::chrono::milliseconds(100)}});
  start = Clock::now();
  r = testing::run_in_process(args(service.url(), {"--http-timeout", "1", "-q"}, images));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "GET failed: Timeout was reached\n");
  EXPECT_LT(seconds_since(start), 2.0);
}

TEST_F(Faults, FileRemovedBetweenClassificationAndUpload) {
  testing::FakeService service;
  testing::script_job(service, {testing::record("done")});
  // The health check comes after the inputs were checked and before the upload.
  service.on_request("GET /api/health", [&] { fs::remove(images[1]); });
  const testing::RunResult r = testing::run_in_process(args(service.url(), {"-q"}, images));
  EXPECT_EQ(r.code, 2);
  // The error comes from building the form, so no POST reaches the service, as the loop below
  // checks.
  EXPECT_EQ(r.err, "curl_mime_filedata: Failed to open/read local data from file/application\n");
  for (const auto& request : service.requests()) EXPECT_NE(request.method, "POST");
}

// libcurl sends what the file still holds, short of the length it announced;
// the service, waiting for the rest, gives up on the request and rejects it.
TEST_F(Faults, FileCutShortDuringTheUpload) {
  testing::FakeService service;
  testing::script_job(service, {testing::record("done")});
  // 64 MiB, so the upload is still under way when the POST handler shrinks the file to 1000 bytes.
  const fs::path big = dir.write("big.png", std::string(64 << 20, 'x'));
  service.on_request("POST /api/jobs", [&] { fs::resize_file(big, 1000); });
  const auto start = Clock::now();
  const testing::RunResult r =
      testing::run_in_process(args(service.url(), {"-q"}, {big.string(), images[0]}));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  // The service's 400 and its body are printed on two lines, and the run ends within five seconds
  // instead of waiting for the announced length.
  EXPECT_EQ(r.err, "POST /api/jobs HTTP 400\nincomplete body\n");
  EXPECT_LT(seconds_since(start), 5.0);
}

}  // namespace
}  // namespace orvane
