/*
 * Drives one client run: parses the command line, classifies the inputs, then, with the HTTP
 * library started, checks health, posts the job, waits for its final record and writes it out.
 * Each phase turns its failures into a message on the error stream and an exit code.
 */
#include "cli/run_driver.h"

#include <exception>

#include "cli/exit_codes.h"
#include "cli/options.h"
#include "inputs/classify.h"
#include "service/http_exchange.h"
#include "service/job_monitor.h"
#include "service/job_submission.h"
#include "service/result_output.h"

namespace orvane {
namespace {

bool is_success(int32_t status) {
  return status >= 200 && status <= 299;
}

// For example a 503 from the health check gives "GET /api/health HTTP 503", a newline, then the
// body as received.
std::string status_failure(const char* what, const HttpResponse& answer) {
  return std::string(what) + " HTTP " + std::to_string(answer.status) + "\n" + answer.body;
}

// Health check to output: the phases that run while the HTTP library is up.
int run_job(std::ostream& out, const RunSettings& settings, const InputSet& inputs,
            UploadProgress* progress) {
  if (!settings.skip_health) {
    check_health(out, settings.base_url, settings.request_timeout, settings.quiet);
  }
  // The upload has its own timeout, separate from the per-request one used by the health check and
  // by polling.
  const HttpResponse created = post_job(join_url(settings.base_url, "/api/jobs"), inputs.input_kind,
                                        inputs.files, settings.upload_timeout, progress);
  if (!is_success(created.status)) {
    throw RunFailure(kExitServiceError, status_failure("POST /api/jobs", created));
  }
  const std::string job_id = read_job_id(created.body);
  announce_job(out, job_id, inputs.input_kind, settings.quiet);
  const PollSettings poll{settings.base_url, settings.poll_interval, settings.job_timeout,
                          settings.request_timeout, settings.quiet};
  const nlohmann::json record = wait_for_job(out, job_id, poll);
  // write_result's return value is the run's exit code.
  return write_result(out, record, settings.output_path, settings.quiet);
}

}  // namespace

std::string render_json(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

void check_health(std::ostream& out, const std::string& base_url, int32_t request_timeout,
                  bool quiet) {
  const HttpResponse answer = fetch_url(join_url(base_url, "/api/health"), request_timeout);
  if (!is_success(answer.status)) {
    throw RunFailure(kExitServiceError, status_failure("GET /api/health", answer));
  }
  if (quiet) return;
  std::string shown;
  try {
    // Parsed without comments; a body that fails to parse or render is shown raw.
    shown = render_json(nlohmann::json::parse(answer.body, nullptr, true, false));
  } catch (const std::exception&) {
    shown = answer.body;
  }
  out << shown << '\n' << std::flush;
}

int run_client(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool err_is_terminal) {
  const auto report = [&err](const std::string& message, int code) {
    err << message << '\n' << std::flush;
    return code;
  };

  cxxopts::Options options = make_options();
  RunSettings settings;
  try {
    const cxxopts::ParseResult parsed = options.parse(argc, argv);
    // Help on request exits 0; a missing mode shows the same help and exits 3.
    if (parsed.count("help") != 0 || parsed.count("mode") == 0) {
      out << options.help() << '\n' << std::flush;
      return parsed.count("help") != 0 ? kExitDone : kExitUsageError;
    }
    settings = read_settings(parsed);
  } catch (const std::exception& e) {
    return report(e.what(), kExitUsageError);
  }

  InputSet inputs;
  try {
    inputs = classify_inputs(settings.mode, settings.paths);
  } catch (const std::exception& e) {
    return report(e.what(), kExitUsageError);
  }

  // The guard lives until return, covering every HTTP call in run_job.
  const CurlGlobalGuard curl;
  if (!curl.initialized) return report("curl_global_init failed", kExitServiceError);
  try {
    UploadProgress meter(err);
    // The meter is built in every case but handed over only when standard error is a terminal and
    // the run is not quiet.
    return run_job(out, settings, inputs, err_is_terminal && !settings.quiet ? &meter : nullptr);
  } catch (const RunFailure& e) {
    return report(e.message(), e.code());
  } catch (const std::exception& e) {
    return report(e.what(), kExitServiceError);
  }
}

}  // namespace orvane
