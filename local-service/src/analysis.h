// What the service learns about one uploaded file, from its bytes alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

typedef struct magic_set* magic_t;

namespace orvane::local {

struct FileFacts {
  std::uint64_t bytes = 0;
  std::string crc32;  // 8 lowercase hex digits
  std::string mime;   // e.g. "image/png"
};

// A content-type detector. One per thread: the library's handle is not
// safe to share.
class MagicCookie {
 public:
  MagicCookie();
  ~MagicCookie();
  MagicCookie(const MagicCookie&) = delete;
  MagicCookie& operator=(const MagicCookie&) = delete;
  // The content type of a file's first bytes.
  std::string mime_of(const void* data, size_t size) const;

 private:
  magic_t cookie_;
};

// Reads the file once, in blocks: its size, CRC-32 and content type.
// Throws std::system_error when it cannot be read.
FileFacts analyze_file(const std::filesystem::path& path, const MagicCookie& magic);

// Whether content of this type is what an input kind promises: a video for
// "video", an image for the two others.
bool kind_accepts(const std::string& input_kind, const std::string& mime);

}  // namespace orvane::local
