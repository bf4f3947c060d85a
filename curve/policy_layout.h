#pragma once
// What a pay-policy chart draws of the employees, apart from what draws it: the SVG/PNG chart
// and the workbook's chart follow the same rules. Up to kEveryEmployeeUpTo employees (the
// salary curve's own limit) each is a point; past it, the points' range is cut into
// kPolicyBands bands of equal width, each drawn as the distribution of its salaries, with only
// the employees beyond the line's tolerance as points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "curve/chart_layout.h"
#include "curve/distribution.h"
#include "curve/policy.h"

namespace dorka::curve {

// The names the charts give their marks.
namespace policy_chart_texts {
inline constexpr const char* DefaultTitle = "Linea de politica salarial";
inline constexpr const char* PointsAxis = "Puntos HAY";
inline constexpr const char* SalaryAxis = "Salario mensual (miles)";
inline constexpr const char* Employees = "Empleados";
inline constexpr const char* Corridor = "Tolerancia";
inline constexpr const char* Outliers = "Fuera de tolerancia";
inline constexpr const char* Quartiles = "Cuartiles 1 a 3";
inline constexpr const char* Percentiles = "Percentiles 10 a 90";
inline constexpr const char* Median = "Mediana del tramo";
inline constexpr const char* BandMeans = "Media del tramo de puntos";
}  // namespace policy_chart_texts

inline constexpr std::size_t kPolicyBands = 20;
// Past the limit, at most this many employees below and above the tolerance per band, at even
// steps of rank from the most extreme: 20 bands, two sides, 2,000 points at most, the limit.
inline constexpr std::size_t kPolicyOutliersPerSide = 50;

inline bool drawsEveryEmployee(const PolicyData& data) {
  return data.employees() <= kEveryEmployeeUpTo;
}

// The lower edge of band `band` (0 to kPolicyBands; kPolicyBands is the highest points), as a
// spreadsheet computes it: low + (high - low) * band / kPolicyBands.
double bandEdge(double low, double high, std::size_t band);
// The band holding `points`: the last whose lower edge it reaches (the highest points are in
// the last band).
std::size_t bandOf(double points, double low, double high);

// Past the limit, the employees drawn as points: per band those beyond the tolerance, at most
// kPolicyOutliersPerSide a side. Indices into the data, ascending.
std::vector<std::uint32_t> policyOutliers(const PolicyReport& report, const PolicyData& data);

struct PolicyBand {
  double from = 0, to = 0;  // its points
  std::size_t employees = 0;
  SalaryDistribution spread;  // over every salary of the band

  double middle() const { return (from + to) / 2; }
};

// What the chart draws, worked out before anything draws, so that the data need not be held
// while Qt draws.
struct PolicyDrawing {
  std::vector<std::string> files;
  std::size_t employees = 0;
  bool everyEmployee = true;
  std::vector<std::pair<double, double>> points;  // (points, salary) of those drawn as points
  std::vector<PolicyBand> bands;                  // past the limit: those with employees
  double lowestSalary = 0, highestSalary = 0;
};

PolicyDrawing policyDrawingOf(const PolicyReport& report, const PolicyData& data);

}  // namespace dorka::curve
