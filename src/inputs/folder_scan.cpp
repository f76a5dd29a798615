#include "inputs/folder_scan.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "inputs/media_types.h"

namespace orvane {
namespace fs = std::filesystem;
namespace {

// A link is judged through it: kept when its target is a regular file (a
// missing target is not found and passed over) and its own name is an image.
// It is named by its resolved target relative to the root.
void consider_link(const fs::path& link, const fs::path& root, std::vector<UploadFile>& files) {
  if (fs::status(link).type() != fs::file_type::regular || !is_image_path(link)) return;
  const fs::path relative = fs::weakly_canonical(link).lexically_relative(root);
  files.push_back({link.native(), to_narrow_text(relative.generic_string<fs::path::value_type>())});
}

// The walk starts at the resolved root and enters only real directories, so
// an entry that is not a link has the resolved path it was walked by: its
// name is the walked path below the root, and only links need resolving.
#ifdef _WIN32

void walk(const fs::path& root, std::vector<UploadFile>& files) {
  const NativePath& root_text = root.native();
  const bool root_ends_in_separator =
      !root_text.empty() && (root_text.back() == L'\\' || root_text.back() == L'/');
  const size_t prefix = root_text.size() + (root_ends_in_separator ? 0 : 1);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    if (entry.is_symlink()) {
      consider_link(entry.path(), root, files);
    } else if (entry.is_regular_file() && is_image_path(entry.path())) {
      NativePath below = entry.path().native().substr(prefix);
      std::replace(below.begin(), below.end(), L'\\', L'/');
      files.push_back({entry.path().native(), to_narrow_text(below)});
    }
  }
}

#else

// The same walk with one directory read per directory and the types the
// listing gives, building each path as text: a std::filesystem walk costs
// several allocations per entry, which dominate on trees of a hundred
// thousand files. Errors are those the std::filesystem walk raises.
class PosixWalk {
 public:
  PosixWalk(const fs::path& root, std::vector<UploadFile>& files)
      : root_(root), files_(files), path_(root.native()) {
    if (path_.back() != '/') path_ += '/';
    prefix_ = path_.size();
  }

  void run() {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      throw fs::filesystem_error("directory iterator cannot open directory", root_, last_error());
    }
    read_directory(fd);
  }

 private:
  struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
  };

  static std::error_code last_error() { return {errno, std::generic_category()}; }

  [[noreturn]] static void walk_failed(std::error_code ec) {
    throw fs::filesystem_error("cannot increment recursive directory iterator", ec);
  }

  // Reads the directory open as `fd`, whose path is path_ (ending in '/').
  void read_directory(int fd) {
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
      const std::error_code ec = last_error();
      ::close(fd);
      walk_failed(ec);
    }
    const size_t length = path_.size();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) walk_failed(last_error());
        return;
      }
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) type = type_of(::dirfd(dir.get()), entry->d_name);
      path_.append(name);
      if (type == DT_DIR) {
        const int sub = ::openat(::dirfd(dir.get()), entry->d_name,
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub < 0) walk_failed(last_error());
        path_ += '/';
        read_directory(sub);
      } else if (type == DT_LNK) {
        consider_link(fs::path(path_), root_, files_);
      } else if (type == DT_REG && is_image_name(name)) {
        files_.push_back({path_, to_narrow_text(path_.substr(prefix_))});
      }
      path_.resize(length);
    }
  }

  // For file systems whose listings leave the type out.
  static unsigned char type_of(int dir_fd, const char* name) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return DT_UNKNOWN;  // gone since it was listed
      walk_failed(last_error());
    }
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
  }

  const fs::path& root_;
  std::vector<UploadFile>& files_;
  std::string path_;
  size_t prefix_ = 0;
};

void walk(const fs::path& root, std::vector<UploadFile>& files) {
  PosixWalk(root, files).run();
}

#endif

}  // namespace

void collect_folder_images(const fs::path& folder, std::vector<UploadFile>& files) {
  const fs::path root = fs::weakly_canonical(folder);
  if (fs::status(root).type() != fs::file_type::directory) {
    throw std::runtime_error("folder: not a directory");
  }
  walk(root, files);
  std::sort(files.begin(), files.end(),
            [](const UploadFile& a, const UploadFile& b) { return a.upload_name < b.upload_name; });
}

}  // namespace orvane
