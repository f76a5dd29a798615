// Scripts for the fake service that a whole run needs, and the files it uploads.
#pragma once

#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace orvane::testing {

// Health answers 200 {"status":"ok"}; the upload creates job "j1"; its polls
// answer `polls` in order (the last repeats).
void script_job(FakeService& service, std::vector<Reply> polls);

// A job record answer with the given status and stage.
Reply record(const std::string& status, const std::string& stage = "");

// Two small image files in `dir`, as command-line arguments for sequence mode.
std::vector<std::string> two_images(const TempDir& dir);

}  // namespace orvane::testing
