/*
 * Creates a uniquely named directory under the system temporary directory and deletes the whole
 * tree when destroyed; write() adds files below it.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orvane::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // canonical resolves any symlink in the temporary directory's path, so path() is absolute and
  // contains no links.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  // Errors go into ec instead of being thrown, because a destructor must not throw; the cleanup is
  // best effort.
  std::error_code ec;
  // Restore access first, for tests that locked a subdirectory.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks to directories are skipped, so permissions outside the tree are left alone.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative,
                                     const std::string& content) const {
  const std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode writes the content byte for byte; write errors are not reported.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

}  // namespace orvane::testing
