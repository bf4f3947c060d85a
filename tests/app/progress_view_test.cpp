// The command line's progress bar: the share from the whole counts, and the end always drawn.
#include <gtest/gtest.h>

#include <sstream>

#include "app/progress_view.h"

namespace dorka::app {
namespace {

TEST(ProgressViewTest, TheBarShowsTheWholeCountsAndEndsAt100) {
  std::ostringstream err;
  ProgressView view(err, true);
  Loc loc;
  // 100,000 employees: the 16-bit progress would read 3 % here; the bar reads 70 %.
  loc.REGTTL = 3;
  view.redisplay(loc, RunCounts{.done = 70000, .rows = 100000});
  EXPECT_NE(err.str().find(" 70%"), std::string::npos) << err.str();
  // Drawn at once, however soon after the last frame.
  loc.CTLPRC.rowsWritten = 100000;
  view.redisplay(loc, RunCounts{.done = 100000, .rows = 100000, .ended = true});
  view.finishProgress();
  const std::string drawn = err.str();
  EXPECT_NE(drawn.find("100%  100000 lineas\n"), std::string::npos) << drawn;
}

TEST(ProgressViewTest, NothingIsDrawnWhenNotAsked) {
  std::ostringstream err;
  ProgressView view(err, false);
  view.redisplay(Loc{}, RunCounts{.done = 1, .rows = 2, .ended = true});
  view.finishProgress();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace dorka::app
