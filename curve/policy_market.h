#pragma once
// A salary survey: the market's 25th, 50th and 75th percentiles of the monthly salary at given
// evaluation points, read from a small CSV file ("puntos,p25,p50,p75" under a header row), and
// the pay-policy model fitted to each percentile.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curve/policy_fit.h"

namespace dorka::curve {

struct SurveyRow {
  std::size_t row = 0;  // the file's record, 1 = the header
  double points = 0, p25 = 0, p50 = 0, p75 = 0;
};

struct Survey {
  std::string path;
  std::vector<SurveyRow> rows;  // as the file lists them
};

// Reads the survey. Fields are separated by commas, or by semicolons when the header is; a
// value may use a decimal point or a decimal comma (quoted where commas separate). Empty, with
// `error` naming the row and the column, on any value that is not a positive number.
std::optional<Survey> parseSurvey(std::string_view text, const std::string& path,
                                  std::string& error);
// `unreadable`: the file could not be read at all (not its content).
std::optional<Survey> readSurvey(const std::string& path, std::string& error, bool& unreadable);

struct MarketLines {
  PolicyLine p25, p50, p75;
};

// The model through each percentile; empty, with `error` set, with fewer than two distinct
// survey points.
std::optional<MarketLines> fitMarket(PolicyModel model, const Survey& survey, std::string& error);

}  // namespace dorka::curve
