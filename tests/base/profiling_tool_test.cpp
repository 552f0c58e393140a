/*
 * Feeds a step timer hand-made clock points so that times and percentages can be compared as exact
 * log text; the process-wide functions take no time from the caller, so their test checks just the
 * parts of the line that do not depend on it.
 */
#include "profiling_tool.h"

#include <gtest/gtest.h>

#include "log_capture.h"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Clock = StepTimeline::Clock;

TEST(ProfilingToolTest, MarksWriteLineTimelineAndStep) {
  const Clock::time_point start{};
  StepTimeline timeline(start);
  testing::LogCapture log;
  timeline.mark(7, "read workbook", start + 1500ms);
  // 66 s on the timeline, less the 1.5 s of the first mark, leaves a step of 64.5 s, written
  // 01m4.50s.
  timeline.mark(1234, "search", start + 66s);
  EXPECT_EQ(log.text(),
            "line    7: timeline=1.50s step_used=1.50s message=read workbook\n"
            "line 1234: timeline=01m6.00s step_used=01m4.50s message=search\n");
}

TEST(ProfilingToolTest, StatsListTheTenLongestStepsAndKeepOnlyThem) {
  const Clock::time_point start{};
  StepTimeline timeline(start);
  testing::LogCapture log;
  timeline.print_stats();
  EXPECT_EQ(log.text(), "");  // nothing recorded, nothing written

  // Steps of 1 s, 2 s, ... 12 s on lines 1 ... 12: total 78 s.
  Clock::time_point now = start;
  for (int line = 1; line <= 12; ++line) {
    now += std::chrono::seconds(line);
    timeline.mark(line, "step " + std::to_string(line), now);
  }
  testing::LogCapture stats;
  timeline.print_stats();
  const std::string text = stats.text();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "-----------------total=01m18.00s-----------top 10 step----------------------------\n");
  // The share is of all twelve steps, 12 / 78 = 15.38%, not of the 75 s that the ten kept steps
  // add up to.
  EXPECT_NE(text.find("\nline   12: step_used=12.00s percent=15.38% message=step 12\n"
                      "line   11: step_used=11.00s percent=14.10% message=step 11\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nline    3: step_used=3.00s percent=3.85% message=step 3\n"), std::string::npos);
  EXPECT_EQ(text.find("step 2\n"), std::string::npos);
  // The line break matters: without it step 1 would also match step 10, 11 and 12.
  EXPECT_EQ(text.find("step 1\n"), std::string::npos);

  const std::vector<StepTimeline::Record> kept = timeline.records();
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front().line, 12);
  EXPECT_EQ(kept.back().line, 3);
}

TEST(ProfilingToolTest, TheProcessWideMarkNamesTheCallersLine) {
  testing::LogCapture log;
  // Has to stay directly above the call, since the expected number is this line plus one.
  const int line = __LINE__ + 1;
  _profiling_print_debug_timing_info("here");
  EXPECT_EQ(log.text().rfind(fmt::format("line {:4}: timeline=", line), 0), 0u) << log.text();
  EXPECT_NE(log.text().find("message=here\n"), std::string::npos);
  _profiling_print_stats();
  // One record means that nothing else in this process may have marked the shared timeline before.
  EXPECT_EQ(profiling_timeline().records().size(), 1u);
}

}  // namespace
}  // namespace velk
