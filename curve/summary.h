#pragma once
// The band summary of a salary curve, one row per salary level.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "curve/data.h"
#include "curve/distribution.h"
#include "curve/text_table.h"

namespace dorka::curve {

// Amounts in thousands, as the file holds them. Positions are medians over the level's
// employees, each measured against the band of its own line.
struct LevelSummary {
  std::string level;
  std::size_t employees = 0;
  double bandMin = 0, bandMid = 0, bandMax = 0;  // the level's band (CurveLevel)
  double medianSalary = 0;
  double meanSalary = 0;
  double medianPositionPercent = 0;  // salary in percent of the band maximum
  double medianCompaRatio = 0;       // salary over the band midpoint; NaN without a midpoint
  std::size_t belowMin = 0;
  std::size_t aboveMax = 0;
  // How the salaries spread (distribution.h): the 10th percentile, the quartiles, the 90th.
  double p10Salary = 0, q1Salary = 0, q3Salary = 0, p90Salary = 0;
};

// The middle value, or the mean of the two middle values; NaN for none.
double median(std::vector<double> values);

std::vector<LevelSummary> summarize(const CurveData& data);
LevelSummary summarize(const CurveLevel& level);

// The headings of the summary's columns, in the order of LevelSummary, for people (the table,
// the workbook) and for programs (the CSV).
const std::vector<std::string>& summaryHeadings();
const std::vector<std::string>& summaryCsvNames();

void printSummaryTable(const std::vector<LevelSummary>& rows, std::ostream& out);
void printSummaryCsv(const std::vector<LevelSummary>& rows, std::ostream& out,
                     CsvCells cells = CsvCells::Escaped);

}  // namespace dorka::curve
