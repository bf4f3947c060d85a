#pragma once
// The pay-policy lines of two periods: the same model fitted to each, and how far the line
// moved at the survey's points, or at the quartiles of the later period's points when there is
// no survey.
#include <string>
#include <vector>

#include "curve/policy.h"
#include "curve/text_table.h"

namespace dorka::curve {

struct LineChange {
  double points = 0;
  double before = 0, after = 0;  // the earlier and the later line there
  double changePercent() const { return (after / before - 1) * 100; }
};

struct PolicyPeriods {
  PolicyReport earlier;
  std::vector<std::string> earlierFiles, laterFiles;
  bool atSurvey = false;  // the changes are at the survey's points, not at the quartiles
  std::vector<LineChange> changes;
};

// The quartiles of the values (as numpy's default, linear between the closest ranks).
std::vector<double> quartiles(std::vector<double> values);

PolicyPeriods comparePolicies(PolicyReport earlier, const PolicyData& earlierData,
                              const PolicyReport& later, const PolicyData& laterData);

// The change of the line, for people or as a CSV table (after an empty record).
void printPolicyChange(const PolicyPeriods& periods, const PolicyReport& later, bool csv,
                       CsvCells cells, std::ostream& out);

}  // namespace dorka::curve
