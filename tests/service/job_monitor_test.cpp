/*
 * Tests the part of a run that reads the create-job answer and then polls the job until it ends,
 * running the client in process against a FakeService scripted with replies. It checks standard
 * output, standard error and the exit code: 0 when the job ends done, 1 for the failed status, 2
 * for request and answer errors, and 4 when the wait for the job times out. It also checks the
 * spacing of polls, which poll_pause bounds from below by kPollFloor.
 */
#include "service/job_monitor.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using testing::FakeService;
using testing::record;
using testing::Reply;
using testing::RunResult;

// Printed once the job is created, before any poll; the job scripted by script_job is j1.
const char* const kAnnounce = "job_id=j1 input_kind=dir_files\n";

class JobMonitor : public ::testing::Test {
 protected:
  // Health is skipped and polling has no pause; -o sends the final record to out.json, so standard
  // output ends with the Wrote line instead of the record.
  RunResult run(std::vector<std::string> extra) {
    std::vector<std::string> a{"--url",
                               service.url(),
                               "--mode",
                               "sequence",
                               "--skip-health",
                               "--poll",
                               "0",
                               "-o",
                               (dir.path() / "out.json").string()};
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), images.begin(), images.end());
    return testing::run_in_process(a);
  }
  // With health skipped, every GET the service sees is a poll.
  std::vector<std::string> polled_paths() {
    std::vector<std::string> paths;
    for (const auto& r : service.requests()) {
      if (r.method == "GET") paths.push_back(r.path);
    }
    return paths;
  }

  testing::TempDir dir;
  std::vector<std::string> images = testing::two_images(dir);
  FakeService service;
  const std::string wrote = "Wrote " + (dir.path() / "out.json").string() + "\n";
};

TEST_F(JobMonitor, CreateJobAnswersThatCannotBeRead) {
  struct Case {
    std::string body;
    std::string err;
  };
  // Bodies that parse but have no string job_id are echoed in the message. Bodies that fail to
  // parse, trailing comment text included, get a fixed message, and a job_id of the wrong type
  // surfaces nlohmann::json's own type_error text.
  const Case cases[] = {
      {"{}", "Invalid response: {}\n"},
      {"[]", "Invalid response: []\n"},
      {R"({"id":"x"})", "Invalid response: {\"id\":\"x\"}\n"},
      {"", "Invalid JSON in create-job response\n"},
      {"{\"job_id\":\"x\"} /* c */", "Invalid JSON in create-job response\n"},
      {R"({"job_id":42})", "[json.exception.type_error.302] type must be string, but is number\n"},
      {R"({"job_id":null})", "[json.exception.type_error.302] type must be string, but is null\n"},
  };
  for (const Case& c : cases) {
    service.script("POST /api/jobs", {{200, c.body}});
    const RunResult r = run({});
    EXPECT_EQ(r.code, 2) << c.body;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // No case gets as far as polling.
  EXPECT_TRUE(polled_paths().empty());
}

TEST_F(JobMonitor, ProgressLinesOnlyWhenTheyChange) {
  // A line is printed only when status or stage differs from the last line: two running a replies
  // give one line, so seven polls give six lines. Only an exact done ends polling, so Done and
  // done with a trailing space keep it going, and a return to queued is printed too.
  testing::script_job(service, {record("running", "a"), record("running", "a"),
                                record("running", "b"), record("Done", "b"), record("done ", "b"),
                                record("queued", "b"), record("done", "b")});
  const RunResult r = run({});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kAnnounce) +
                       "[running] a\n[running] b\n[Done] b\n[done ] b\n[queued] b\n[done] b\n" +
                       wrote);
  EXPECT_EQ(polled_paths().size(), 7u);
}

TEST_F(JobMonitor, RecordWithoutStatusPollsUntilTheDeadline) {
  // The only reply has no status field; it prints once as [] with an empty status and stage, and
  // polling goes on until 0.3 seconds pass.
  testing::script_job(service, {{200, R"({"other":1})"}});
  const RunResult r = run({"--timeout", "0.3"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, std::string(kAnnounce) + "[] \n");
  EXPECT_EQ(r.err, "Timeout waiting for job\n");
  EXPECT_GE(polled_paths().size(), 3u);
}

TEST_F(JobMonitor, NegativeTimeoutEndsBeforeTheFirstPoll) {
  testing::script_job(service, {record("done")});
  // A negative timeout has already passed, so the run stops after the announce line and never
  // polls.
  const RunResult r = run({"--timeout", "-1"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, kAnnounce);
  EXPECT_EQ(r.err, "Timeout waiting for job\n");
  EXPECT_TRUE(polled_paths().empty());
}

TEST_F(JobMonitor, FinalAnswerAfterTheDeadlineStillEndsNormally) {
  Reply late = record("failed", "late");
  // The reply arrives 400 ms after the poll, well past the 0.1-second timeout, yet the received
  // final status decides the outcome: exit 1 for failed and no timeout message.
  late.delay = std::chrono::milliseconds(400);
  testing::script_job(service, {late});
  const RunResult r = run({"--timeout", "0.1", "-q"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(JobMonitor, PollFailuresEndTheRunAtOnce) {
  struct Case {
    Reply reply;
    std::string err;
  };
  // HTTP errors print the status, then the body. JSON that is not an object gets Invalid job JSON,
  // and a wrongly typed status or stage gives nlohmann::json's type error. A reply slower than
  // --http-timeout gives libcurl's timeout text. A good running poll comes first in each case, so
  // the failure strikes mid-monitoring.
  const Case cases[] = {
      {{404, R"({"error":"gone"})"}, "GET job HTTP 404\n{\"error\":\"gone\"}\n"},
      {{500, ""}, "GET job HTTP 500\n\n"},
      {{200, "nope"}, "Invalid job JSON\n"},
      {{200, "[1]"}, "Invalid job JSON\n"},
      {{200, R"("done")"}, "Invalid job JSON\n"},
      {{200, R"({"status":1})"},
       "[json.exception.type_error.302] type must be string, but is number\n"},
      {{200, R"({"status":"running","stage":["x"]})"},
       "[json.exception.type_error.302] type must be string, but is array\n"},
      {{200, "{}", std::chrono::seconds(5)}, "GET failed: Timeout was reached\n"},
  };
  for (const Case& c : cases) {
    testing::script_job(service, {record("running", "x"), c.reply});
    const RunResult r = run({"-q", "--http-timeout", "1"});
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.out, "");
    // Only the start of standard error is compared.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

TEST_F(JobMonitor, IdentifierIsUsedExactlyAsReceived) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"job_id":""})", "/api/jobs/"},
      {R"({"job_id":"a/b?c=1"})", "/api/jobs/a/b?c=1"},
  };
  // The job_id goes into the poll path as received, without escaping: an empty id polls
  // /api/jobs/, and a/b?c=1 reaches the script for /api/jobs/a/b with c=1 as its query.
  for (const auto& [body, path] : cases) {
    FakeService s;
    s.script("POST /api/jobs", {{200, body}});
    s.script("GET /api/jobs/", {record("done")});
    s.script("GET /api/jobs/a/b", {record("done")});
    const RunResult r = testing::run_in_process(
        {"--url", s.url(), "--mode", "sequence", "--skip-health", "-q", images[0], images[1]});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.requests().back().path, path);
  }
}

TEST_F(JobMonitor, PollFloorSpacesThePolls) {
  // Values at or under the floor, 0 and -1 included, give gaps of 0.05 seconds, while 0.12 is
  // above it and used as given. Each gap must be at least 90 percent of the pause and less than
  // half a second longer.
  for (const auto& [poll, pause] :
       {std::pair{"0", 0.05}, {"-1", 0.05}, {"0.05", 0.05}, {"0.12", 0.12}}) {
    FakeService s;
    testing::script_job(s, {record("running"), record("running"), record("running"),
                            record("running"), record("done")});
    const RunResult r =
        testing::run_in_process({"--url", s.url(), "--mode", "sequence", "-q", "--skip-health",
                                 "--poll", poll, images[0], images[1]});
    EXPECT_EQ(r.code, 0);
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& req : s.requests()) {
      if (req.method == "GET") times.push_back(req.received);
    }
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) {
      const double gap = std::chrono::duration<double>(times[i] - times[i - 1]).count();
      EXPECT_GE(gap, pause * 0.9) << poll;
      EXPECT_LT(gap, pause + 0.5) << poll;
    }
  }
  // A value above kPollFloor passes through; the floor itself and anything below it, negatives
  // included, give kPollFloor.
  EXPECT_DOUBLE_EQ(poll_pause(0.06), 0.06);
  EXPECT_DOUBLE_EQ(poll_pause(0.05), kPollFloor);
  EXPECT_DOUBLE_EQ(poll_pause(-5), kPollFloor);
}

TEST_F(JobMonitor, QuietKeepsErrorsOnly) {
  // With -q the announce and progress lines are gone, and only the 503, status then body, reaches
  // standard error.
  testing::script_job(service, {record("running", "x"), {503, "down"}});
  const RunResult r = run({"-q"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "GET job HTTP 503\ndown\n");
}

}  // namespace
}  // namespace orvane
