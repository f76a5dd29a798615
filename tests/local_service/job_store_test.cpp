/*
 * Tests JobStore, which keeps job records on disk under a root directory, with an incoming
 * directory for uploads under way and a jobs directory for admitted jobs. A job goes through
 * begin_upload, which returns a directory to fill, and then admit with a record, or
 * abandon_upload. take_queued hands out queued ids, update changes a record and persists it when
 * its last argument is true, and a new JobStore on the same root reloads what was persisted.
 * random_job_id and dump_record are tested alongside.
 */
#include "job_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_dir.h"

namespace orvane::local {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Builds a minimal queued dir_files record with one file entry; after a restart, queued jobs come
// back ordered by the created value given here.
json queued_record(const std::string& id, const std::string& created) {
  return {{"job_id", id},       {"input_kind", "dir_files"},
          {"status", "queued"}, {"stage", ""},
          {"created", created}, {"files", json::array({{{"name", "a.png"}, {"bytes", 1}}})}};
}

std::string admit(JobStore& store, const std::string& created) {
  const std::string id = random_job_id();
  // One file goes into the upload directory before admission, so the job has data as an upload
  // would.
  std::ofstream(store.begin_upload(id) / "000000") << "x";
  store.admit(id, queued_record(id, created));
  return id;
}

TEST(JobStore, IdentifiersAreLongRandomHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = random_job_id();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  // 100 distinct values out of 100 draws: no id repeated.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(JobStore, RestartKeepsFinishedJobsAndRequeuesTheRestInCreationOrder) {
  testing::TempDir dir;
  std::string later, earlier, finished;
  {
    // The first store lives in this block, so it is destroyed before again opens the same root.
    JobStore store(dir.path());
    later = admit(store, "2026-01-02T00:00:00.000Z");
    earlier = admit(store, "2026-01-01T00:00:00.000Z");
    // finished has the same creation time as earlier; it is still left out after the restart
    // because its status becomes done.
    finished = admit(store, "2026-01-01T00:00:00.000Z");
    // Taken in order of admission while running.
    EXPECT_EQ(store.take_queued(), later);
    store.update(
        later,
        [](json& r) {
          r["status"] = "running";
          r["stage"] = "x";
        },
        true);
    store.update(
        finished, [](json& r) { r["status"] = "done"; }, true);
    store.update(
        earlier, [](json& r) { r["stage"] = "only in memory"; }, false);
    // An upload cut short by a crash, and a directory that is not a job.
    store.begin_upload(random_job_id());
    fs::create_directories(dir.path() / "jobs" / "not-a-job");
  }
  JobStore again(dir.path());
  // Reopening empties incoming of the leftover upload; the stray not-a-job directory is not
  // counted, as counts shows three jobs.
  EXPECT_TRUE(fs::is_empty(dir.path() / "incoming"));
  EXPECT_EQ(again.record(finished)->at("status"), "done");
  const json running = *again.record(later);
  EXPECT_EQ(running.at("status"), "queued");
  EXPECT_EQ(running.at("stage"), "");
  EXPECT_EQ(again.record(earlier)->at("stage"), "");
  EXPECT_EQ(again.counts(), (json{{"queued", 2}, {"running", 0}, {"done", 1}, {"failed", 0}}));
  // The earlier-created job first, the finished one not at all.
  EXPECT_EQ(again.take_queued(), earlier);
  EXPECT_EQ(again.take_queued(), later);
  again.stop();
  // After stop, take_queued returns nullopt.
  EXPECT_EQ(again.take_queued(), std::nullopt);
  // An id that was never admitted has no record.
  EXPECT_FALSE(again.record("0123").has_value());
}

TEST(JobStore, AbandonedUploadLeavesNothing) {
  testing::TempDir dir;
  JobStore store(dir.path());
  const std::string id = random_job_id();
  std::ofstream(store.begin_upload(id) / "000000") << "partial";
  store.abandon_upload(id);
  EXPECT_TRUE(fs::is_empty(dir.path() / "incoming"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "jobs"));
  EXPECT_FALSE(store.record(id).has_value());
}

TEST(JobStore, RecordsWithBytesThatAreNotUtf8StillRender) {
  const json record = {{"name", "bad\xff.png"}};
  // The invalid 0xff byte is written as the UTF-8 encoding of U+FFFD instead of making the dump
  // fail.
  EXPECT_EQ(dump_record(record), "{\"name\":\"bad\xef\xbf\xbd.png\"}");
}

TEST(JobStore, LingerEndsEarlyWhenStopped) {
  testing::TempDir dir;
  JobStore store(dir.path());
  // linger returns false when its wait runs out, and true once stop has been called, even with an
  // hour still left.
  EXPECT_FALSE(store.linger(std::chrono::milliseconds(1)));
  store.stop();
  EXPECT_TRUE(store.linger(std::chrono::hours(1)));
}

}  // namespace
}  // namespace orvane::local
