#pragma once
// The pay-policy chart (Qt Charts): points on the horizontal axis, monthly salary on the
// vertical; every employee as a point (past kPolicyPointLimit, the cloud of points drawn as
// cells shaded by how many employees each holds), the fitted line with its equation and R2,
// the tolerance corridor, the market's P25/P50/P75 lines when a survey is given, and the
// earlier period's line in a comparison. Numbers in the suite's style ("45,000").
#include <memory>
#include <string>

#include "curve/policy.h"
#include "curve/policy_compare.h"

class QChart;

namespace dorka::curve {

namespace policy_chart_texts {
inline constexpr const char* DefaultTitle = "Linea de politica salarial";
inline constexpr const char* PointsAxis = "Puntos HAY";
inline constexpr const char* SalaryAxis = "Salario mensual (miles)";
inline constexpr const char* Employees = "Empleados";
inline constexpr const char* Corridor = "Tolerancia";
}  // namespace policy_chart_texts

// Up to this many employees each is its own point.
inline constexpr std::size_t kPolicyPointLimit = 2000;
// Past it, the cloud is cut into this many cells across and up.
inline constexpr int kPolicyCellsAcross = 160, kPolicyCellsUp = 100;

// Needs a ChartSession. `periods` may be null.
std::unique_ptr<QChart> buildPolicyChart(const PolicyReport& report, const PolicyData& data,
                                         const PolicyPeriods* periods, const std::string& title);

}  // namespace dorka::curve
