#include "inputs/input_set.h"

namespace orvane {

std::filesystem::path to_native_path(const std::string& text) {
  return std::filesystem::path(text);
}

std::string to_narrow_text(const std::filesystem::path& path) {
  return path.native();
}

std::string to_narrow_text(const NativePath& native) {
  return native;
}

}  // namespace orvane
