// The Windows build of the client, run under Wine against the fake service on
// 127.0.0.1. Under Wine the ANSI code page is 1252, and Unix paths are
// reachable through the drive Z:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane::testing {
namespace {
namespace fs = std::filesystem;

RunResult run_exe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ORVANE_WINE, ORVANE_WINDOWS_CLIENT};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

// Standard output is in text mode, as for any Windows console program: each
// line break goes out as CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A Unix path as Windows programs under Wine see it.
std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + p.string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

TEST(WindowsClient, HelpAndExitCodes) {
  RunResult r = run_exe({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Submit jobs to orvane-web", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("PATH [PATH...]"), std::string::npos);
  EXPECT_EQ(r.err, "");
  r = run_exe({});
  EXPECT_EQ(r.code, 3);
  r = run_exe({"--bogus"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("bogus"), std::string::npos);
}

TEST(WindowsClient, ClassificationMessagesWithWindowsPaths) {
  FakeService service;
  TempDir dir;
  dir.write("notes.txt");
  dir.write("a.png");
  dir.write("clip.ZIP");
  const std::string d = windows_path(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--mode", "video", "C:\\no\\such\\clip.mp4"}, "video: not a regular file\n"},
      {{"--mode", "video", d + "\\clip.ZIP"},
       "ZIP not supported; extract and use folder or sequence mode\n"},
      {{"--mode", "sequence", d + "\\notes.txt", d + "\\a.png"},
       "sequence: not an image file: notes.txt\n"},
      {{"--mode", "folder", d + "\\a.png"}, "folder: not a directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--url", service.url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_exe(args);
    EXPECT_EQ(r.code, 3) << c.err;
    EXPECT_EQ(r.err, crlf(c.err));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(service.requests().empty());
}

std::vector<Part> files_sent(const FakeService& service) {
  for (const Request& r : service.requests()) {
    if (r.method == "POST") return {r.parts.begin() + 1, r.parts.end()};
  }
  return {};
}

TEST(WindowsClient, SequenceNamesArriveInTheCodePage) {
  FakeService service;
  script_job(service, {record("running", "s"), record("done", "s")});
  TempDir dir;
  const fs::path cafe =
      dir.write("caf\xc3\xa9.png", "caf\xc3\xa9 bytes");  // UTF-8 on the Unix side
  const fs::path plain = dir.write("plain.png", "plain bytes");
  const fs::path out = dir.path() / "out.json";
  const RunResult r = run_exe({"--url", service.url(), "--mode", "sequence", "--poll", "0",
                               windows_path(cafe), windows_path(plain), "-o", windows_path(out)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      crlf("{\n  \"status\": \"ok\"\n}\njob_id=j1 input_kind=dir_files\n[running] s\n[done] s\n"
           "Wrote " +
           windows_path(out) + "\n"));
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "{\n  \"job_id\": \"j1\",\n  \"stage\": \"s\",\n  \"status\": \"done\"\n}");
  const std::vector<Part> parts = files_sent(service);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].filename, "caf\xe9.png");  // code page 1252, byte for byte
  EXPECT_EQ(parts[0].content, "caf\xc3\xa9 bytes");
  EXPECT_EQ(parts[1].filename, "plain.png");
}

TEST(WindowsClient, FolderNamesUseSlashesAndUnmappableNamesStopTheRun) {
  FakeService service;
  script_job(service, {record("done")});
  TempDir dir;
  dir.write("shots/b.png", "b");
  dir.write("shots/a/z.png", "z");
  dir.write("shots/a/deeper/y.jpg", "y");
  dir.write("shots/notes.txt", "n");
  RunResult r = run_exe(
      {"--url", service.url(), "--mode", "folder", "-q", windows_path(dir.path() / "shots")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            crlf("{\n  \"job_id\": \"j1\",\n  \"stage\": \"\",\n  \"status\": \"done\"\n}\n"));
  std::vector<std::string> names;
  for (const Part& p : files_sent(service)) names.push_back(p.filename);
  EXPECT_EQ(names, (std::vector<std::string>{"a/deeper/y.jpg", "a/z.png", "b.png"}));

  // A name that code page 1252 cannot hold.
  dir.write("shots/\xe6\x97\xa5\xe6\x9c\xac.png", "j");
  const size_t before = service.requests().size();
  r = run_exe({"--url", service.url(), "--mode", "folder", windows_path(dir.path() / "shots")});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
  // The system's text for "no mapping for the Unicode character", alone on
  // its line (the Windows unit tests compare it with the system's message).
  EXPECT_NE(r.err.find("Unicode"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(service.requests().size(), before);
}

}  // namespace
}  // namespace orvane::testing
