/*
 * Tests the command-line option table and the conversion of parsed options into RunSettings. They
 * cover defaults, the conversion of each option, short and long aliases, the help text, parser
 * rejections, and the rounding that whole_seconds applies to timeouts. The parse helper prepends a
 * program name and reuses one static Options object across all tests.
 */
#include "cli/options.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The parser treats argv[0] as the program name, so the first real argument goes in second place.
cxxopts::ParseResult parse(std::vector<std::string> args) {
  static cxxopts::Options options = make_options();
  std::vector<const char*> argv{"cpu-orvane-client"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return options.parse(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, DefaultsWithModeAndOnePath) {
  const RunSettings s = read_settings(parse({"--mode", "video", "clip.mp4"}));
  EXPECT_EQ(s.mode, "video");
  EXPECT_EQ(s.paths, std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(s.base_url, "http://127.0.0.1:8765");
  EXPECT_DOUBLE_EQ(s.poll_interval, 0.5);
  EXPECT_DOUBLE_EQ(s.job_timeout, 7200);
  EXPECT_EQ(s.request_timeout, 60);
  EXPECT_EQ(s.upload_timeout, 3600);
  EXPECT_FALSE(s.quiet);
  EXPECT_FALSE(s.skip_health);
  EXPECT_FALSE(s.output_path.has_value());
}

// Paths are gathered from between the options and after "--", so "-c.png" counts as a path.
// "--mode=sequence" is accepted as an attached value. "-o" with an empty string still sets
// output_path. Fractional timeouts become whole seconds rounded up: 1.2 gives 2 and 59.1 gives 60.
TEST(Options, EveryOptionReadOnceAndConverted) {
  const RunSettings s =
      read_settings(parse({"--url", "http://h:1/p/", "--mode=sequence", "a.png", "--poll", "0",
                           "--timeout", "0.5", "b.png", "--http-timeout", "1.2", "--upload-timeout",
                           "59.1", "-q", "--skip-health", "-o", "", "--", "-c.png"}));
  EXPECT_EQ(s.base_url, "http://h:1/p/");
  EXPECT_EQ(s.paths, (std::vector<std::string>{"a.png", "b.png", "-c.png"}));
  EXPECT_DOUBLE_EQ(s.poll_interval, 0);
  EXPECT_DOUBLE_EQ(s.job_timeout, 0.5);
  EXPECT_EQ(s.request_timeout, 2);
  EXPECT_EQ(s.upload_timeout, 60);
  EXPECT_TRUE(s.quiet);
  EXPECT_TRUE(s.skip_health);
  ASSERT_TRUE(s.output_path.has_value());
  EXPECT_EQ(*s.output_path, "");
}

// Both forms leave exactly one "help" count and the same settings, even with a mode and other
// options present.
TEST(Options, ShortAndLongFormsAreTheSame) {
  const auto shorts = parse({"--mode", "video", "-o", "r.json", "-q", "-h"});
  const auto longs = parse({"--mode", "video", "--output", "r.json", "--quiet", "--help"});
  for (const auto* parsed : {&shorts, &longs}) {
    EXPECT_EQ(parsed->count("help"), 1u);
    EXPECT_EQ(*read_settings(*parsed).output_path, "r.json");
    EXPECT_TRUE(read_settings(*parsed).quiet);
  }
}

// rfind with position 0 is a prefix test: the help text must begin with the identity line, and the
// word "paths" must appear nowhere in it.
TEST(Options, HelpTextShowsIdentityUsageAndOptions) {
  const std::string help = make_options().help();
  EXPECT_EQ(help.rfind("Submit jobs to orvane-web (video / image sequence / image folder)\n", 0),
            0u);
  EXPECT_NE(help.find("cpu-orvane-client [OPTION...] PATH [PATH...]"), std::string::npos);
  for (const char* name :
       {"--url", "--mode", "--poll", "--timeout", "--http-timeout", "--upload-timeout",
        "-o, --output", "-q, --quiet", "--skip-health", "-h, --help"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.find("paths"), std::string::npos);
}

// An unknown long option, a non-numeric --poll, --mode with no value, and an unknown short option
// each throw from the parser.
TEST(Options, ParserRejects) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--nope"}, {"--poll", "abc"}, {"--mode"}, {"-x"}}) {
    EXPECT_ANY_THROW(parse(args)) << args[0];
  }
}

TEST(WholeSeconds, RoundsUpToAtLeastOneAndClamps) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, int32_t> cases[] = {{0.01, 1},
                                              {1, 1},
                                              {1.2, 2},
                                              {2.5, 3},
                                              {59.1, 60},
                                              {60, 60},
                                              {0, 1},
                                              {-3, 1},
                                              {nan, 1},
                                              {-inf, 1},
                                              {2147483646.5, 2147483647},
                                              {2147483647, 2147483647},
                                              {2147483647.5, 2147483647},
                                              {1e300, 2147483647},
                                              {inf, 2147483647}};
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(whole_seconds(seconds), expected) << seconds;
  }
}

}  // namespace
}  // namespace orvane
