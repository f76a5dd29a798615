#include "inputs/media_types.h"

#include <array>
#include <set>

namespace orvane {
namespace {

using ExtensionTable = std::set<std::string, std::less<>>;

const ExtensionTable& image_extensions() {
  static const ExtensionTable table{".png", ".jpg", ".jpeg", ".bmp", ".webp", ".tif", ".tiff"};
  return table;
}

const ExtensionTable& video_extensions() {
  static const ExtensionTable table{".mp4", ".webm", ".mov", ".mkv", ".avi", ".m4v"};
  return table;
}

char fold_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool extension_in(const ExtensionTable& table, std::string_view last_element) {
  const std::string_view ext = extension_of(last_element);
  // Every member has at most five bytes; a longer extension cannot match.
  std::array<char, 8> folded{};
  if (ext.empty() || ext.size() > folded.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) folded[i] = fold_ascii(ext[i]);
  return table.find(std::string_view(folded.data(), ext.size())) != table.end();
}

// On POSIX a colon is an ordinary character and native text is narrow, so the
// last element is the part after the final "/" and needs no conversion.
std::string_view last_element_of(const std::filesystem::path& path) {
  const std::string& s = path.native();
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string_view(s) : std::string_view(s).substr(slash + 1);
}

}  // namespace

std::string_view extension_of(std::string_view name) {
  if (name.size() <= 1) return {};
  if (name.back() == '.') return name == ".." ? std::string_view() : name.substr(name.size() - 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

bool is_image_name(std::string_view last_element) {
  return extension_in(image_extensions(), last_element);
}

bool is_video_name(std::string_view last_element) {
  return extension_in(video_extensions(), last_element);
}

bool is_image_path(const std::filesystem::path& path) {
  return is_image_name(last_element_of(path));
}

bool is_video_path(const std::filesystem::path& path) {
  return is_video_name(last_element_of(path));
}

bool is_zip_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  const char expected[] = ".zip";
  for (size_t i = 0; i < 4; ++i) {
    if (fold_ascii(tail[i]) != expected[i]) return false;
  }
  return true;
}

}  // namespace orvane
