#pragma once
// The pay-policy chart (Qt Charts): points on the horizontal axis, monthly salary on the
// vertical; every employee as a point (past the limit of policy_layout.h, each band of points
// as the distribution of its salaries, with the employees beyond the tolerance as points), the
// fitted line with its equation and R2, the tolerance corridor, the market's P25/P50/P75 lines
// when a survey is given, and the earlier period's line in a comparison. Numbers in the suite's
// style ("45,000").
#include <memory>
#include <string>

#include "curve/policy.h"
#include "curve/policy_compare.h"
#include "curve/policy_layout.h"

class QChart;

namespace dorka::curve {

// Needs a ChartSession. `periods` may be null.
std::unique_ptr<QChart> buildPolicyChart(const PolicyReport& report, const PolicyDrawing& drawing,
                                         const PolicyPeriods* periods, const std::string& title);

}  // namespace dorka::curve
