/*
 * Draws a one-line progress bar by going back to the start of the line and writing over it, at
 * most once per interval until the run ends. finishProgress() belongs after the last redraw: it
 * ends the line only if a bar was drawn.
 */
#include "app/progress_view.h"

#include <fmt/format.h>
#include <ostream>

#include "app/signals.h"

namespace dorka::app {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

ProgressView::ProgressView(std::ostream& err, bool showProgress) : err_(err), show_(showProgress) {}

void ProgressView::redisplay(const Loc& loc, const RunCounts& counts) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  // The end is always drawn, so the bar the user is left with says 100 %.
  if (drawn_ && !counts.ended && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  drawn_ = true;
  const int percent = counts.percent();
  // Rounds down: 50 % fills 15 of the 30 cells, 99 % only 29.
  const int filled = percent * kBarWidth / 100;
  err_ << fmt::format("\r[{:#<{}}{:<{}}] {:3}%  {} lineas", "", filled, "", kBarWidth - filled,
                      percent, loc.CTLPRC.rowsWritten)
       << std::flush;
}

bool ProgressView::interruptRequested() {
  return interruptSignal() != 0;
}

void ProgressView::finishProgress() {
  if (drawn_) err_ << "\n" << std::flush;
  drawn_ = false;
}

}  // namespace dorka::app
