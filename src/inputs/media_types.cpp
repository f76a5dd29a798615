#include "inputs/media_types.h"

#include <array>
#include <set>

#include "inputs/input_set.h"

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

template <class Char>
std::basic_string_view<Char> extension_in_name(std::basic_string_view<Char> name) {
  if (name.size() <= 1) return {};
  if (name.back() == Char('.')) {
    return name.size() == 2 && name[0] == Char('.') ? std::basic_string_view<Char>()
                                                    : name.substr(name.size() - 1);
  }
  const size_t dot = name.rfind(Char('.'));
  if (dot == std::basic_string_view<Char>::npos || dot == 0) return {};
  return name.substr(dot);
}

bool extension_matches(const ExtensionTable& table, std::string_view ext) {
  // Every member has at most five bytes; a longer extension cannot match.
  std::array<char, 8> folded{};
  if (ext.empty() || ext.size() > folded.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) folded[i] = fold_ascii(ext[i]);
  return table.find(std::string_view(folded.data(), ext.size())) != table.end();
}

#ifdef _WIN32
// The last element after the root and the last separator, cut at its first
// colon (what follows names a stream); only the extension is converted, so a
// stem the code page cannot hold is no error.
bool path_extension_in(const ExtensionTable& table, const std::filesystem::path& path) {
  std::wstring_view name = path.native();
  name.remove_prefix(path.root_name().native().size());
  const size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
  name = name.substr(0, name.find(L':'));
  const std::wstring_view ext = extension_in_name(name);
  if (ext.empty()) return false;
  return extension_matches(table, to_narrow_text(NativePath(ext)));
}
#else
// On POSIX a colon is an ordinary character and native text is narrow, so the
// last element is the part after the final "/" and needs no conversion.
bool path_extension_in(const ExtensionTable& table, const std::filesystem::path& path) {
  const std::string& s = path.native();
  const size_t slash = s.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(s) : std::string_view(s).substr(slash + 1);
  return extension_matches(table, extension_of(name));
}
#endif

}  // namespace

std::string_view extension_of(std::string_view name) {
  return extension_in_name(name);
}

bool is_image_name(std::string_view last_element) {
  return extension_matches(image_extensions(), extension_of(last_element));
}

bool is_video_name(std::string_view last_element) {
  return extension_matches(video_extensions(), extension_of(last_element));
}

bool is_image_path(const std::filesystem::path& path) {
  return path_extension_in(image_extensions(), path);
}

bool is_video_path(const std::filesystem::path& path) {
  return path_extension_in(video_extensions(), path);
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
