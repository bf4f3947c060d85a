/*
 * Works out what a pay-policy chart shows of the employees before anything is drawn.
 * policyDrawingOf either copies every employee as a point or, past the limit, takes its points
 * from policyOutliers and gathers the salaries band by band for their distributions. Both halves
 * place an employee with bandOf, which compares against bandEdge, so the points and the bands
 * agree on where a band starts.
 */
#include "curve/policy_layout.h"

#include <algorithm>
#include <numeric>

namespace dorka::curve {

double bandEdge(double low, double high, std::size_t band) {
  return low + (high - low) * static_cast<double>(band) / static_cast<double>(kPolicyBands);
}

// Walks up the edges bandEdge gives instead of dividing, so rounding cannot put an employee in a
// band whose stored edges exclude it. From 100 to 300 the bands are 10 wide, so 110 lands in band
// 1. When low equals high, everyone ends in the last band.
std::size_t bandOf(double points, double low, double high) {
  std::size_t band = 0;
  while (band + 1 < kPolicyBands && points >= bandEdge(low, high, band + 1)) ++band;
  return band;
}

namespace {

// At most `count` of `order`, at even steps of rank, both ends kept.
void chooseEvenly(const std::vector<std::uint32_t>& order, std::size_t count,
                  std::vector<std::uint32_t>& chosen) {
  if (order.size() <= count) {
    chosen.insert(chosen.end(), order.begin(), order.end());
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    // With 120 ranks and a count of 50, k = 1 takes rank 119 / 49 = 2 and k = 49 takes rank 119.
    // The early return leaves more ranks than count here, so the step exceeds 1 and no rank
    // repeats.
    chosen.push_back(order[k * (order.size() - 1) / (count - 1)]);
  }
}

}  // namespace

std::vector<std::uint32_t> policyOutliers(const PolicyReport& report, const PolicyData& data) {
  std::vector<std::vector<std::uint32_t>> below(kPolicyBands), above(kPolicyBands);
  std::vector<double> percent(data.employees());
  for (std::size_t i = 0; i < data.employees(); ++i) {
    percent[i] = percentOfLine(report.line, data.points[i], data.salary[i]);
    const LinePlace place = placeAgainstLine(percent[i], report.tolerance);
    if (place == LinePlace::Within) continue;
    const std::size_t band = bandOf(data.points[i], report.minPoints, report.maxPoints);
    (place == LinePlace::Below ? below : above)[band].push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<std::uint32_t> chosen;
  for (std::size_t band = 0; band < kPolicyBands; ++band) {
    // The most extreme first; among equal percents, the order read.
    std::stable_sort(below[band].begin(), below[band].end(),
                     [&](std::uint32_t a, std::uint32_t b) { return percent[a] < percent[b]; });
    std::stable_sort(above[band].begin(), above[band].end(),
                     [&](std::uint32_t a, std::uint32_t b) { return percent[a] > percent[b]; });
    chooseEvenly(below[band], kPolicyOutliersPerSide, chosen);
    chooseEvenly(above[band], kPolicyOutliersPerSide, chosen);
  }
  // The picks come out band by band; sorting restores the data's order. No index repeats, since an
  // employee enters one side of one band.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

PolicyDrawing policyDrawingOf(const PolicyReport& report, const PolicyData& data) {
  PolicyDrawing drawing;
  drawing.files = data.files;
  drawing.employees = data.employees();
  drawing.everyEmployee = drawsEveryEmployee(data);
  // minmax_element would return end iterators here, which must not be dereferenced.
  if (data.employees() == 0) return drawing;
  const auto [lowest, highest] = std::minmax_element(data.salary.begin(), data.salary.end());
  drawing.lowestSalary = *lowest;
  drawing.highestSalary = *highest;
  if (drawing.everyEmployee) {
    for (std::size_t i = 0; i < data.employees(); ++i) {
      drawing.points.emplace_back(data.points[i], data.salary[i]);
    }
    return drawing;
  }
  for (const std::uint32_t i : policyOutliers(report, data)) {
    drawing.points.emplace_back(data.points[i], data.salary[i]);
  }
  // The salaries gathered band after band (a counting sort), each band's then sorted.
  const double low = report.minPoints, high = report.maxPoints;
  std::vector<std::uint8_t> bandOfEmployee(data.employees());
  std::vector<std::size_t> start(kPolicyBands + 1, 0);
  for (std::size_t i = 0; i < data.employees(); ++i) {
    bandOfEmployee[i] = static_cast<std::uint8_t>(bandOf(data.points[i], low, high));
    // Counted one slot higher, so that the running sum leaves in start[b] the employees of the
    // bands before b: counts of 3, 0 and 2 become 0, 3, 3, 5.
    ++start[bandOfEmployee[i] + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<double> salaries(data.employees());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < data.employees(); ++i) {
    salaries[next[bandOfEmployee[i]]++] = data.salary[i];
  }
  bandOfEmployee = {};
  for (std::size_t band = 0; band < kPolicyBands; ++band) {
    // An empty band has no first salary for &*first to point at.
    if (start[band] == start[band + 1]) continue;
    const auto first = salaries.begin() + static_cast<std::ptrdiff_t>(start[band]);
    const auto last = salaries.begin() + static_cast<std::ptrdiff_t>(start[band + 1]);
    std::sort(first, last);
    PolicyBand b;
    b.from = bandEdge(low, high, band);
    b.to = bandEdge(low, high, band + 1);
    b.employees = start[band + 1] - start[band];
    b.spread = distributionOfSorted(std::span<const double>(&*first, b.employees));
    drawing.bands.push_back(std::move(b));
  }
  return drawing;
}

}  // namespace dorka::curve
