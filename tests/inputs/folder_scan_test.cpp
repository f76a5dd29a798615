/*
 * Checks collect_folder_images, which appends the image files found recursively under a folder to
 * a vector. Each entry pairs an absolute path with a name relative to the folder. The tests fix
 * the sort order, which entries count, how links are treated, and which inputs throw.
 */
#include "inputs/folder_scan.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<UploadFile>& files) {
  std::vector<std::string> names;
  for (const UploadFile& f : files) names.push_back(f.upload_name);
  return names;
}

// Starts from an empty vector so the result holds only this scan.
std::vector<UploadFile> scan(const fs::path& folder) {
  std::vector<UploadFile> files;
  collect_folder_images(folder, files);
  return files;
}

// Sorting is by raw bytes. "A.png" precedes "a.png", and "a.png" precedes "a/x.png" because '.'
// (0x2E) is below '/' (0x2F). "a/z.png" precedes "a0.png" because '/' is below '0', and
// "img10.png" precedes "img2.png". Hidden files count, while ".png", "x.png.zip" and the directory
// dir.png do not.
TEST(FolderScan, SortsByteOrderAndKeepsOnlyImages) {
  testing::TempDir dir;
  for (const char* name :
       {"b.png", "A.png", "a/z.png", "a.png", "img10.png", "img2.png", "a/x.png", "a0.png",
        "one/x.png", "two/x.png", ".hidden.jpg", "deep/er/and/deeper/p.TIFF", "clip.mp4",
        "data.zip", "notes.txt", "x.png.zip", ".png", "back\\slash.png", "c:olon.png"}) {
    dir.write(name);
  }
  fs::create_directory(dir.path() / "dir.png");
  const std::vector<UploadFile> files = scan(dir.path());
  EXPECT_EQ(names_of(files),
            (std::vector<std::string>{".hidden.jpg", "A.png", "a.png", "a/x.png", "a/z.png",
                                      "a0.png", "b.png", "back\\slash.png", "c:olon.png",
                                      "deep/er/and/deeper/p.TIFF", "img10.png", "img2.png",
                                      "one/x.png", "two/x.png"}));
  for (const UploadFile& f : files) EXPECT_EQ(f.path, dir.path() / f.upload_name);
}

TEST(FolderScan, RelativeFolderGivesAbsolutePaths) {
  testing::TempDir dir;
  dir.write("sub/p.png");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  const std::vector<UploadFile> files = scan("sub/../sub/.");
  // The working directory is restored before any assertion, since a failing ASSERT returns from
  // the test at once.
  fs::current_path(old);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, dir.path() / "sub/p.png");
  EXPECT_EQ(files[0].upload_name, "p.png");
}

// Directory links such as linked-dir and loop are not entered, and the broken link is skipped.
// alias.txt is left out although its target is a .png. The kept links list their own path but take
// their name from the target, relative to the folder.
TEST(FolderScan, LinksAreJudgedThroughButDirectoriesNotEntered) {
  testing::TempDir outside;
  outside.write("other/deep.png");
  const fs::path target = outside.write("out.png");
  testing::TempDir dir;
  dir.write("root/in.png");
  dir.write("root/real/r.png");
  const fs::path root = dir.path() / "root";
  fs::create_directory_symlink(outside.path() / "other", root / "linked-dir");
  fs::create_directory_symlink(root / "real", root / "loop");
  fs::create_symlink(target, root / "alias.png");
  fs::create_symlink(root / "in.png", root / "inner.jpg");
  fs::create_symlink(root / "missing.png", root / "broken.png");
  fs::create_symlink(target, root / "alias.txt");

  const std::vector<UploadFile> files = scan(root);
  // Two levels up from root, then into the other temporary directory; this holds when both
  // temporary directories share a parent.
  const std::string outside_name = "../../" + outside.path().filename().string() + "/out.png";
  std::vector<std::pair<fs::path, std::string>> got;
  for (const UploadFile& f : files) got.emplace_back(f.path, f.upload_name);
  // A link is named by its target relative to the folder, and sorted by it.
  auto expected = std::vector<std::pair<fs::path, std::string>>{
      {root / "alias.png", fs::path(outside_name).lexically_normal().string()},
      {root / "in.png", "in.png"},
      {root / "inner.jpg", "in.png"},
      {root / "real/r.png", "real/r.png"}};
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // in.png and the inner.jpg link share a name, so their relative order is not fixed.
    if (got[i].second == "in.png") continue;  // two entries share this name, in either order
    EXPECT_EQ(got[i], expected[i]);
  }
  // The outside link sorts first because its name starts with "../".
  EXPECT_EQ(got[0].second.rfind("../", 0), 0u);
}

// A regular file, a missing path, a dangling link and an empty path each throw
// runtime_error("folder: not a directory"); reaching ADD_FAILURE means nothing was thrown.
TEST(FolderScan, NotADirectory) {
  testing::TempDir dir;
  const fs::path file = dir.write("f.png");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  for (const fs::path& p : {file, dir.path() / "missing", dir.path() / "dangling", fs::path()}) {
    try {
      scan(p);
      ADD_FAILURE() << p;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "folder: not a directory") << p;
    }
  }
}

// An empty folder gives an empty list, not an error.
TEST(FolderScan, EmptyFolderIsNoError) {
  testing::TempDir dir;
  EXPECT_TRUE(scan(dir.path()).empty());
}

// One unreadable subdirectory must abort the whole scan with a permission error rather than return
// the two readable images. The result is expected to begin with "exception: " instead of a count.
TEST(FolderScan, LockedSubdirectoryFailsTheWholeScan) {
  testing::TempDir dir;
  dir.write("a.png");
  dir.write("b.png");
  dir.write("locked/c.png");
  chmod(dir.path().c_str(), 0755);
  chmod((dir.path() / "locked").c_str(), 0);
  const std::string result =
      testing::as_unprivileged([&] { return std::to_string(scan(dir.path()).size()) + " images"; });
  EXPECT_EQ(result.rfind("exception: ", 0), 0u) << result;
  EXPECT_NE(result.find("Permission denied"), std::string::npos) << result;
}

}  // namespace
}  // namespace orvane
