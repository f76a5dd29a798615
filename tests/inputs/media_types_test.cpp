/*
 * Checks the name-only media rules: is_image_path, is_video_path, is_zip_name and extension_of.
 * Only the last path component's extension decides, compared with ASCII case folding. Formats
 * outside the fixed lists, such as gif, heic, mpeg and wmv, are rejected.
 */
#include "inputs/media_types.h"

#include <gtest/gtest.h>

#include "inputs/input_set.h"

namespace orvane {
namespace {

// The expected answers of the three predicates for one file name.
struct Case {
  const char* name;
  bool image;
  bool video;
  bool zip;
};

TEST(MediaTypes, RecognisesByNameAlone) {
  const Case cases[] = {
      {"photo.JPG", true, false, false},
      {"photo.Jpeg", true, false, false},
      {"scan.TIFF", true, false, false},
      {"a.png", true, false, false},
      {"a.bmp", true, false, false},
      {"a.webp", true, false, false},
      {"a.tif", true, false, false},
      {"movie.MP4", false, true, false},
      {"clip.WebM", false, true, false},
      {"c.mov", false, true, false},
      {"c.mkv", false, true, false},
      {"c.avi", false, true, false},
      {"c.m4v", false, true, false},
      {"photo.gif", false, false, false},
      {"photo.heic", false, false, false},
      {"clip.mpeg", false, false, false},
      {"clip.m2ts", false, false, false},
      {"clip.wmv", false, false, false},
      {"x.png.zip", false, false, true},
      {"x.zip.png", true, false, false},
      {".png", false, false, false},
      {".zip", false, false, true},
      {"photo.png.", false, false, false},
      {"archive.ZIP", false, false, true},
      {"archive.Zip", false, false, true},
      {"zip", false, false, false},
      {"a.zipx", false, false, false},
#ifdef _WIN32
      {"scene:01.png", false, false, false},  // "01.png" names a stream of "scene"
#else
      {"scene:01.png", true, false, false},  // a colon is an ordinary character
#endif
      {"p.P\xc3\x91G", false, false, false},  // a non-ASCII capital is not folded
      {"", false, false, false},
      {"..", false, false, false},
      {"a..png", true, false, false},
      {"png", false, false, false},
  };
  for (const Case& c : cases) {
    // Each name is tested under a directory whose own name contains ".mp4", so a dotted directory
    // cannot lend its extension.
    EXPECT_EQ(is_image_path(to_native_path(std::string("dir/") + c.name)), c.image) << c.name;
    EXPECT_EQ(is_video_path(to_native_path(std::string("/x/y.mp4.d/") + c.name)), c.video)
        << c.name;
    EXPECT_EQ(is_zip_name(c.name), c.zip) << c.name;
  }
}

// The table matches std::filesystem::path::extension. The extension runs from the last dot, keeps
// its case, and is empty for ".", "..", and a name whose only dot is its first character; for
// example, "..." gives ".".
TEST(MediaTypes, ExtensionRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},    {"a", ""},      {".", ""},     {"..", ""},
      {"a.", "."}, {"...", "."},   {".png", ""},  {"x.tar.gz", ".gz"},
      {"x", ""},   {".a.b", ".b"}, {"noext", ""}, {"x.PNG", ".PNG"}};
  for (const auto& [name, ext] : cases) EXPECT_EQ(extension_of(name), ext) << name;
}

// A trailing separator makes the last component empty, so "photos.png/" is not an image. A
// backslash here is part of the file name, not a separator.
TEST(MediaTypes, DirectoryPartDoesNotCount) {
  EXPECT_FALSE(is_image_path("photos.png/readme"));
  EXPECT_FALSE(is_image_path("photos.png/"));
  EXPECT_TRUE(is_image_path("dir.d/back\\slash.png"));
}

}  // namespace
}  // namespace orvane
