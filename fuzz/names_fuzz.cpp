// Arbitrary strings through media recognition and URL joining. The input
// is split at its first NUL byte into a base URL (or name) and a path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "inputs/media_types.h"
#include "service/http_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view first = input.substr(0, nul);
  const std::string_view second = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const std::string name(first);
  const bool image = orvane::is_image_path(std::filesystem::path(name));
  const bool video = orvane::is_video_path(std::filesystem::path(name));
  if (image && video) __builtin_trap();  // the two tables share no extension
  (void)orvane::is_zip_name(name);
  (void)orvane::is_image_name(name);

  const std::string url = orvane::join_url(first, second);
  // The path is kept whole at the end, after exactly one joining slash
  // unless it brings its own.
  if (url.size() < second.size() ||
      url.compare(url.size() - second.size(), second.size(), second) != 0) {
    __builtin_trap();
  }
  const std::string_view joined = std::string_view(url).substr(0, url.size() - second.size());
  if (second.empty() || second.front() != '/') {
    if (joined.empty() || joined.back() != '/') __builtin_trap();
  }
  return 0;
}
