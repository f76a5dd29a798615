// Delivery of the final job record and the exit code it gives.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"

namespace orvane {

// Writes the rendered record and a newline to `out`, or the record alone to
// the file at `output_path` (created or truncated), followed, unless quiet, by
// "Wrote <path>" on `out`. Returns 0 when "status" is exactly "done", else 1.
// Throws RunFailure (code 3) "Cannot open output file", "Cannot write output
// file" or "Cannot write standard output" when the record is not delivered.
ExitCode write_result(std::ostream& out, const nlohmann::json& record,
                      const std::optional<std::string>& output_path, bool quiet);

}  // namespace orvane
