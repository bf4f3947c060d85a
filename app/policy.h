#pragma once
// `dorka curve --policy`: the pay-policy line of salary-curve files, with the command's
// messages and exit statuses (curve_status).
#include <iosfwd>
#include <string>
#include <vector>

#include "curve/policy.h"
#include "curve/text_table.h"

namespace dorka::app {

struct PolicyRequest {
  std::vector<std::string> files;
  std::string market;   // the survey CSV; empty: none
  std::string compare;  // the salary-curve file of an earlier period; empty: none
  std::string output;   // .xlsx, .svg or .png; empty: the summary only
  std::string title;    // of the chart; empty: its own
  int width = 0, height = 0;
  bool summary = false;
  bool csv = false;
  curve::CsvCells cells = curve::CsvCells::Escaped;
  curve::PolicyOptions options;
};

int runPolicy(const PolicyRequest& request, std::ostream& out, std::ostream& err);

}  // namespace dorka::app
