/*
 * Turns a finished comparison into a chart by walking its levels in order, with a level's rank,
 * not its value, as its x. A first pass gathers the axis labels and the salary range; the next
 * draws the bands and notes whether any differs between the periods, which decides how many
 * midpoint curves follow. A last pass lays the quartile boxes and medians over them. A figure that
 * is NaN, for a level one period lacks, gets no mark.
 */
#include "curve/compare_chart.h"

#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <algorithm>
#include <cmath>

#include "curve/chart_parts.h"
#include "curve/chart_texts.h"

namespace dorka::curve {

namespace {

// In level steps: each period's half of the level, and the bars within it.
constexpr double kSideOffset = 0.2;
// Spans the same width as two side bands: 0.2 + 0.18 = 0.38. Side by side, those leave a gap of
// 0.04 at the centre of the level.
constexpr double kBandHalfWidth = 0.38;
constexpr double kSideBandHalfWidth = 0.18;
constexpr double kBoxHalfWidth = 0.1;

// The two looks below are filled by position, so a change in the order of these fields must be
// made there too.
struct PeriodLook {
  QColor band, bandBorder, box, median, midpoint;
  Qt::PenStyle curve;
};

const PeriodLook kEarlier{{150, 150, 150, 50}, {120, 120, 120}, {120, 120, 120, 120},
                          {240, 180, 110},     {130, 130, 130}, Qt::DashLine};
const PeriodLook kLater{{70, 130, 180, 60}, {70, 130, 180}, {25, 60, 120, 120},
                        {230, 120, 0},      {25, 60, 120},  Qt::SolidLine};
const QColor kSameBand{70, 130, 180, 45};

QString named(const char* kind, const std::string& period) {
  return QString::fromStdString(std::string(kind) + " " + period);
}

// One period's marks of a level: its box and median, at x.
void addSide(parts::Legend& legend, double x, double q1, double q3, double median,
             const std::string& period, const PeriodLook& look) {
  // NaN means the period has nobody in this level, so the quartiles are missing as well.
  if (std::isnan(median)) return;
  legend.add(parts::bar(named(compare_chart_texts::Spread, period), x, kBoxHalfWidth, q1, q3,
                        look.box, QPen(look.bandBorder, 1)));
  // Takes the box's name, so that the two share one legend entry.
  legend.add(parts::line(named(compare_chart_texts::Spread, period),
                         {{x - kBoxHalfWidth, median}, {x + kBoxHalfWidth, median}},
                         QPen(look.median, 3)));
}

}  // namespace

std::unique_ptr<QChart> buildComparisonChart(const CurveComparison& comparison,
                                             const std::string& title) {
  auto chart = std::make_unique<QChart>();
  parts::titled(*chart, title);
  // Each entry names a period: at the side, where the names are not cut short.
  chart->legend()->setAlignment(Qt::AlignRight);
  // Without levels the range below would stay infinite, which no axis can show; the chart keeps
  // only its title.
  if (comparison.levels.empty()) return chart;
  const std::string& before = comparison.earlierName;
  const std::string& after = comparison.laterName;

  // A label's position here is the x at which its level is drawn below.
  std::vector<std::string> labels;
  double low = INFINITY, high = -INFINITY;
  for (const LevelChange& level : comparison.levels) {
    labels.push_back(level.level);
    // Quartiles can lie outside the band, so both count: a band from 1000 with a first quartile of
    // 900 puts low at 900.
    for (const double y : {level.bandMinBefore, level.bandMinAfter, level.q1Before, level.q1After,
                           level.medianBefore, level.medianAfter}) {
      if (!std::isnan(y)) low = std::min(low, y);
    }
    for (const double y : {level.bandMaxBefore, level.bandMaxAfter, level.q3Before, level.q3After,
                           level.medianBefore, level.medianAfter}) {
      if (!std::isnan(y)) high = std::max(high, y);
    }
  }
  auto* salaries = parts::salaryAxis("Salario mensual (miles)", low, high);
  auto* levels = parts::levelAxis("Nivel salarial", labels, {});

  parts::Legend legend(*chart);
  bool allSame = true;
  for (std::size_t rank = 0; rank < comparison.levels.size(); ++rank) {
    const LevelChange& level = comparison.levels[rank];
    const auto x = static_cast<double>(rank);
    const bool both = !std::isnan(level.bandMaxBefore) && !std::isnan(level.bandMaxAfter);
    if (both && level.sameBand()) {
      legend.add(parts::bar(compare_chart_texts::SameBand, x, kBandHalfWidth, level.bandMinAfter,
                            level.bandMaxAfter, kSameBand, QPen(kLater.bandBorder, 1)));
      continue;
    }
    // Reached also by a level that only one period has, so one such level is enough to split the
    // midpoint curve in two.
    allSame = false;
    if (!std::isnan(level.bandMaxBefore)) {
      legend.add(parts::bar(named(compare_chart_texts::Band, before), x - kSideOffset,
                            kSideBandHalfWidth, level.bandMinBefore, level.bandMaxBefore,
                            kEarlier.band, QPen(kEarlier.bandBorder, 1, Qt::DashLine)));
    }
    if (!std::isnan(level.bandMaxAfter)) {
      legend.add(parts::bar(named(compare_chart_texts::Band, after), x + kSideOffset,
                            kSideBandHalfWidth, level.bandMinAfter, level.bandMaxAfter, kLater.band,
                            QPen(kLater.bandBorder, 1)));
    }
  }
  // The midpoint curves: one when no band changed, else each period's.
  auto curveOf = [&](bool later) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t rank = 0; rank < comparison.levels.size(); ++rank) {
      const LevelChange& level = comparison.levels[rank];
      const double y = later ? level.bandMidAfter : level.bandMidBefore;
      // A skipped level leaves the ranks of the others alone: with points at 0 and 2 the line runs
      // straight over 1.
      if (!std::isnan(y)) points.emplace_back(static_cast<double>(rank), y);
    }
    return points;
  };
  if (allSame) {
    // Here every level has both bands with equal ends, so the later points serve for both periods.
    QLineSeries* same =
        parts::line(compare_chart_texts::SameMidpoint, curveOf(true), QPen(kLater.midpoint, 2));
    same->setPointsVisible(true);
    legend.add(same);
  } else {
    for (const bool later : {false, true}) {
      const PeriodLook& look = later ? kLater : kEarlier;
      QLineSeries* curve = parts::line(named(compare_chart_texts::Midpoint, later ? after : before),
                                       curveOf(later), QPen(look.midpoint, 2, look.curve));
      curve->setPointsVisible(true);
      legend.add(curve);
    }
  }
  // A separate pass, so that the boxes are added after all bands and curves and are not covered by
  // them. They keep their side offset even over a single shared band.
  for (std::size_t rank = 0; rank < comparison.levels.size(); ++rank) {
    const LevelChange& level = comparison.levels[rank];
    const auto x = static_cast<double>(rank);
    addSide(legend, x - kSideOffset, level.q1Before, level.q3Before, level.medianBefore, before,
            kEarlier);
    addSide(legend, x + kSideOffset, level.q1After, level.q3After, level.medianAfter, after,
            kLater);
  }
  // Comes last because Qt can attach an axis only to a series that is already in the chart.
  parts::attachAll(*chart, levels, salaries);
  return chart;
}

}  // namespace dorka::curve
