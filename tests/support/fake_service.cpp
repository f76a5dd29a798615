/*
 * Runs an httplib server on a background thread that answers each "METHOD /path" from a
 * per-endpoint queue of scripted replies and records every request it receives. Each handler first
 * runs any registered action, then records the request (with its multipart parts for POST), then
 * takes the next reply from next_reply and waits out that reply's delay. One mutex guards the
 * scripts, the actions, the records and the stopping flag. The destructor sets stopping_ and wakes
 * every wait, so delayed and trickled replies end before the server is stopped and its thread
 * joined. The constructor returns only once the server reports that it is running.
 */
#include "support/fake_service.h"

#include <stdexcept>

#include <httplib.h>

namespace orvane::testing {

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  // Appends under the lock because handlers can run concurrently on httplib's worker threads; the
  // time stamp is taken when the request is recorded, which for POST is after its body was read.
  auto record = [this](const httplib::Request& req, std::vector<Part> parts) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(
        {req.method, req.target, std::move(parts), std::chrono::steady_clock::now()});
  };
  auto answer = [this](const std::string& endpoint, httplib::Response& res) {
    // The reply is copied out of the script before waiting, and wait() releases the mutex while it
    // sleeps, so other requests are answered during the delay.
    const Reply reply = next_reply(endpoint);
    wait(reply.delay);
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    // A zero trickle sends the whole body at once with a Content-Length.
    if (reply.trickle.count() == 0) {
      res.set_content(reply.body, "application/json");
      return;
    }
    // The provider is called again with the next offset after each write, so each call pauses once
    // and then sends exactly one byte: a 3-byte body costs three pauses. The reply is captured by
    // value so it outlives the handler, and returning false once stopping is set ends the transfer
    // early.
    res.set_content_provider(reply.body.size(), "application/json",
                             [this, reply](size_t offset, size_t, httplib::DataSink& sink) {
                               wait(reply.trickle);
                               sink.write(reply.body.data() + offset, 1);
                               return !stopped();
                             });
  };
  // Every path matches; the endpoint key is the method plus the path without its query, e.g. "GET
  // /api/jobs/j1", while the record keeps the full target.
  server_->Get(R"(/.*)",
               [this, record, answer](const httplib::Request& req, httplib::Response& res) {
                 act("GET " + req.path);
                 record(req, {});
                 answer("GET " + req.path, res);
               });
  // With the ContentReader form the body stays unread until the handler reads it, which is what
  // lets the action run before the body arrives.
  server_->Post(R"(/.*)",
                [this, record, answer](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
                  act("POST " + req.path);
                  std::vector<Part> parts;
                  bool complete = true;
                  if (req.is_multipart_form_data()) {
                    // Each part header starts a new Part, and the data chunks that follow are
                    // appended to the latest one.
                    complete = reader(
                        [&](const httplib::MultipartFormData& f) {
                          parts.push_back({f.name, f.filename, {}});
                          return true;
                        },
                        [&](const char* data, size_t n) {
                          parts.back().content.append(data, n);
                          return true;
                        });
                  } else {
                    // A body that is not multipart is read and thrown away, only to learn whether
                    // it arrived whole.
                    complete = reader([](const char*, size_t) { return true; });
                  }
                  record(req, std::move(parts));
                  // Like any server, it cannot take a request whose body never arrived
                  // whole, whatever the script says.
                  if (!complete) {
                    res.status = 400;
                    res.set_content("incomplete body", "text/plain");
                    return;
                  }
                  answer("POST " + req.path, res);
                });
  server_->set_read_timeout(1, 0);  // a short body is given up on quickly
  // The system chooses the port; any value that is not positive means the bind failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: cannot bind");
  // listen_after_bind blocks until stop(), so it runs on its own thread, which the destructor
  // joins.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that is already running: wait for it, or a
  // short test could stop it first and then wait forever for its thread.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the lock before notifying means no wait() can check the predicate and
    // then miss the wake-up, so handlers in a delay or trickle return promptly.
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  thread_.join();
}

void FakeService::on_request(const std::string& endpoint, std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second action for the same endpoint replaces the first.
  actions_[endpoint] = std::move(action);
}

void FakeService::act(const std::string& endpoint) {
  // The action is copied out and run without the lock, so it may itself call script() or
  // on_request() without deadlocking.
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = actions_.find(endpoint);
    if (it != actions_.end()) action = it->second;
  }
  if (action) action();
}

bool FakeService::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void FakeService::script(const std::string& endpoint, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier script for the endpoint, so answers restart from the new list's first
  // reply.
  scripts_[endpoint] = std::deque<Reply>(replies.begin(), replies.end());
}

std::string FakeService::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<Request> FakeService::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so a test can inspect it while requests are still arriving.
  return requests_;
}

Reply FakeService::next_reply(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = scripts_.find(endpoint);
  // An unscripted endpoint, or one scripted with an empty list, gets 404 with an empty body.
  if (it == scripts_.end() || it->second.empty()) return Reply{404, "", {}, {}};
  Reply reply = it->second.front();
  // The last reply is never popped, so it repeats: the script {A, B} answers A, B, B, B, and so
  // on.
  if (it->second.size() > 1) it->second.pop_front();
  return reply;
}

// A delay ends early when the service stops, so that no test waits for it.
void FakeService::wait(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate makes the call return at once if stopping was already set, and a zero delay
  // returns immediately.
  stopping_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace orvane::testing
