// The Windows side of input selection: strict code-page conversions, the
// path rules of drives, backslashes and stream designations, and "/" in
// folder-mode upload names. Runs under Wine, whose ANSI code page is 1252.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "inputs/classify.h"
#include "inputs/folder_scan.h"
#include "inputs/input_set.h"
#include "inputs/media_types.h"

namespace orvane {
namespace {
namespace fs = std::filesystem;

// A fresh directory below the temporary directory, removed at the end.
class WinTempDir {
 public:
  WinTempDir() {
    std::random_device random;
    // A random number in the name keeps concurrent tests apart; building it as a wide string keeps
    // the path in native UTF-16 form.
    path_ = fs::temp_directory_path() / (L"orvane-test-" + std::to_wstring(random()));
    fs::create_directories(path_);
  }
  ~WinTempDir() {
    // Errors are ignored so that the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path write(const std::wstring& relative) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Passes only if call throws std::system_error carrying ERROR_NO_UNICODE_TRANSLATION together with
// the system's message for it; any other exception type propagates and fails the test.
void expect_no_mapping(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no text-conversion error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(std::string(e.what()), std::system_category().message(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(WindowsText, ConvertsStrictlyInTheAnsiCodePage) {
  // The expected bytes below are 1252 encodings, e.g. 0xE9 for U+00E9, so on any other code page
  // the test stops here.
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(to_native_path("caf\xe9.png").native(), L"caf\u00e9.png");
  EXPECT_EQ(to_narrow_text(fs::path(L"caf\u00e9.png")), "caf\xe9.png");
  EXPECT_EQ(to_narrow_text(NativePath(L"\u20ac")), "\x80");  // the euro sign is in 1252
  // An empty string converts to an empty path without raising an error.
  EXPECT_EQ(to_native_path("").native(), L"");
  // No default character and no best fit: U+0100 would become "A".
  expect_no_mapping([] { to_narrow_text(NativePath(L"\u65e5\u672c.png")); });
  expect_no_mapping([] { to_narrow_text(NativePath(L"\u0100.png")); });
  // Library paths are UTF-8, whatever the code page.
  EXPECT_EQ(to_library_path(L"C:\\d\\\u65e5.png"), "C:\\d\\\xe6\x97\xa5.png");
}

TEST(WindowsText, MediaRecognitionFollowsWindowsPathRules) {
  struct Case {
    std::wstring path;
    bool image;
    bool video;
  };
  // Only the last component counts, with any ":stream" suffix cut off, and extensions match
  // case-insensitively. So a.png:Zone.Identifier is an image, C:\clips.png\readme is not, and the
  // drive colon in C:x.webp is not read as a stream separator.
  const Case cases[] = {
      {L"scene:01.png", false, false},  // "01.png" names a stream of "scene"
      {L"a.png:Zone.Identifier", true, false},
      {L"C:\\clips\\A.MP4", false, true},
      {L"C:\\clips.png\\readme", false, false},
      {L"clips/x.PNG", true, false},
      {L"\\\\server\\share\\x.jpeg", true, false},
      {L"C:x.webp", true, false},
      {L"\u65e5\u672c.png", true, false},  // the stem is never converted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_image_path(c.path), c.image) << fs::path(c.path).string();
    EXPECT_EQ(is_video_path(c.path), c.video) << fs::path(c.path).string();
  }
  // An extension with no 1252 form raises the conversion error instead of giving false.
  expect_no_mapping([] { is_image_path(fs::path(L"x.\u65e5")); });
}

TEST(WindowsText, FolderScanNamesWithSlashesAndConvertsStrictly) {
  WinTempDir dir;
  // The files are written out of order, so the expected list below shows that the scan sorts them.
  dir.write(L"b.jpg");
  dir.write(L"a.png");
  dir.write(L"sub\\deeper\\x.png");
  dir.write(L"sub\\caf\u00e9.png");
  dir.write(L"\u65e5\u672c.txt");  // not an image: never converted
  std::vector<UploadFile> files;
  collect_folder_images(dir.path(), files);
  std::vector<std::string> names;
  for (const UploadFile& f : files) {
    names.push_back(f.upload_name);
    EXPECT_TRUE(fs::exists(fs::path(f.path)));
  }
  // Upload names are relative, use "/" where the path has a backslash, and are 1252 bytes; the
  // .txt file is left out.
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.png", "b.jpg", "sub/caf\xe9.png", "sub/deeper/x.png"}));

  // An image name with no 1252 form makes the whole scan fail instead of skipping that file.
  dir.write(L"sub\\\u65e5\u672c.png");
  files.clear();
  expect_no_mapping([&] { collect_folder_images(dir.path(), files); });
}

TEST(WindowsText, ClassificationMessagesWithWindowsPaths) {
  WinTempDir dir;
  // d is the directory as 1252 text, the form that command-line paths take here.
  const std::string d = to_narrow_text(dir.path());
  dir.write(L"notes.txt");
  dir.write(L"a.png");
  struct Case {
    std::string mode;
    std::vector<std::string> paths;
    std::string message;
  };
  // Each case must throw exactly this message, and a case that returns fails with the message it
  // should have given. A missing file is reported by its path as given, while a non-image is
  // reported by its file name alone.
  const Case cases[] = {
      {"video", {"C:\\no\\such\\clip.mp4"}, "video: not a regular file"},
      {"video", {d + "\\a.png"}, "video: need a video extension (e.g. .mp4)"},
      {"sequence", {d + "\\notes.txt", d + "\\a.png"}, "sequence: not an image file: notes.txt"},
      {"sequence",
       {d + "/a.png", d + "\\gone.png"},
       "sequence: not a regular file: " + d + "\\gone.png"},
      {"folder", {d + "\\a.png"}, "folder: not a directory"},
      {"folder", {d}, "folder: need at least two images under directory (recursive)"},
  };
  for (const Case& c : cases) {
    try {
      classify_inputs(c.mode, c.paths);
      ADD_FAILURE() << c.message;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // One file named once with "/" and once with "\" is accepted as two entries whose paths compare
  // equal, the first uploaded as a.png.
  const InputSet set = classify_inputs("sequence", {d + "/a.png", d + "\\a.png"});
  EXPECT_EQ(set.files[0].upload_name, "a.png");
  EXPECT_EQ(fs::path(set.files[0].path), fs::path(set.files[1].path));
}

}  // namespace
}  // namespace orvane
