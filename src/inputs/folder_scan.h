// The recursive search of a folder for images.
#pragma once

#include <filesystem>
#include <vector>

#include "inputs/input_set.h"

namespace orvane {

// Appends every image beneath `folder` (resolved first) to `files`, named by
// its path relative to the resolved folder with "/" between elements, and
// sorts the list by that name in byte order. Links to directories are not
// entered; a link to a file is judged by its target and named by the
// target's path relative to the folder. Throws std::runtime_error
// "folder: not a directory" when the folder is missing or not a directory,
// and std::filesystem::filesystem_error for any failure of the walk,
// including a subdirectory that cannot be opened.
void collect_folder_images(const std::filesystem::path& folder, std::vector<UploadFile>& files);

}  // namespace orvane
