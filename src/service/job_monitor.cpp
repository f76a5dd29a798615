/*
 * Reads the service's JSON answers and polls a job to its end. wait_for_job builds the job URL
 * once and then loops: it checks the monotonic deadline, GETs, rejects any status outside 2xx,
 * parses the body through read_job_state, prints the progress line when it differs from the
 * previous one, and either returns the record on "done" or "failed" or sleeps for poll_pause.
 * Failures arrive as RunFailure with an exit code, or as exceptions passed up from the exchange
 * and the JSON library.
 */
#include "service/job_monitor.h"

#include <chrono>
#include <thread>

#include "cli/exit_codes.h"
#include "service/http_exchange.h"

namespace orvane {
namespace {

using nlohmann::json;

// Strict: no callback, errors raised, comments rejected.
json parse_strict(const std::string& text) {
  return json::parse(text, nullptr, true, false);
}

// Nanoseconds as a double, so a fractional job_timeout adds directly to it: 0.5 s adds 5e8.
double monotonic_ns() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

// Sleeps at least `seconds` as measured on the monotonic clock.
void pause_for(double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
  // sleep_for may wake early, so the clock is read again and the remainder slept until end has
  // passed.
  for (auto now = std::chrono::steady_clock::now(); now < end;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(end - now);
  }
}

}  // namespace

std::string read_job_id(const std::string& body) {
  json answer;
  try {
    answer = parse_strict(body);
  } catch (const json::exception&) {
    throw RunFailure(kExitServiceError, "Invalid JSON in create-job response");
  }
  // Valid JSON that is not an object, such as an array, or that lacks "job_id", is reported
  // together with the whole body.
  if (!answer.is_object() || !answer.contains("job_id")) {
    throw RunFailure(kExitServiceError, "Invalid response: " + body);
  }
  // get<std::string> throws the library's type error for an id that is not a string, such as a
  // number.
  return answer["job_id"].get<std::string>();
}

void announce_job(std::ostream& out, const std::string& job_id, const std::string& input_kind,
                  bool quiet) {
  if (quiet) return;
  out << "job_id=" << job_id << " input_kind=" << input_kind << '\n' << std::flush;
}

JobState read_job_state(const std::string& body) {
  JobState state;
  try {
    state.record = parse_strict(body);
  } catch (const json::exception&) {
    throw RunFailure(kExitServiceError, "Invalid job JSON");
  }
  if (!state.record.is_object()) throw RunFailure(kExitServiceError, "Invalid job JSON");
  // value() supplies "" only for a missing key; a key that is present with a non-string value
  // throws.
  state.status = state.record.value("status", std::string());
  state.stage = state.record.value("stage", std::string());
  return state;
}

std::string progress_line(const JobState& state) {
  return "[" + state.status + "] " + state.stage;
}

bool is_final_status(const std::string& status) {
  return status == "done" || status == "failed";
}

double poll_pause(double poll_interval) {
  return poll_interval > kPollFloor ? poll_interval : kPollFloor;
}

json wait_for_job(std::ostream& out, const std::string& job_id, const PollSettings& settings) {
  // The deadline is fixed before the first poll, so time spent inside requests counts against
  // job_timeout. It is checked only before each poll, so a request already under way can run its
  // full request_timeout past it.
  const double deadline = monotonic_ns() + settings.job_timeout * 1e9;
  const std::string url = join_url(settings.base_url, "/api/jobs/" + job_id);
  std::string last_line;
  for (;;) {
    if (monotonic_ns() > deadline) throw RunFailure(kExitTimedOut, "Timeout waiting for job");
    const HttpResponse answer = fetch_url(url, settings.request_timeout);
    if (answer.status < 200 || answer.status > 299) {
      throw RunFailure(kExitServiceError,
                       "GET job HTTP " + std::to_string(answer.status) + "\n" + answer.body);
    }
    JobState state = read_job_state(answer.body);
    std::string line = progress_line(state);
    // last_line changes only when a line is printed, so a repeated state such as "[running]
    // encode" appears once.
    if (line != last_line && !settings.quiet) {
      out << line << '\n' << std::flush;
      last_line = std::move(line);
    }
    // The state is discarded afterwards, so its record is moved out rather than copied.
    if (is_final_status(state.status)) return std::move(state.record);
    // With --poll 0 the pause is still 0.05 s, so the loop never polls back-to-back.
    pause_for(poll_pause(settings.poll_interval));
  }
}

}  // namespace orvane
