// Prints the upload names a folder-mode run would send, one per line: the
// folder scan alone, for timing against a find | sort pipeline.
#include <cstdio>
#include <exception>
#include <vector>

#include "inputs/folder_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 3;
  }
  std::vector<orvane::UploadFile> files;
  try {
    orvane::collect_folder_images(argv[1], files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  for (const orvane::UploadFile& f : files) {
    std::fwrite(f.upload_name.data(), 1, f.upload_name.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
