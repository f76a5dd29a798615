/*
 * End-to-end tests of the run driver against a FakeService. run_in_process runs the client on the
 * given arguments and captures its exit code, standard output and error, while the service records
 * every request it receives. The fixture supplies a temporary directory holding two images and a
 * service, and args() builds a sequence run with --poll 0 against them. The cases cover help,
 * parser errors, classification, the health check with its output, failure, timeout and redirect,
 * and render_json.
 */
#include "cli/run_driver.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "cli/options.h"
#include "support/fake_service.h"
#include "support/job_script.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;

using testing::FakeService;
using testing::record;
using testing::Reply;
using testing::run_in_process;
using testing::RunResult;

// The help text as printed: the generated help plus one newline.
std::string help_text() {
  return make_options().help() + "\n";
}

// "METHOD path" strings, so a whole sequence of requests compares in one assertion.
std::vector<std::string> paths_of(const std::vector<testing::Request>& requests) {
  std::vector<std::string> paths;
  for (const auto& r : requests) paths.push_back(r.method + " " + r.path);
  return paths;
}

class RunDriver : public ::testing::Test {
 protected:
  // Extra options come before the image paths; --poll 0 is floored at 0.05 s, so scripted jobs end
  // quickly.
  std::vector<std::string> args(std::vector<std::string> extra) {
    std::vector<std::string> a{"--url", service.url(), "--mode", "sequence", "--poll", "0"};
    a.insert(a.end(), extra.begin(), extra.end());
    for (const std::string& p : images) a.push_back(p);
    return a;
  }

  // Declared before images, since images is initialised from it.
  testing::TempDir dir;
  std::vector<std::string> images = testing::two_images(dir);
  FakeService service;
};

TEST_F(RunDriver, HelpIsShownAndNothingElseHappens) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Help is shown with code 0 when asked for, even alongside a complete valid run, and with code 3
  // when there are no arguments or no --mode; in the last case "sequence" is just a path.
  const Case cases[] = {
      {{}, 3},
      {{"--help"}, 0},
      {{"-h"}, 0},
      {args({"--help"}), 0},
      {{"--url", service.url(), "sequence", "a.png"}, 3},  // no mode
  };
  for (const Case& c : cases) {
    const RunResult r = run_in_process(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, help_text());
    EXPECT_EQ(r.err, "");
  }
  // Help ends the run before any request, including the health check.
  EXPECT_TRUE(service.requests().empty());
}

// A parser error gives code 3 and a single line on standard error even when --help is also given;
// "--help --mode" fails because --mode has no value.
TEST_F(RunDriver, ParserErrorsWinOverHelp) {
  const std::vector<std::string> cases[] = {
      {"--bogus", "--help"}, {"--poll", "abc", "--help"}, {"--help", "--mode"}};
  for (const auto& c : cases) {
    const RunResult r = run_in_process(c);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // The message is the parser's own text, including its curly quotes.
  EXPECT_EQ(run_in_process({"--bogus"}).err, "Option \u2018bogus\u2019 does not exist\n");
  EXPECT_TRUE(service.requests().empty());
}

// Video mode with no path fails classification before the health check is sent.
TEST_F(RunDriver, ClassificationErrorMakesNoRequest) {
  const RunResult r = run_in_process({"--url", service.url(), "--mode", "video"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "video: exactly one video file path required\n");
  EXPECT_TRUE(service.requests().empty());
}

// A health body that parses as strict JSON is shown pretty-printed with sorted keys; anything else
// is shown raw, so an empty body prints only a newline and a trailing comment forces raw output.
// Each case uses its own service so that request lists stay separate, and -o sends the final
// record to a file so that standard output starts with the health output.
TEST_F(RunDriver, HealthAnswerIsShownRenderedOrRaw) {
  struct Case {
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {R"({"z":1,"ok":true})", "{\n  \"ok\": true,\n  \"z\": 1\n}\n"},
      {"not json", "not json\n"},
      {"", "\n"},
      {"{\"a\":1} // comment", "{\"a\":1} // comment\n"},
  };
  for (const Case& c : cases) {
    FakeService s;
    testing::script_job(s, {record("done")});
    s.script("GET /api/health", {{200, c.body}});
    std::vector<std::string> a = {"--url",    s.url(),  "--mode",
                                  "sequence", "-o",     (dir.path() / "out.json").string(),
                                  images[0],  images[1]};
    const RunResult r = run_in_process(a);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.shown, 0), 0u) << r.out;
    EXPECT_EQ(paths_of(s.requests()),
              (std::vector<std::string>{"GET /api/health", "POST /api/jobs", "GET /api/jobs/j1"}));
  }
}

// With -q, standard output starts with the final record, although the health request is still
// made; --skip-health makes the POST the first request.
TEST_F(RunDriver, QuietSilencesHealthAndSkipHealthMakesNoRequest) {
  testing::script_job(service, {record("done")});
  RunResult r = run_in_process(args({"-q"}));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("{\n  \"job_id\"", 0), 0u) << "only the final record: " << r.out;
  EXPECT_EQ(service.requests().front().path, "/api/health");

  FakeService skipping;
  testing::script_job(skipping, {record("done")});
  r = run_in_process(
      {"--url", skipping.url(), "--mode", "sequence", "--skip-health", images[0], images[1]});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(skipping.requests().front().path, "/api/jobs");
}

// The body, with its embedded NUL, must be echoed byte for byte after the status line, and no
// request follows the health check.
TEST_F(RunDriver, HealthFailureEndsTheRunWithCode2) {
  testing::script_job(service, {record("done")});
  service.script("GET /api/health", {{503, "busy\0z"s}});
  RunResult r = run_in_process(args({}));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "GET /api/health HTTP 503\nbusy\0z\n"s);
  EXPECT_EQ(service.requests().size(), 1u);
}

// Destroying the service at the end of the scope leaves a URL with nothing listening. The health
// GET fails first; with --skip-health, the POST error appears instead.
TEST_F(RunDriver, ServiceNotListening) {
  std::string url;
  {
    FakeService gone;
    url = gone.url();
  }
  RunResult r = run_in_process({"--url", url, "--mode", "sequence", images[0], images[1]});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "GET failed: Couldn't connect to server\n");
  r = run_in_process({"--url", url, "--mode", "sequence", "--skip-health", images[0], images[1]});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "POST /api/jobs failed: Couldn't connect to server\n");
}

// A limit of 0.2 rounds up to one whole second, so the run takes at least about 0.9 s, yet ends
// well before the 10 s scripted delay.
TEST_F(RunDriver, HealthTimeoutHoldsToTheSecond) {
  service.script("GET /api/health", {{200, "{}", std::chrono::seconds(10)}});
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_in_process(args({"--http-timeout", "0.2"}));
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("GET failed: Timeout was reached\n", 0), 0u) << r.err;
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 3.0);
}

// Redirects are followed, so the body shown is the one from "/elsewhere", not the empty 302 body.
TEST_F(RunDriver, HealthRedirectIsFollowed) {
  testing::script_job(service, {record("done")});
  service.script("GET /api/health", {{302, "", {}, "/elsewhere"}});
  service.script("GET /elsewhere", {{200, R"({"moved":true})"}});
  const RunResult r = run_in_process(args({}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\n  \"moved\": true\n}\n", 0), 0u);
}

// Two-space indentation, sorted keys, é kept as raw UTF-8, quotes and tab escaped, and no final
// newline; text that is not valid UTF-8 makes rendering throw type_error.
TEST(RenderJson, IndentsSortsKeepsUtf8AndHasNoFinalNewline) {
  const auto value = nlohmann::json::parse(
      R"({"stage":"x","status":"done","a":{"n":[1,2.5,null],"e":{},"l":[]},"u":"caf\u00e9 \"q\"\t"})");
  EXPECT_EQ(render_json(value),
            "{\n"
            "  \"a\": {\n"
            "    \"e\": {},\n"
            "    \"l\": [],\n"
            "    \"n\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      null\n"
            "    ]\n"
            "  },\n"
            "  \"stage\": \"x\",\n"
            "  \"status\": \"done\",\n"
            "  \"u\": \"caf\xc3\xa9 \\\"q\\\"\\t\"\n"
            "}");
  EXPECT_EQ(render_json(nlohmann::json::object()), "{}");
  EXPECT_EQ(render_json(nlohmann::json::array()), "[]");
  EXPECT_THROW(render_json(nlohmann::json("bad \xff")), nlohmann::json::type_error);
}

}  // namespace
}  // namespace orvane
