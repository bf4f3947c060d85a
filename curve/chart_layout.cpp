/*
 * Turns the salaries of a curve into the numbers a chart draws, without any drawing library.
 * drawingOf sorts each level once, as indices, and that one ascending order feeds both the
 * distribution and the choice of points, so both depend on it being sorted. spreadOffsets and
 * niceStep are called apart from it, once the pixel scale or the span of an axis is known. No
 * state is kept between calls.
 */
#include "curve/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "curve/chart_texts.h"

namespace dorka::curve {

std::vector<std::uint32_t> bySalary(const CurveLevel& level) {
  std::vector<std::uint32_t> order(level.employees());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [&level](std::uint32_t a, std::uint32_t b) {
    return level.salaries[a] < level.salaries[b];
  });
  return order;
}

namespace {

// At most `count` of order[from, to), at even steps of rank, both ends kept.
void chooseEvenly(const std::vector<std::uint32_t>& order, std::size_t from, std::size_t to,
                  std::size_t count, std::vector<std::uint32_t>& chosen) {
  const std::size_t size = to - from;
  if (size <= count) {
    chosen.insert(chosen.end(), order.begin() + static_cast<std::ptrdiff_t>(from),
                  order.begin() + static_cast<std::ptrdiff_t>(to));
    return;
  }
  // With 301 ranks and a count of 150, k = 0 gives 0, k = 1 gives 300 / 149 = 2 and k = 149 gives
  // 300. The ranks are more than the count here, so none is chosen twice; the count must be at
  // least 2 for the division.
  for (std::size_t k = 0; k < count; ++k)
    chosen.push_back(order[from + k * (size - 1) / (count - 1)]);
}

}  // namespace

std::vector<std::uint32_t> shownEmployees(const CurveLevel& level,
                                          const std::vector<std::uint32_t>& ascending,
                                          bool everyEmployee) {
  if (everyEmployee) return ascending;
  auto salaryOf = [&level](std::uint32_t i) { return level.salaries[i]; };
  // Both binary searches need `ascending` in salary order. A salary equal to either limit is
  // within the band: `below` counts those under the minimum, and `above` is the index of the first
  // one over the maximum.
  const auto below = static_cast<std::size_t>(
      std::partition_point(ascending.begin(), ascending.end(),
                           [&](std::uint32_t i) { return salaryOf(i) < level.bandMin; }) -
      ascending.begin());
  const auto above = static_cast<std::size_t>(
      std::partition_point(ascending.begin(), ascending.end(),
                           [&](std::uint32_t i) { return salaryOf(i) <= level.bandMax; }) -
      ascending.begin());
  std::vector<std::uint32_t> shown;
  chooseEvenly(ascending, 0, below, kOutliersPerSide, shown);
  chooseEvenly(ascending, above, ascending.size(), kOutliersPerSide, shown);
  return shown;
}

std::vector<double> spreadOffsets(const std::vector<double>& ascending, double salaryPerPixel,
                                  double levelPerPixel, double diameter, double halfWidth) {
  std::vector<double> offsets(ascending.size(), 0);
  // The floor keeps the row height above zero; at zero `last` would not move past `first` and the
  // loop would not end.
  const double rowHeight = std::max(salaryPerPixel * diameter, 1e-12);
  std::size_t first = 0;
  bool shifted = false;
  while (first < ascending.size()) {
    std::size_t last = first;
    while (last < ascending.size() && ascending[last] - ascending[first] < rowHeight) ++last;
    const std::size_t count = last - first;
    double step = levelPerPixel * diameter;
    if (count > 1 && static_cast<double>(count - 1) * step > 2 * halfWidth) {
      step = 2 * halfWidth / static_cast<double>(count - 1);
    }
    // Every other row half a step aside, so that rows close together interleave.
    const double shift = shifted && count % 2 == 1 ? step / 2 : 0;
    for (std::size_t k = 0; k < count; ++k) {
      const double side = k % 2 == 1 ? 1 : -1;
      // Slots run outwards from the middle: 0, 1, -1, 2, -2 for five points, and 0.5, -0.5, 1.5,
      // -1.5 for four, which leaves the level's line free between the first two.
      const double slot = count % 2 == 1 ? static_cast<double>((k + 1) / 2) * side
                                         : (static_cast<double>(k / 2) + 0.5) * -side;
      offsets[first + k] = std::clamp(slot * step + shift, -halfWidth, halfWidth);
    }
    shifted = !shifted;
    first = last;
  }
  return offsets;
}

CurveDrawing drawingOf(const CurveData& data) {
  CurveDrawing drawing;
  drawing.title = curveTitle(data, "");
  drawing.everyEmployee = drawsEveryEmployee(data);
  for (const CurveLevel& level : data.levels) {
    LevelDrawing& d = drawing.levels.emplace_back();
    d.label = level.label;
    d.employees = level.employees();
    d.bandMin = level.bandMin;
    d.bandMax = level.bandMax;
    const std::vector<std::uint32_t> ascending = bySalary(level);
    std::vector<double> salaries;
    salaries.reserve(ascending.size());
    for (const std::uint32_t i : ascending) salaries.push_back(level.salaries[i]);
    d.spread = distributionOfSorted(salaries);
    for (const std::uint32_t i : shownEmployees(level, ascending, drawing.everyEmployee)) {
      d.shown.push_back(level.salaries[i]);
    }
  }
  return drawing;
}

// Both arguments must be positive, as a logarithm is taken. A span of 100 over 8 ticks gives raw
// 12.5 and power 10, so 20 is the first step not below it; a raw step of 60 passes 50 and gives
// 100.
double niceStep(double span, int ticks) {
  const double raw = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (raw <= factor * power) return factor * power;
  }
  return 10 * power;
}

}  // namespace dorka::curve
