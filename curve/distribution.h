#pragma once
// How a level's salaries spread: exact quantiles over every salary, never estimated. A quantile
// lies between the two closest ranks, as a spreadsheet's PERCENTILE (PERCENTILE.INC) gives it
// and as Python's statistics.quantiles(method="inclusive") does.
#include <cstddef>
#include <span>

namespace dorka::curve {

// The i-th of n quantiles of ascending values (i = 1 and n = 4: the first quartile; i = 1 and
// n = 10: the 10th percentile); NaN for none.
double quantileOfSorted(std::span<const double> sorted, std::size_t i, std::size_t n);

struct SalaryDistribution {
  double lowest = 0;
  double p10 = 0;
  double q1 = 0;
  double median = 0;
  double q3 = 0;
  double p90 = 0;
  double highest = 0;
};

// Of ascending values; NaN throughout for none.
SalaryDistribution distributionOfSorted(std::span<const double> sorted);

}  // namespace dorka::curve
