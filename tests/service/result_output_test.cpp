/*
 * Tests write_result, which prints the final job record as indented JSON to a stream or to a file
 * and returns the exit code from its status: 0 for done and 1 otherwise. When the record cannot be
 * written it throws RunFailure carrying kExitUsageError. The last test runs the built binary to
 * check a whole run's output and exit code 3 when a sink cannot be written.
 */
#include "service/result_output.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Two-space indent and members in sorted key order, with non-ASCII kept as raw UTF-8; STATUS is
// replaced for each case.
const char* const kRendered =
    "{\n  \"a\": \"caf\xc3\xa9\",\n  \"n\": {\n    \"k\": [\n      1\n    ]\n  },\n"
    "  \"stage\": \"end\",\n  \"status\": \"STATUS\"\n}";

nlohmann::json final_record(const std::string& status) {
  // Members arrive in another order than they are written.
  return nlohmann::json::parse(R"({"stage":"end","status":")" + status +
                               R"(","a":"caf\u00e9","n":{"k":[1]}})");
}

std::string rendered(const std::string& status) {
  std::string text = kRendered;
  // Swaps the six-character placeholder for the real status.
  text.replace(text.find("STATUS"), 6, status);
  return text;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteResult, StandardOutputGetsTheRecordAndANewline) {
  // Any status but done, the empty one included, yields 1; quiet does not silence the record on
  // the stream.
  for (const auto& [status, code] : {std::pair{"done", 0}, {"failed", 1}, {"", 1}}) {
    for (bool quiet : {false, true}) {
      std::ostringstream out;
      EXPECT_EQ(write_result(out, final_record(status), std::nullopt, quiet), code);
      EXPECT_EQ(out.str(), rendered(status) + "\n");
    }
  }
}

TEST(WriteResult, FileGetsTheRecordAloneAndIsTruncated) {
  testing::TempDir dir;
  // The file first holds 4000 bytes, more than the record, so anything left over would show if
  // writing did not truncate.
  const std::string path = dir.write("out.json", std::string(4000, 'z')).string();
  for (bool quiet : {false, true}) {
    std::ostringstream out;
    EXPECT_EQ(write_result(out, final_record("done"), path, quiet), 0);
    // With a file, the stream gets only the Wrote line, and nothing under quiet; the file holds
    // the record with no trailing newline.
    EXPECT_EQ(out.str(), quiet ? "" : "Wrote " + path + "\n");
    EXPECT_EQ(read_file(path), rendered("done"));
  }
}

TEST(WriteResult, UndeliverableRecordsEndWithCode3) {
  testing::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {(dir.path() / "no/such/dir/out.json").string(), "Cannot open output file"},
      {"", "Cannot open output file"},
      {dir.path().string(), "Cannot open output file"},
      {"/dev/full", "Cannot write output file"},
  };
  for (const auto& [path, message] : cases) {
    std::ostringstream out;
    try {
      write_result(out, final_record("done"), path, false);
      ADD_FAILURE() << path;
    } catch (const RunFailure& e) {
      EXPECT_EQ(e.code(), kExitUsageError);
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST(WriteResult, WholeRunsThroughTheBinary) {
  testing::TempDir dir;
  const std::vector<std::string> images = testing::two_images(dir);
  testing::FakeService service;
  testing::script_job(service, {testing::record("running", "s"), testing::record("done", "s")});
  const std::vector<std::string> args{"--url",  service.url(), "--mode",  "sequence",
                                      "--poll", "0",           images[0], images[1]};
  testing::RunResult r = testing::run_binary(args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Without -o, the health answer, the announce line, the progress lines and the final record all
  // go to standard output.
  EXPECT_EQ(r.out,
            "{\n  \"status\": \"ok\"\n}\n"
            "job_id=j1 input_kind=dir_files\n[running] s\n[done] s\n"
            "{\n  \"job_id\": \"j1\",\n  \"stage\": \"s\",\n  \"status\": \"done\"\n}\n");

  // Each sink passed to run_binary makes writing standard output fail, which gives code 3 and a
  // single message.
  for (const char* sink : {"/dev/full", "-"}) {
    r = testing::run_binary(args, sink);
    EXPECT_EQ(r.code, 3) << sink;
    EXPECT_EQ(r.err, "Cannot write standard output\n") << sink;
  }
  std::vector<std::string> to_full = args;
  to_full.insert(to_full.end(), {"-o", "/dev/full"});
  r = testing::run_binary(to_full);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "Cannot write output file\n");
  // The Wrote line never appears, because writing the file failed first.
  EXPECT_EQ(r.out.find("Wrote"), std::string::npos);
}

}  // namespace
}  // namespace orvane
