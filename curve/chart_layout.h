#pragma once
// Where the marks of a salary-curve chart stand, apart from what draws them: the SVG/PNG chart
// and the workbook's chart follow the same rules.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve/data.h"
#include "curve/distribution.h"

namespace dorka::curve {

// Up to this many employees a chart draws each one as a point; past it, each level as its
// distribution (band, quartile box, 10th to 90th percentiles, median) with the salaries beyond
// the band as points. Around 2,000 points the levels of a chart 1,200 pixels wide turn into
// solid blocks that hide their medians.
inline constexpr std::size_t kEveryEmployeeUpTo = 2000;
// Past it, at most this many salaries beyond the band, below it and above it, are drawn per
// level, at even steps of rank from the most extreme: more would be a blot.
inline constexpr std::size_t kOutliersPerSide = 150;

inline bool drawsEveryEmployee(const CurveData& data) {
  return data.employees() <= kEveryEmployeeUpTo;
}

// The level's employees (indices into its arrays) by ascending salary, the order read among
// equal salaries.
std::vector<std::uint32_t> bySalary(const CurveLevel& level);

// Of those, the ones drawn as points, by ascending salary: every one, or only those beyond the
// level's band (at most kOutliersPerSide a side).
std::vector<std::uint32_t> shownEmployees(const CurveLevel& level,
                                          const std::vector<std::uint32_t>& ascending,
                                          bool everyEmployee);

// Offsets from the level's line, in level steps, for ascending salaries drawn as points of
// `diameter` pixels: salaries closer than a diameter share a row, and a row's points stand side
// by side from the middle outwards, closer together when the row is wider than 2 * halfWidth.
std::vector<double> spreadOffsets(const std::vector<double>& ascending, double salaryPerPixel,
                                  double levelPerPixel, double diameter, double halfWidth);

// What a chart draws of a level, worked out from the curve before anything draws, so that the
// curve need not be held while Qt draws: a few numbers and the salaries shown as points.
struct LevelDrawing {
  std::string label;
  std::size_t employees = 0;
  double bandMin = 0, bandMax = 0;
  SalaryDistribution spread;  // over every salary of the level
  std::vector<double> shown;  // the salaries drawn as points, ascending

  double bandMid() const { return (bandMin + bandMax) / 2; }
};

struct CurveDrawing {
  std::string title;  // the curve's own title (curveTitle)
  bool everyEmployee = true;
  std::vector<LevelDrawing> levels;  // by level value, lowest first
};

CurveDrawing drawingOf(const CurveData& data);

// A step between an axis's ticks: 1, 2 or 5 times a power of ten, about `ticks` over `span`.
double niceStep(double span, int ticks);

}  // namespace dorka::curve
