/*
 * Sets up the three endpoints a full client run talks to, builds job-record replies for job "j1",
 * and writes two small image files for sequence mode.
 */
#include "support/job_script.h"

#include <nlohmann/json.hpp>

namespace orvane::testing {

void script_job(FakeService& service, std::vector<Reply> polls) {
  service.script("GET /api/health", {{200, R"({"status":"ok"})"}});
  service.script("POST /api/jobs", {{200, R"({"job_id":"j1","status":"queued"})"}});
  service.script("GET /api/jobs/j1", std::move(polls));
}

Reply record(const std::string& status, const std::string& stage) {
  // nlohmann::json orders keys, so record("done") gives
  // {"job_id":"j1","stage":"","status":"done"}.
  return {200, nlohmann::json{{"job_id", "j1"}, {"status", status}, {"stage", stage}}.dump()};
}

std::vector<std::string> two_images(const TempDir& dir) {
  return {dir.write("a.png", "PNG-A").string(), dir.write("b.png", "PNG-B").string()};
}

}  // namespace orvane::testing
