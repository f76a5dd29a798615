/*
 * Tests UploadProgress, the meter drawn while an upload runs. line formats bytes sent, the total,
 * the share, the rate and the time left. update redraws over the same line, starting each drawing
 * with a carriage return, at most once a tenth of a second, and finish erases it. The terminal
 * tests run the client through run_in_terminal and check that the meter follows the health answer
 * and is erased before the job line or an error.
 */
#include "service/upload_progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(UploadProgress, LineShowsSentTotalShareRateAndTimeLeft) {
  // Sizes above 1023 bytes use binary units with one decimal, and the share is right-aligned in
  // four columns; with zero elapsed time the rate is 0 B/s and no time left is shown. For example,
  // 512 MiB in 2 seconds is 256 MiB/s, and the remaining 1536 MiB takes 6 seconds, shown as 0:06.
  EXPECT_EQ(UploadProgress::line(0, 2048 * kMiB, 0), "Uploading 0 B of 2.0 GiB    0%  0 B/s");
  EXPECT_EQ(UploadProgress::line(512 * kMiB, 2048 * kMiB, 2.0),
            "Uploading 512.0 MiB of 2.0 GiB   25%  256.0 MiB/s  0:06 left");
  // A complete upload shows no time left; 1000 B in 0.5 seconds is 2000 B/s, shown as 2.0 KiB/s.
  EXPECT_EQ(UploadProgress::line(1000, 1000, 0.5), "Uploading 1000 B of 1000 B  100%  2.0 KiB/s");
  // 10000 MiB shows as 9.8 GiB. At 1 MiB/s the remaining 9999 MiB take 9999 seconds, shown with
  // hours as 2:46:39. The 1 MiB sent rounds down to 0%.
  EXPECT_EQ(UploadProgress::line(kMiB, 10000 * kMiB, 1.0),
            "Uploading 1.0 MiB of 9.8 GiB    0%  1.0 MiB/s  2:46:39 left");
}

TEST(UploadProgress, DrawsAtMostTenTimesASecondAndErasesItself) {
  std::ostringstream terminal;
  UploadProgress meter(terminal);
  const auto t0 = UploadProgress::Clock::now();
  using std::chrono::milliseconds;
  meter.update(0, 0, t0);  // size not known yet: nothing
  EXPECT_EQ(terminal.str(), "");
  meter.update(10, 100, t0);
  meter.update(20, 100, t0 + milliseconds(50));    // too soon
  meter.update(30, 100, t0 + milliseconds(100));   // a tenth of a second later
  meter.update(100, 100, t0 + milliseconds(120));  // the end is always drawn
  meter.update(100, 100, t0 + milliseconds(900));  // and only once
  const std::string drawn = terminal.str();
  // Three drawings: 10%, 30% and a single 100%; the 20% update came too soon after the first.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 3) << drawn;
  EXPECT_NE(drawn.find(" 10%"), std::string::npos);
  EXPECT_EQ(drawn.find(" 20%"), std::string::npos);
  EXPECT_NE(drawn.find(" 30%"), std::string::npos);
  EXPECT_NE(drawn.find("100%"), std::string::npos);
  meter.finish();
  // finish writes a carriage return and the ESC [K line-clearing sequence, and only when a meter
  // is on the line.
  EXPECT_EQ(terminal.str(), drawn + "\r\x1b[K");
  meter.finish();  // nothing left to erase
  EXPECT_EQ(terminal.str(), drawn + "\r\x1b[K");
}

class ProgressOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::script_job(service, {testing::record("done")});
    // The 48 MiB first file gives the meter bytes to count, and the one-byte file is the second
    // input.
    files = {dir.write("a.png", std::string(48 * kMiB, 'a')).string(),
             dir.write("b.png", "b").string()};
  }
  std::vector<std::string> args(std::vector<std::string> extra) {
    std::vector<std::string> a{"--url", service.url(), "--mode", "sequence", "--poll", "0"};
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), files.begin(), files.end());
    return a;
  }
  testing::FakeService service;
  testing::TempDir dir;
  std::vector<std::string> files;
};

TEST_F(ProgressOnTerminal, MeterIsDrawnAndErasedBeforeTheJobLine) {
  const testing::RunResult r = testing::run_in_terminal(args({}));
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t first = r.out.find("\rUploading ");
  const size_t last = r.out.rfind("\rUploading ");
  const size_t job = r.out.find("job_id=j1 input_kind=dir_files\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  ASSERT_NE(job, std::string::npos) << r.out;
  // The health answer's closing brace comes before the first drawing of the meter.
  EXPECT_LT(r.out.find("}\n"), first) << "after the health answer";
  EXPECT_NE(r.out.find("100%", last), std::string::npos);
  const size_t erased = r.out.find("\r\x1b[K", last);
  EXPECT_LT(erased, job);
  // The erase sequence is four bytes long, so the job line starts right after it.
  EXPECT_EQ(erased + 4, job) << "nothing between the erased meter and the job line";
}

TEST_F(ProgressOnTerminal, MeterIsErasedBeforeAnUploadError) {
  service.script("POST /api/jobs", {{500, "disk full"}});
  const testing::RunResult r = testing::run_in_terminal(args({}));
  EXPECT_EQ(r.code, 2);
  const size_t error = r.out.find("POST /api/jobs HTTP 500\ndisk full\n");
  ASSERT_NE(error, std::string::npos) << r.out;
  ASSERT_NE(r.out.find("\rUploading "), std::string::npos);
  // The last erase before the error message sits directly in front of it.
  EXPECT_EQ(r.out.rfind("\r\x1b[K", error), error - 4) << "erased just before the message";
}

TEST_F(ProgressOnTerminal, QuietOrNoTerminalChangesNothing) {
  const testing::RunResult quiet = testing::run_in_terminal(args({"-q"}));
  EXPECT_EQ(quiet.code, 0);
  // -q draws no meter, even on a terminal.
  EXPECT_EQ(quiet.out.find("Uploading"), std::string::npos);
  EXPECT_EQ(quiet.out.find('\r'), std::string::npos);

  // Standard error on a pipe: exactly what a run without the meter writes.
  const testing::RunResult piped = testing::run_binary(args({}));
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find("Uploading"), std::string::npos);
}

}  // namespace
}  // namespace orvane
