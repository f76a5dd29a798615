// Turns the mode and the path arguments into the set of files to upload.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "inputs/input_set.h"

namespace orvane {

// Classifies the inputs for mode "video", "sequence" or "folder". Touches
// only the local file system. Throws std::runtime_error with a one-line
// message for unusable inputs (a bad mode is reported before any path is
// looked at), or std::filesystem::filesystem_error from the file system.
InputSet classify_inputs(const std::string& mode, const std::vector<std::string>& paths);

// The resolved (weakly canonical) form of an argument. Any failure becomes
// "<mode_label>: path not found or inaccessible: <argument>". A path that does
// not exist resolves without failure.
std::filesystem::path resolve_input_path(const std::string& argument,
                                         const std::string& mode_label);

}  // namespace orvane
