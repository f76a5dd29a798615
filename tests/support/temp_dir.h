// A fresh temporary directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace orvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Creates a file (and its parent directories) below the directory.
  std::filesystem::path write(const std::string& relative, const std::string& content = "x") const;

 private:
  std::filesystem::path path_;
};

}  // namespace orvane::testing
