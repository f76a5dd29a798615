// Arbitrary bytes as a create-job answer and as a job record: reading the
// identifier, the state, the progress line and the final-status test, and
// rendering. Only the errors the run driver turns into messages may escape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/exit_codes.h"
#include "cli/run_driver.h"
#include "service/job_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  try {
    const std::string id = orvane::read_job_id(body);
    (void)id;
  } catch (const orvane::RunFailure&) {
  } catch (const nlohmann::json::exception&) {
  }
  try {
    const orvane::JobState state = orvane::read_job_state(body);
    const std::string line = orvane::progress_line(state);
    if (line.size() != state.status.size() + state.stage.size() + 3) __builtin_trap();
    if (orvane::is_final_status(state.status) !=
        (state.status == "done" || state.status == "failed")) {
      __builtin_trap();
    }
    try {
      const std::string shown = orvane::render_json(state.record);
      // What is shown reads back as the same record.
      if (nlohmann::json::parse(shown) != state.record) __builtin_trap();
    } catch (const nlohmann::json::type_error&) {
      // text that is not UTF-8 cannot be rendered
    }
  } catch (const orvane::RunFailure&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
