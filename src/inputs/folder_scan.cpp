#include "inputs/folder_scan.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "inputs/media_types.h"

namespace orvane {
namespace fs = std::filesystem;

void collect_folder_images(const fs::path& folder, std::vector<UploadFile>& files) {
  const fs::path root = fs::weakly_canonical(folder);
  if (fs::status(root).type() != fs::file_type::directory) {
    throw std::runtime_error("folder: not a directory");
  }
  // The walk starts at the resolved root and enters only real directories,
  // so an entry that is not a link has the resolved path it was walked by:
  // its name is the walked path below the root, and only links need
  // resolving. This keeps the scan to the walk's own system calls.
  const NativePath& root_text = root.native();
  const bool root_ends_in_separator =
      !root_text.empty() && fs::path::value_type(root_text.back()) == fs::path::preferred_separator;
  const size_t prefix = root_text.size() + (root_ends_in_separator ? 0 : 1);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    if (entry.is_symlink()) {
      // Judged through the link; a missing target is not found and passed over.
      if (fs::status(entry.path()).type() != fs::file_type::regular) continue;
    } else if (!entry.is_regular_file()) {
      continue;
    }
    const NativePath& walked = entry.path().native();
#ifdef _WIN32
    if (!is_image_path(entry.path())) continue;
#else
    // The walked name is the last element: no need to split the path again.
    if (!is_image_name(std::string_view(walked).substr(walked.rfind('/') + 1))) continue;
#endif
    if (entry.is_symlink()) {
      const fs::path relative = fs::weakly_canonical(entry.path()).lexically_relative(root);
      files.push_back({walked, to_narrow_text(relative.generic_string<fs::path::value_type>())});
    } else {
      NativePath below = walked.substr(prefix);
#ifdef _WIN32
      std::replace(below.begin(), below.end(), L'\\', L'/');
#endif
      files.push_back({walked, to_narrow_text(below)});
    }
  }
  std::sort(files.begin(), files.end(),
            [](const UploadFile& a, const UploadFile& b) { return a.upload_name < b.upload_name; });
}

}  // namespace orvane
