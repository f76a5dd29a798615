/*
 * Delivers the final job record as rendered JSON, either to standard output or to a file, and maps
 * its status to the exit code. Every delivery failure becomes a RunFailure with the usage-error
 * code.
 */
#include "service/result_output.h"

#include <fstream>

#include "cli/run_driver.h"

namespace orvane {

ExitCode write_result(std::ostream& out, const nlohmann::json& record,
                      const std::optional<std::string>& output_path, bool quiet) {
  const std::string text = render_json(record);
  if (!output_path) {
    out << text << '\n' << std::flush;
    // The flush comes first, so a failed write already shows in the stream's state.
    if (!out) throw RunFailure(kExitUsageError, "Cannot write standard output");
  } else {
    std::ofstream file(*output_path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) throw RunFailure(kExitUsageError, "Cannot open output file");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the confirmation, so that a record lost on close is
    // never reported as written.
    file.close();
    if (!file) throw RunFailure(kExitUsageError, "Cannot write output file");
    if (!quiet) out << "Wrote " << *output_path << '\n' << std::flush;
  }
  // "failed", a missing status and "Done" all give kExitJobFailed, because only the exact string
  // "done" succeeds.
  return record.value("status", std::string()) == "done" ? kExitDone : kExitJobFailed;
}

}  // namespace orvane
