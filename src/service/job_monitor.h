// Reading the new job's identifier and polling the job to a final status.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

struct PollSettings {
  std::string base_url;
  double poll_interval = 0.5;   // seconds; pauses are never shorter than kPollFloor
  double job_timeout = 0;       // seconds from the end of the announcement
  int32_t request_timeout = 1;  // whole seconds per poll
  bool quiet = false;
};

inline constexpr double kPollFloor = 0.05;

// The "job_id" string of a create-job answer. Throws RunFailure (code 2)
// "Invalid JSON in create-job response" or "Invalid response: <body>", and
// lets the JSON library's type error through when "job_id" is not a string.
std::string read_job_id(const std::string& body);

// One poll's answer body, read: the record and its "status" and "stage"
// ("" when missing).
struct JobState {
  nlohmann::json record;
  std::string status;
  std::string stage;
};

// Reads a job record body. Throws RunFailure (code 2) "Invalid job JSON"
// when it is not JSON or not an object, and lets the JSON library's type
// error through when "status" or "stage" is not a string.
JobState read_job_state(const std::string& body);

// "[status] stage", the progress line of a job state.
std::string progress_line(const JobState& state);

// Whether a status ends the job: exactly "done" or "failed".
bool is_final_status(const std::string& status);

// Writes "job_id=<id> input_kind=<kind>" unless quiet.
void announce_job(std::ostream& out, const std::string& job_id, const std::string& input_kind,
                  bool quiet);

// The pause between polls for a requested interval: the interval, but never
// less than kPollFloor.
double poll_pause(double poll_interval);

// Polls "/api/jobs/<id>" until its "status" is exactly "done" or "failed" and
// returns that record. Writes "[status] stage" whenever it changes, unless
// quiet. Throws RunFailure with code 4 "Timeout waiting for job" when the
// deadline has passed before a poll, and code 2 for an answer outside
// 200..299 or a record that is not a JSON object; errors of the exchange and
// JSON type errors pass through.
nlohmann::json wait_for_job(std::ostream& out, const std::string& job_id,
                            const PollSettings& settings);

}  // namespace orvane
