// One run of the client, from the command line to the exit code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

// One complete run. Informational text goes to `out`, every error message to
// `err`. Raises nothing: every failure becomes a message and an exit code
// (see cli/exit_codes.h). When `err` is a terminal and the run is not quiet,
// an upload meter is drawn on it while the files go out, and erased after.
int run_client(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool err_is_terminal = false);

// GET /api/health. A status outside 200..299 throws RunFailure (code 2) with
// the status line and the body. Otherwise, unless quiet, writes the answer
// re-rendered as JSON, or raw when it is not JSON.
void check_health(std::ostream& out, const std::string& base_url, int32_t request_timeout,
                  bool quiet);

// The one JSON rendering: indent 2 with spaces, members sorted by key,
// non-ASCII kept as UTF-8, no line break at the end. Invalid UTF-8 raises the
// JSON library's type error.
std::string render_json(const nlohmann::json& value);

}  // namespace orvane
