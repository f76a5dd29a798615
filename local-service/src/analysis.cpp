/*
 * Detects the content type of uploaded files and reads each file once to get its size, CRC-32 and
 * type. MagicCookie owns a libmagic handle that is opened in its constructor and closed in its
 * destructor. analyze_file reads the file in 1 MiB blocks, keeps the first 64 KiB and passes that
 * head to mime_of. kind_accepts then compares the type's prefix with the job's input kind.
 */
#include "analysis.h"

#include <fcntl.h>
#include <magic.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orvane::local {

// MAGIC_MIME_TYPE makes libmagic answer with the bare type, such as "image/png".
// MAGIC_NO_CHECK_COMPRESS stops it from looking inside compressed data.
MagicCookie::MagicCookie() : cookie_(magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS)) {
  if (cookie_ == nullptr) throw std::runtime_error("magic_open failed");
  // A null path loads the default database. The handle is closed here because a constructor that
  // throws never runs its destructor.
  if (magic_load(cookie_, nullptr) != 0) {
    const std::string why = magic_error(cookie_) ? magic_error(cookie_) : "unknown error";
    magic_close(cookie_);
    throw std::runtime_error("magic_load failed: " + why);
  }
}

MagicCookie::~MagicCookie() {
  magic_close(cookie_);
}

std::string MagicCookie::mime_of(const void* data, size_t size) const {
  // magic_buffer returns null on error. The fallback type starts with neither "image/" nor
  // "video/", so kind_accepts rejects it for every kind.
  const char* type = magic_buffer(cookie_, data, size);
  return type != nullptr ? type : "application/octet-stream";
}

namespace {

// Enough of the head of a file for the detector's rules on images and
// video containers.
constexpr size_t kSniffBytes = 64 * 1024;
constexpr size_t kBlock = 1 << 20;

// Closes the descriptor on every way out of analyze_file, including the throws.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileFacts analyze_file(const std::filesystem::path& path, const MagicCookie& magic) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  std::vector<unsigned char> block(kBlock);
  std::vector<unsigned char> head;
  uLong crc = crc32(0L, Z_NULL, 0);
  FileFacts facts;
  for (;;) {
    const ssize_t n = ::read(file.fd, block.data(), block.size());
    if (n < 0) {
      // A read interrupted by a signal is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), path.string());
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    // Copies only what the head still lacks, so it never grows past kSniffBytes. For example, a
    // first block of 1 MiB adds 65536 bytes and later blocks add none.
    if (head.size() < kSniffBytes) {
      head.insert(head.end(), block.data(),
                  block.data() + std::min(got, kSniffBytes - head.size()));
    }
    // The cast cannot truncate, because got is at most kBlock (1 MiB).
    crc = crc32(crc, block.data(), static_cast<uInt>(got));
    facts.bytes += got;
  }
  char hex[9];
  // Zero-padded to eight digits, so a CRC of 0x1a2b becomes "00001a2b".
  std::snprintf(hex, sizeof hex, "%08lx", crc);
  facts.crc32 = hex;
  facts.mime = magic.mime_of(head.data(), head.size());
  return facts;
}

bool kind_accepts(const std::string& input_kind, const std::string& mime) {
  // Every kind other than "video" wants an image. For example, "dir_files" with "image/png" is
  // accepted, and "video" with "image/png" is not.
  const std::string wanted = input_kind == "video" ? "video/" : "image/";
  return mime.compare(0, wanted.size(), wanted) == 0;
}

}  // namespace orvane::local
