/*
 * Checks the mode and path arguments against the local file system and builds the InputSet to
 * upload. Video takes one file, sequence two or more image files in argument order, and folder one
 * directory scanned recursively; each unusable input is thrown as a one-line std::runtime_error
 * message.
 */
#include "inputs/classify.h"

#include <stdexcept>

#include "inputs/folder_scan.h"
#include "inputs/media_types.h"

namespace orvane {
namespace fs = std::filesystem;
namespace {

constexpr const char* kZipMessage = "ZIP not supported; extract and use folder or sequence mode";

// Marked noreturn so the classifiers and classify_inputs need no return after a failing check.
[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

// Follows links. Not-found errors give file_type::not_found; any other
// failure of the query throws the file-system error naming the path.
bool is_regular(const fs::path& path) {
  return fs::status(path).type() == fs::file_type::regular;
}

InputSet classify_video(const std::vector<std::string>& paths) {
  if (paths.size() != 1) fail("video: exactly one video file path required");
  fs::path resolved = resolve_input_path(paths[0], "video");
  // A missing file resolves without error and is rejected here, since its status reports
  // not_found.
  if (!is_regular(resolved)) fail("video: not a regular file");
  std::string name = to_narrow_text(resolved.filename());
  // The ZIP check comes before the extension check, so an archive gets its own message rather than
  // the generic one.
  if (is_zip_name(name)) fail(kZipMessage);
  if (!is_video_path(resolved)) fail("video: need a video extension (e.g. .mp4)");
  InputSet set{"video", {}};
  set.files.push_back({std::move(resolved).native(), std::move(name)});
  return set;
}

InputSet classify_sequence(const std::vector<std::string>& paths) {
  if (paths.size() < 2) fail("sequence: at least two image paths required");
  // Upload order is the order of the arguments.
  InputSet set{"dir_files", {}};
  set.files.reserve(paths.size());
  for (const std::string& argument : paths) {
    fs::path resolved = resolve_input_path(argument, "sequence");
    if (!is_regular(resolved)) fail("sequence: not a regular file: " + argument);
    std::string name = to_narrow_text(resolved.filename());
    if (is_zip_name(name)) fail(kZipMessage);
    if (!is_image_path(resolved)) fail("sequence: not an image file: " + name);
    set.files.push_back({std::move(resolved).native(), std::move(name)});
  }
  return set;
}

InputSet classify_folder(const std::vector<std::string>& paths) {
  if (paths.size() != 1) fail("folder: exactly one directory path required");
  InputSet set{"dir_folder", {}};
  collect_folder_images(to_native_path(paths[0]), set.files);
  // For example a folder holding a single image, however deep, fails here.
  if (set.files.size() < 2) fail("folder: need at least two images under directory (recursive)");
  return set;
}

}  // namespace

fs::path resolve_input_path(const std::string& argument, const std::string& mode_label) {
  try {
    return fs::weakly_canonical(to_native_path(argument));
  } catch (const std::exception&) {
    // Any exception from the conversion or the resolving, including a code-page error on Windows,
    // becomes this one message.
    fail(mode_label + ": path not found or inaccessible: " + argument);
  }
}

InputSet classify_inputs(const std::string& mode, const std::vector<std::string>& paths) {
  if (mode == "video") return classify_video(paths);
  if (mode == "sequence") return classify_sequence(paths);
  if (mode == "folder") return classify_folder(paths);
  fail("mode must be video | sequence | folder");
}

}  // namespace orvane
