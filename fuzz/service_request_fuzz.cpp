// Arbitrary bytes as one HTTP request to the local job service: request
// line, headers, multipart bodies, paths. The service must answer without
// crashing, and a request it refuses must leave no upload behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <httplib.h>

#include "http_api.h"
#include "job_store.h"

namespace {

// The request bytes as the connection's incoming data; answers are dropped.
class MemoryStream : public httplib::Stream {
 public:
  MemoryStream(const char* data, std::size_t size) : data_(data), left_(size) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, std::size_t size) override {
    const std::size_t n = size < left_ ? size : left_;
    std::memcpy(ptr, data_, n);
    data_ += n;
    left_ -= n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, std::size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8765;
  }
  socket_t socket() const override { return 0; }

 private:
  const char* data_;
  std::size_t left_;
};

class Service : public httplib::Server {
 public:
  explicit Service(const std::filesystem::path& dir) : store_(dir) {
    orvane::local::install_routes(*this, store_, 1 << 20);
  }
  void handle(const char* data, std::size_t size) {
    MemoryStream stream(data, size);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
  }

 private:
  orvane::local::JobStore store_;
};

std::filesystem::path data_dir() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
    return std::filesystem::path(mkdtemp(pattern));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<Service> service;
  static unsigned runs = 0;
  // Jobs that the fuzzer manages to create pile up on disk: start afresh now
  // and then.
  if (!service || ++runs % 2000 == 0) {
    service.reset();
    std::filesystem::remove_all(data_dir());
    service = std::make_unique<Service>(data_dir());
  }
  service->handle(reinterpret_cast<const char*>(data), size);
  if (!std::filesystem::is_empty(data_dir() / "incoming")) __builtin_trap();
  return 0;
}
