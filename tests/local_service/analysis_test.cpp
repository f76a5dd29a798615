/*
 * Tests analyze_file, which reads a file and reports its byte count, an eight-digit lowercase hex
 * CRC-32 and a MIME type taken from the content rather than the extension. It also tests
 * kind_accepts, which tells whether a MIME type fits an input kind. Inputs are temporary files
 * written through TempDir and sample files under ORVANE_SAMPLES_DIR.
 */
#include "analysis.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "support/temp_dir.h"

namespace orvane::local {
namespace {

TEST(Analysis, SizeCrcAndTypeFromTheBytes) {
  testing::TempDir dir;
  const MagicCookie magic;
  struct Case {
    std::filesystem::path path;
    std::uint64_t bytes;
    std::string crc32;
    std::string mime;
  };
  // "123456789" is the usual CRC-32 check input.
  const Case cases[] = {
      {dir.write("check.png", "123456789"), 9, "cbf43926", "text/plain"},
      {dir.write("empty.png", ""), 0, "00000000", "application/x-empty"},
      {std::filesystem::path(ORVANE_SAMPLES_DIR) / "frame001.png", 532, "", "image/png"},
      {std::filesystem::path(ORVANE_SAMPLES_DIR) / "shots/overview.jpg", 2760, "", "image/jpeg"},
      {std::filesystem::path(ORVANE_SAMPLES_DIR) / "clip.mp4", 3652, "", "video/mp4"},
  };
  // check.png holds plain text, so its type comes out as text/plain despite the .png name. The
  // empty file gets application/x-empty and an all-zero checksum.
  for (const Case& c : cases) {
    const FileFacts facts = analyze_file(c.path, magic);
    EXPECT_EQ(facts.bytes, c.bytes) << c.path;
    // Sample files list an empty checksum, so for them only the eight-character width below is
    // checked.
    if (!c.crc32.empty()) {
      EXPECT_EQ(facts.crc32, c.crc32) << c.path;
    }
    EXPECT_EQ(facts.crc32.size(), 8u);
    EXPECT_EQ(facts.mime, c.mime) << c.path;
  }
}

TEST(Analysis, CrcSpansBlocks) {
  testing::TempDir dir;
  // 3 MiB and one byte crosses several read blocks; the checksum must be that
  // of the bytes in one piece.
  std::string big(3 * 1024 * 1024 + 1, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  // The expected value is zlib's crc32 over the whole buffer in one call, starting from the
  // initial value that crc32(0, Z_NULL, 0) returns.
  const uLong expected = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(big.data()),
                               static_cast<uInt>(big.size()));
  char hex[9];
  // Printed as eight zero-padded lowercase hex digits, the form analyze_file returns; hex has room
  // for eight digits and the terminator.
  std::snprintf(hex, sizeof hex, "%08lx", expected);
  const MagicCookie magic;
  const FileFacts facts = analyze_file(dir.write("big.bin", big), magic);
  EXPECT_EQ(facts.bytes, big.size());
  EXPECT_EQ(facts.crc32, hex);
}

TEST(Analysis, MissingFileIsAnError) {
  const MagicCookie magic;
  EXPECT_THROW(analyze_file("/nonexistent/file.png", magic), std::system_error);
}

TEST(Analysis, KindAcceptsOnlyWhatItPromises) {
  EXPECT_TRUE(kind_accepts("video", "video/mp4"));
  EXPECT_FALSE(kind_accepts("video", "image/png"));
  // Both directory kinds take images but refuse video, text and empty files, while video takes
  // video/mp4 and refuses image/png.
  EXPECT_TRUE(kind_accepts("dir_files", "image/png"));
  EXPECT_TRUE(kind_accepts("dir_folder", "image/jpeg"));
  EXPECT_FALSE(kind_accepts("dir_folder", "video/mp4"));
  EXPECT_FALSE(kind_accepts("dir_files", "text/plain"));
  EXPECT_FALSE(kind_accepts("dir_files", "application/x-empty"));
}

}  // namespace
}  // namespace orvane::local
