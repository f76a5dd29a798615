/*
 * Checks classify_inputs, which turns a mode and argument paths into an InputSet of an input kind
 * plus resolved files with upload names, or throws with a user-facing message. The fixture builds
 * a small tree in a temporary directory and makes it the working directory, so relative arguments
 * resolve inside it; TearDown restores the old one. The tests cover the order in which checks
 * fire, resolution through "..", symbolic links and case, sequence order and duplicates, folder
 * scanning and permission errors.
 */
#include "inputs/classify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class Classify : public ::testing::Test {
 protected:
  // folder.mp4 is a directory with a video name, so a name alone cannot make a path acceptable.
  // clip.mp4 and CLIP.MP4 coexist as separate files.
  void SetUp() override {
    dir.write("clip.mp4");
    dir.write("CLIP.MP4");
    dir.write("clip.ZIP");
    dir.write("clip.txt");
    dir.write("a.png");
    dir.write("b.jpg");
    dir.write("notes.txt");
    dir.write("x/1.png");
    dir.write("y/1.png");
    dir.write("docs/notes.txt");
    fs::create_directory(dir.path() / "folder.mp4");
    // Relative arguments are relative to the working directory.
    old_cwd = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override { fs::current_path(old_cwd); }

  // Returns "(accepted)" when nothing is thrown, otherwise the exception text, so accepted and
  // rejected cases compare as plain strings in one table.
  std::string message(const std::string& mode, const std::vector<std::string>& paths) {
    try {
      classify_inputs(mode, paths);
      return "(accepted)";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  testing::TempDir dir;
  fs::path old_cwd;
};

// The mode is matched case-sensitively before anything else. The path count is checked next, then
// each path in turn for existence and then for type. For example, {"clip.txt", "missing.png"}
// fails on clip.txt's type before missing.png is reached. A missing path is echoed as given, while
// a wrong type reports only the file name.
TEST_F(Classify, MessagesInOrderOfChecking) {
  struct Case {
    std::string mode;
    std::vector<std::string> paths;
    std::string message;
  };
  const Case cases[] = {
      {"Video", {"clip.mp4"}, "mode must be video | sequence | folder"},
      {"VIDEO", {}, "mode must be video | sequence | folder"},
      {"", {"missing"}, "mode must be video | sequence | folder"},
      {"video", {}, "video: exactly one video file path required"},
      {"video", {"clip.mp4", "clip.mp4"}, "video: exactly one video file path required"},
      {"video", {"missing.mp4"}, "video: not a regular file"},
      {"video", {"folder.mp4"}, "video: not a regular file"},
      {"video", {"clip.ZIP"}, "ZIP not supported; extract and use folder or sequence mode"},
      {"video", {"clip.txt"}, "video: need a video extension (e.g. .mp4)"},
      {"sequence", {"a.png"}, "sequence: at least two image paths required"},
      {"sequence", {"a.png", "missing.png"}, "sequence: not a regular file: missing.png"},
      {"sequence", {"a.png", "./x/../nope.png"}, "sequence: not a regular file: ./x/../nope.png"},
      {"sequence", {"a.png", "notes.txt"}, "sequence: not an image file: notes.txt"},
      {"sequence", {"a.png", "x/../docs/notes.txt"}, "sequence: not an image file: notes.txt"},
      {"sequence",
       {"clip.ZIP", "a.png"},
       "ZIP not supported; extract and use folder or sequence mode"},
      {"sequence", {"clip.txt", "missing.png"}, "sequence: not an image file: clip.txt"},
      {"folder", {}, "folder: exactly one directory path required"},
      {"folder", {"x", "y"}, "folder: exactly one directory path required"},
      {"folder", {"a.png"}, "folder: not a directory"},
      {"folder", {"missing"}, "folder: not a directory"},
      {"folder", {"x"}, "folder: need at least two images under directory (recursive)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(c.mode, c.paths), c.message)
        << c.mode << " " << ::testing::PrintToString(c.paths);
  }
}

// "./x/../CLIP.MP4" resolves to the absolute file, and the upload name keeps its upper case.
TEST_F(Classify, VideoIsResolvedAndKeepsItsCase) {
  const InputSet set = classify_inputs("video", {"./x/../CLIP.MP4"});
  EXPECT_EQ(set.input_kind, "video");
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_EQ(set.files[0].path, dir.path() / "CLIP.MP4");
  EXPECT_EQ(set.files[0].upload_name, "CLIP.MP4");
}

// Sequence mode yields kind dir_files and keeps argument order and repeats. Upload names are bare
// file names, so x/1.png and y/1.png both upload as "1.png".
TEST_F(Classify, SequenceKeepsOrderAndDuplicates) {
  const InputSet set =
      classify_inputs("sequence", {"b.jpg", "a.png", "a.png", "x/1.png", "y/1.png"});
  EXPECT_EQ(set.input_kind, "dir_files");
  std::vector<std::pair<fs::path, std::string>> got;
  for (const UploadFile& f : set.files) got.emplace_back(f.path, f.upload_name);
  const fs::path d = dir.path();
  EXPECT_EQ(got, (std::vector<std::pair<fs::path, std::string>>{{d / "b.jpg", "b.jpg"},
                                                                {d / "a.png", "a.png"},
                                                                {d / "a.png", "a.png"},
                                                                {d / "x/1.png", "1.png"},
                                                                {d / "y/1.png", "1.png"}}));
}

// A link resolves to its target's path and takes the target's name. A link to a missing file is
// rejected like a missing file.
TEST_F(Classify, LinkIsJudgedAndNamedByItsTarget) {
  fs::create_symlink(dir.path() / "clip.mp4", dir.path() / "movie.link");
  const InputSet set = classify_inputs("video", {"movie.link"});
  EXPECT_EQ(set.files[0].path, dir.path() / "clip.mp4");
  EXPECT_EQ(set.files[0].upload_name, "clip.mp4");
  fs::create_symlink(dir.path() / "gone.mp4", dir.path() / "broken.mp4");
  EXPECT_EQ(message("video", {"broken.mp4"}), "video: not a regular file");
}

// Folder "." yields kind dir_folder with absolute paths and sorted names relative to the folder.
// Non-images and the folder.mp4 directory are left out.
TEST_F(Classify, FolderModeGivesSortedAbsoluteFiles) {
  const InputSet set = classify_inputs("folder", {"."});
  EXPECT_EQ(set.input_kind, "dir_folder");
  std::vector<std::string> names;
  for (const UploadFile& f : set.files) {
    names.push_back(f.upload_name);
    EXPECT_TRUE(fs::path(f.path).is_absolute());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.jpg", "x/1.png", "y/1.png"}));
}

// Permission bits do not stop root, which is why both lookups run through as_unprivileged. For
// video, the unreachable path gives a "not found or inaccessible" message with the argument. For
// folder, private/sub cannot even be examined, so the error carries "Permission denied" and the
// path instead of "not a directory".
TEST_F(Classify, InaccessiblePathPartIsReportedAsSuch) {
  dir.write("private/clip.mp4");
  // 0755 on the temporary directory lets another user get as far as private.
  chmod(dir.path().c_str(), 0755);
  chmod((dir.path() / "private").c_str(), 0);
  const std::string arg = (dir.path() / "private/clip.mp4").string();
  EXPECT_EQ(testing::as_unprivileged([&] { return message("video", {arg}); }),
            "video: path not found or inaccessible: " + arg);
  const std::string folder = (dir.path() / "private/sub").string();
  const std::string folder_error =
      testing::as_unprivileged([&] { return message("folder", {folder}); });
  EXPECT_NE(folder_error.find("Permission denied"), std::string::npos) << folder_error;
  EXPECT_NE(folder_error.find(folder), std::string::npos) << folder_error;
}

}  // namespace
}  // namespace orvane
