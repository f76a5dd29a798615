// The analysis threads of the local service.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "analysis.h"
#include "job_store.h"

namespace orvane::local {

// Runs one job to its end, unless the store stops first: then the job is
// left "running" on disk and runs again when the service restarts. Each
// file's stage lasts at least `stage_delay`.
void run_job(JobStore& store, const std::string& id, const MagicCookie& magic,
             std::chrono::duration<double> stage_delay);

class WorkerPool {
 public:
  // Throws when the content-type detector cannot start.
  WorkerPool(JobStore& store, unsigned count, std::chrono::duration<double> stage_delay);
  ~WorkerPool();  // stops the store and joins every worker
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  JobStore& store_;
  std::vector<std::unique_ptr<MagicCookie>> cookies_;
  std::vector<std::thread> threads_;
};

}  // namespace orvane::local
