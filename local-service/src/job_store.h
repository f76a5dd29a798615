// The jobs of the local service: their records, kept in memory and on disk,
// and the queue that the workers take them from.
//
// On disk, under the data directory:
//   incoming/<id>/        an upload being received; never a job
//   jobs/<id>/record.json the job's record, always replaced whole by rename
//   jobs/<id>/files/NNNNNN the uploaded files, under names the service makes
// A job comes into being by renaming its finished upload directory, record
// included, into jobs/, so a job is either wholly there or not at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::local {

// UTC now in RFC 3339 with milliseconds, e.g. "2026-12-15T21:11:39.123Z".
std::string utc_now();

// 128 random bits as 32 lowercase hex digits.
std::string random_job_id();

// The name an uploaded file is stored under: its place in the upload.
std::string stored_file_name(size_t index);

// Whether a status is one a job ends in.
bool is_final_status(const std::string& status);

class JobStore {
 public:
  // Prepares the data directory: removes uploads left unfinished by an
  // earlier run, loads every job, and queues again the jobs that had not
  // ended, in the order they were created.
  explicit JobStore(std::filesystem::path data_dir);

  // The directory an upload is received into, created empty.
  std::filesystem::path begin_upload(const std::string& id);
  // Removes an upload that will not become a job.
  void abandon_upload(const std::string& id) noexcept;
  // Makes a received upload a queued job with the given record: the record
  // is written into the upload directory, which is then renamed into jobs/.
  void admit(const std::string& id, nlohmann::json record);

  std::optional<nlohmann::json> record(const std::string& id) const;
  // The number of jobs in each status.
  nlohmann::json counts() const;
  std::filesystem::path file_path(const std::string& id, size_t index) const;

  // Blocks until a job is queued or the store stops; nullopt when stopping.
  std::optional<std::string> take_queued();
  // Changes a job's record in memory; `persist` also writes it to disk.
  void update(const std::string& id, const std::function<void(nlohmann::json&)>& change,
              bool persist);
  // Waits for the given time, or less if the store stops. True if stopping.
  bool linger(std::chrono::duration<double> time);

  void stop();
  bool stopping() const;

 private:
  void write_record(const std::filesystem::path& dir, const nlohmann::json& record) const;
  void load();

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, nlohmann::json> records_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
};

// Renders a record for the wire and for disk. Upload names are whatever
// bytes a client sent; bytes that are not UTF-8 become U+FFFD, so the
// record is always valid JSON.
std::string dump_record(const nlohmann::json& record, int indent = -1);

}  // namespace orvane::local
