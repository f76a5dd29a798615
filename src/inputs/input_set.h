// What a run uploads: the input kind and the ordered files, and the one seam
// where narrow text (arguments, upload names, messages) meets native paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// A native path's text: narrow bytes on POSIX, wide characters where the
// platform's paths are wide. Kept as text rather than std::filesystem::path,
// which splits every path into its elements on construction: a folder of a
// hundred thousand images would spend most of its scan doing that.
using NativePath = std::filesystem::path::string_type;

struct UploadFile {
  NativePath path;          // the file whose bytes are uploaded
  std::string upload_name;  // the file name sent with it, narrow text
};

struct InputSet {
  std::string input_kind;  // "video", "dir_files" or "dir_folder"
  std::vector<UploadFile> files;
};

// Strict conversions between narrow text and native paths. Where native paths
// are narrow bytes, as on POSIX, both are the identity and cannot fail. On
// Windows they use the active ANSI code page, with no best fit and no default
// character: a byte sequence or character without an exact counterpart throws
// std::system_error(ERROR_NO_UNICODE_TRANSLATION), whose message is the
// system's own text. No other code converts.
std::filesystem::path to_native_path(const std::string& text);
std::string to_narrow_text(const std::filesystem::path& path);
// The same for a native path's text alone, which spares building a path
// (and splitting it into elements) where only the text is wanted.
std::string to_narrow_text(const NativePath& native);

// The path as the HTTP library opens files: the native text on POSIX; on
// Windows UTF-8, which a libcurl built for Unicode turns back into the wide
// path, so that every file the file system can name can be read.
std::string to_library_path(const NativePath& native);

}  // namespace orvane
