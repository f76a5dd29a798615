// Recognition of images, videos and ZIP archives by name alone.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvane {

// True when the extension of the path's last element, with ASCII capitals
// folded, is one of .png .jpg .jpeg .bmp .webp .tif .tiff.
bool is_image_path(const std::filesystem::path& path);

// True when that extension is one of .mp4 .webm .mov .mkv .avi .m4v.
bool is_video_path(const std::filesystem::path& path);

// True when the name ends in ".zip", ASCII case ignored. A plain suffix test:
// ".zip" itself counts although it has no extension.
bool is_zip_name(std::string_view name);

// The same tests on a last element already in hand (no separators in it).
bool is_image_name(std::string_view last_element);
bool is_video_name(std::string_view last_element);

// The extension of a last element: empty for a name of at most one character,
// "." for a name ending in a dot (but ".." has none), otherwise from the last
// dot on, provided that dot is not the first character.
std::string_view extension_of(std::string_view last_element);

}  // namespace orvane
