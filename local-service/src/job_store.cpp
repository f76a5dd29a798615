/*
 * Implements the job store and its helpers for timestamps, identifiers, stored file names and
 * record rendering. Every record lives in a map guarded by one mutex, next to a queue of ids that
 * workers take from. Records reach disk through write_record, which writes a temporary file and
 * renames it over the old one. admit writes the record into the upload directory and renames that
 * whole directory into jobs/. take_queued, linger and stop share the condition variable wake_, so
 * stop releases every waiting worker.
 */
#include "job_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace orvane::local {
namespace fs = std::filesystem;
using nlohmann::json;

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Takes only the sub-second part; for example, 1700000000123 ms gives 123.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // gmtime_r writes into the local tm, so concurrent callers do not share a static buffer.
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(millis));
  return text;
}

std::string random_job_id() {
  static thread_local std::random_device device;  // the kernel's random source
  std::string id;
  // Four draws of 8 hex digits each give the 32 characters that is_job_id expects.
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    id += part;
  }
  return id;
}

std::string stored_file_name(size_t index) {
  char name[24];
  // Pads to six digits, so 7 becomes "000007". Larger indexes just get more digits, and 24 bytes
  // hold any size_t.
  std::snprintf(name, sizeof name, "%06zu", index);
  return name;
}

bool is_final_status(const std::string& status) {
  return status == "done" || status == "failed";
}

std::string dump_record(const json& record, int indent) {
  // An indent of -1 renders compactly. The replace handler turns invalid UTF-8 into U+FFFD instead
  // of throwing.
  return record.dump(indent, ' ', false, json::error_handler_t::replace);
}

namespace {

// Job identifiers are made by the service: 32 lowercase hex digits. A
// directory under jobs/ with any other name is not one of ours.
bool is_job_id(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Best effort: a path that cannot be opened is skipped, and the result of fsync is not checked.
void sync_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

JobStore::JobStore(fs::path data_dir) : data_dir_(std::move(data_dir)) {
  fs::create_directories(data_dir_ / "jobs");
  // Anything left in incoming/ never became a job, so it is removed.
  fs::remove_all(data_dir_ / "incoming");
  fs::create_directories(data_dir_ / "incoming");
  load();
}

void JobStore::load() {
  std::vector<std::pair<std::string, std::string>> unfinished;  // (created, id)
  for (const fs::directory_entry& entry : fs::directory_iterator(data_dir_ / "jobs")) {
    const std::string id = entry.path().filename().string();
    if (!is_job_id(id)) continue;
    std::error_code ignored;
    fs::remove(entry.path() / "record.json.tmp", ignored);  // a write cut short
    std::ifstream in(entry.path() / "record.json", std::ios::binary);
    // With exceptions off, bad JSON parses to a discarded value, which fails the is_object test
    // below.
    json record = json::parse(in, nullptr, false);
    if (!record.is_object() || !record.contains("status")) {
      std::cerr << "orvane-web-local: skipping job " << id << ": unreadable record\n";
      continue;
    }
    // Any status other than "done" or "failed", including a missing one, counts as interrupted.
    if (!is_final_status(record.value("status", ""))) {
      // Interrupted: it runs again from the start.
      record["status"] = "queued";
      record["stage"] = "";
      unfinished.emplace_back(record.value("created", ""), id);
    }
    records_.emplace(id, std::move(record));
  }
  // The fixed-width timestamps sort in time order, and ties are broken by id. load runs from the
  // constructor, before any other thread can use the store, so it takes no lock.
  std::sort(unfinished.begin(), unfinished.end());
  for (auto& [created, id] : unfinished) queue_.push_back(id);
}

fs::path JobStore::begin_upload(const std::string& id) {
  const fs::path dir = data_dir_ / "incoming" / id;
  fs::create_directories(dir / "files");
  return dir / "files";
}

void JobStore::abandon_upload(const std::string& id) noexcept {
  std::error_code ignored;
  fs::remove_all(data_dir_ / "incoming" / id, ignored);
}

void JobStore::write_record(const fs::path& dir, const json& record) const {
  const fs::path temporary = dir / "record.json.tmp";
  try {
    {
      // The inner scope closes the stream before the file is synced and renamed.
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << dump_record(record, 2) << '\n';
      out.flush();
      if (!out) {
        // errno may be 0 after a stream failure, so EIO stands in for it.
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "cannot write " + temporary.string());
      }
    }
    sync_path(temporary);
    // The rename replaces record.json in one step, so readers see the old record or the new one,
    // never a partial one.
    fs::rename(temporary, dir / "record.json");
  } catch (...) {
    // The record on disk stays the last whole one.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

void JobStore::admit(const std::string& id, json record) {
  const fs::path incoming = data_dir_ / "incoming" / id;
  write_record(incoming, record);
  // The files and then the jobs/ directory are synced, so the moved job survives a crash.
  sync_path(incoming / "files");
  fs::rename(incoming, data_dir_ / "jobs" / id);
  sync_path(data_dir_ / "jobs");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Memory changes only after the rename succeeded; if a step above throws, the job is neither
    // recorded nor queued.
    records_.emplace(id, std::move(record));
    queue_.push_back(id);
  }
  wake_.notify_all();  // lingering workers share the condition
}

std::optional<json> JobStore::record(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

json JobStore::counts() const {
  // The four known statuses always appear, even at 0; any other status value adds its own key.
  json counts = {{"queued", 0}, {"running", 0}, {"done", 0}, {"failed", 0}};
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, record] : records_) {
    json& count = counts[record.value("status", "")];
    count = count.is_number() ? count.get<int>() + 1 : 1;
  }
  return counts;
}

fs::path JobStore::file_path(const std::string& id, size_t index) const {
  return data_dir_ / "jobs" / id / "files" / stored_file_name(index);
}

std::optional<std::string> JobStore::take_queued() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Stopping takes precedence: once stop is called, jobs still queued are not handed out.
  wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  if (stopping_) return std::nullopt;
  std::string id = std::move(queue_.front());
  queue_.pop_front();
  return id;
}

void JobStore::update(const std::string& id, const std::function<void(json&)>& change,
                      bool persist) {
  json copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // at throws std::out_of_range for an unknown id.
    json& record = records_.at(id);
    change(record);
    // Without persist, the change stays in memory only, and the return releases the lock.
    if (!persist) return;
    // The copy lets the disk write happen outside the lock.
    copy = record;
  }
  // Only the job's own worker writes its record, so writes of one job
  // cannot overtake each other.
  write_record(data_dir_ / "jobs" / id, copy);
}

bool JobStore::linger(std::chrono::duration<double> time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for returns the predicate's value, so a timeout without a stop gives false.
  return wake_.wait_for(lock, time, [this] { return stopping_; });
}

void JobStore::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

bool JobStore::stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

}  // namespace orvane::local
