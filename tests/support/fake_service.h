// An in-process job service for tests: serves scripted answers per endpoint on
// 127.0.0.1 at an ephemeral port, and records every request it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orvane::testing {

struct Reply {
  Reply(int status_ = 200, std::string body_ = "", std::chrono::milliseconds delay_ = {},
        std::string location_ = "", std::chrono::milliseconds trickle_ = {})
      : status(status_),
        body(std::move(body_)),
        delay(delay_),
        location(std::move(location_)),
        trickle(trickle_) {}

  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  std::string location;                // sent as Location when not empty
  // When set, the body goes out one byte at a time with this pause between.
  std::chrono::milliseconds trickle{0};
};

struct Part {
  std::string name;
  std::string filename;
  std::string content;
};

struct Request {
  std::string method;
  std::string path;         // as requested, including any query
  std::vector<Part> parts;  // multipart bodies, in the order sent
  std::chrono::steady_clock::time_point received;
};

class FakeService {
 public:
  FakeService();   // listening when constructed
  ~FakeService();  // stops the server and waits for it
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Answers for "METHOD /path" in order; the last one repeats. An endpoint
  // without a script answers 404 with an empty body.
  void script(const std::string& endpoint, std::vector<Reply> replies);

  // Runs `action` when a request for "METHOD /path" arrives, before its body
  // is read and before it is answered: a way to change the world mid-run.
  void on_request(const std::string& endpoint, std::function<void()> action);

  std::string url() const;
  int port() const { return port_; }
  std::vector<Request> requests() const;

 private:
  Reply next_reply(const std::string& endpoint);
  void act(const std::string& endpoint);
  bool stopped() const;
  void wait(std::chrono::milliseconds delay);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, std::deque<Reply>> scripts_;
  std::map<std::string, std::function<void()>> actions_;
  std::vector<Request> requests_;
};

}  // namespace orvane::testing
