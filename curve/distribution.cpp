/*
 * Computes quantiles of values already sorted ascending, by interpolating between neighbouring
 * ranks; nothing here sorts them or checks their order.
 */
#include "curve/distribution.h"

#include <limits>

namespace dorka::curve {

double quantileOfSorted(std::span<const double> sorted, std::size_t i, std::size_t n) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  if (sorted.size() == 1) return sorted.front();
  // In whole numbers, so that the position is exact: rank i*m/n, i*m%n n-ths of the way on.
  const std::size_t m = sorted.size() - 1;
  const std::size_t j = i * m / n;
  const std::size_t delta = i * m % n;
  if (delta == 0) return sorted[j];
  // For the first quartile of 10, 20, 30, 40: m = 3, j = 0, delta = 3, giving (10*1 + 20*3) / 4 =
  // 17.5. With i at most n, a remainder means j < m, so sorted[j + 1] exists.
  return (sorted[j] * static_cast<double>(n - delta) + sorted[j + 1] * static_cast<double>(delta)) /
         static_cast<double>(n);
}

SalaryDistribution distributionOfSorted(std::span<const double> sorted) {
  if (sorted.empty()) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    return {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  }
  return {sorted.front(),
          quantileOfSorted(sorted, 1, 10),
          quantileOfSorted(sorted, 1, 4),
          quantileOfSorted(sorted, 1, 2),
          quantileOfSorted(sorted, 3, 4),
          quantileOfSorted(sorted, 9, 10),
          sorted.back()};
}

}  // namespace dorka::curve
