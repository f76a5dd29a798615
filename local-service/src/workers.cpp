/*
 * Runs analysis jobs from a JobStore on a pool of threads. Each worker takes queued job ids until
 * the store yields none, and runs each job file by file: it marks the job running, records a
 * stage, analyzes the file with the worker's own MagicCookie, stores the facts and checks the
 * detected type against the job's input kind. The first unreadable or mismatched file ends the job
 * as failed; otherwise it ends done.
 */
#include "workers.h"

#include <exception>
#include <iostream>

#include "analysis.h"

namespace orvane::local {
using nlohmann::json;

namespace {

// Sets status and stage both to the final status and stamps the finish time; an empty error adds
// no error field.
void finish(JobStore& store, const std::string& id, const std::string& status,
            const std::string& error) {
  store.update(
      id,
      [&](json& r) {
        r["status"] = status;
        r["stage"] = status;
        r["finished"] = utc_now();
        if (!error.empty()) r["error"] = error;
      },
      true);
}

}  // namespace

void run_job(JobStore& store, const std::string& id, const MagicCookie& magic,
             std::chrono::duration<double> stage_delay) {
  // A copy taken once: the kind, the file count and the file names all come from this snapshot,
  // not from later updates.
  const json start = *store.record(id);
  const std::string kind = start.at("input_kind").get<std::string>();
  const size_t count = start.at("files").size();
  store.update(
      id,
      [](json& r) {
        r["status"] = "running";
        r["stage"] = "start";
        r["started"] = utc_now();
        // Clears the fields of an earlier attempt, so a job run again after a restart shows no
        // stale error or finish time.
        r.erase("error");
        r.erase("finished");
      },
      true);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = start["files"][i].value("name", "");
    // Stages change often and say only how far a job got: they stay in
    // memory, and a restart runs the job again from its first file.
    store.update(
        id,
        [&](json& r) {
          r["stage"] =
              "analyze " + std::to_string(i + 1) + "/" + std::to_string(count) + " " + name;
        },
        false);
    // When the store stops during the delay, the job is left as it stands.
    if (store.linger(stage_delay)) return;
    FileFacts facts;
    try {
      facts = analyze_file(store.file_path(id, i), magic);
    } catch (const std::exception& e) {
      finish(store, id, "failed", "file " + name + ": cannot be read: " + e.what());
      return;
    }
    store.update(
        id,
        [&](json& r) {
          json& f = r["files"][i];
          f["bytes"] = facts.bytes;
          f["crc32"] = facts.crc32;
          f["mime"] = facts.mime;
        },
        false);
    if (!kind_accepts(kind, facts.mime)) {
      const char* wanted = kind == "video" ? "a video" : "an image";
      finish(store, id, "failed",
             "file " + name + ": content is " + facts.mime + ", not " + wanted);
      return;
    }
  }
  finish(store, id, "done", "");
}

WorkerPool::WorkerPool(JobStore& store, unsigned count, std::chrono::duration<double> stage_delay)
    : store_(store) {
  // Every cookie is made before any thread starts, so a detector that fails to start throws while
  // no joinable thread exists.
  for (unsigned i = 0; i < count; ++i) cookies_.push_back(std::make_unique<MagicCookie>());
  for (unsigned i = 0; i < count; ++i) {
    threads_.emplace_back([this, stage_delay, &magic = *cookies_[i]] {
      while (const auto id = store_.take_queued()) {
        try {
          run_job(store_, *id, magic, stage_delay);
        } catch (const std::exception& e) {
          // A record that cannot be written (a full disk, say): the job
          // stays as it was on disk and runs again after a restart.
          std::cerr << "orvane-web-local: job " << *id << ": " << e.what() << '\n';
        }
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  // Each worker leaves only when take_queued yields no id, so the store is stopped before the
  // joins.
  store_.stop();
  for (std::thread& t : threads_) t.join();
}

}  // namespace orvane::local
