/*
 * Fits a salary line over evaluation points and reports how employees and levels stand against it.
 * The collector turns lines into parallel vectors, one entry per usable employee, with levels held
 * as indexes into a list of labels; unusable lines are counted by reason. analyzePolicy() picks
 * the line, orders the levels and fills their figures, leaving in levelRow the way from a level
 * index to its report row. addMarket() needs that report and the same data, since it finds rows
 * through levelRow and reuses the chosen model.
 */
#include "curve/policy.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "curve/data.h"
#include "generate/number_text.h"

namespace dorka::curve {

namespace {

std::size_t index(LinePlace place) {
  return static_cast<std::size_t>(place);
}

// Levels by value, those that are no number by their text after them, lines without a level
// last.
bool levelBefore(const std::string& a, const std::string& b) {
  // An empty text comes before nothing, not even another empty one, which keeps the strict order
  // std::sort requires. Numbers go by value, so "7" precedes "10".
  if (a.empty() || b.empty()) return !a.empty() && b.empty();
  const bool na = isPlainNumber(a), nb = isPlainNumber(b);
  if (na != nb) return na;
  if (na) return readDouble(a) < readDouble(b);
  return a < b;
}

bool higherR2(const PolicyLine& a, const PolicyLine& b) {
  // NaN ranks below every number and level with another NaN; a plain a.r2 > b.r2 would make it
  // equal to everything and break the ordering.
  if (std::isnan(b.r2)) return !std::isnan(a.r2);
  return a.r2 > b.r2;
}

}  // namespace

const char* describe(PolicyExclusion exclusion) {
  switch (exclusion) {
    case PolicyExclusion::NoPoints:
      return "sin puntos HAY";
    case PolicyExclusion::PointsNotNumber:
      return "puntos HAY no numericos";
    case PolicyExclusion::PointsNotPositive:
      return "puntos HAY en cero o negativos";
    case PolicyExclusion::SalaryNotPositive:
      return "salario en cero o negativo";
  }
  return "";
}

const char* describe(LinePlace place) {
  switch (place) {
    case LinePlace::Below:
      return "bajo la linea";
    case LinePlace::Within:
      return "dentro";
    case LinePlace::Above:
      return "sobre la linea";
  }
  return "";
}

std::size_t PolicyData::excludedLines() const {
  return std::accumulate(excluded.begin(), excluded.end(), std::size_t{0});
}

std::optional<double> readPoints(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string plain(text);
  // A decimal comma is accepted: "412,5" reads as 412.5, while "1.234,5" ends up with two points
  // and is refused.
  std::replace(plain.begin(), plain.end(), ',', '.');
  if (!isPlainNumber(plain)) return std::nullopt;
  return readDouble(plain);
}

void PolicyCollector::expect(std::size_t employees) {
  const std::size_t room = data_.points.size() + employees;
  data_.points.reserve(room);
  data_.salary.reserve(room);
  data_.level.reserve(room);
  if (places_) {
    data_.file.reserve(room);
    data_.line.reserve(room);
  }
}

PolicySample PolicyData::sample(std::size_t i) const {
  return {points[i], salary[i], places() ? file[i] : 0, places() ? line[i] : 0, level[i]};
}

void PolicyCollector::startFile(const std::string& path) {
  data_.files.push_back(path);
}

void PolicyCollector::exclude(PolicyExclusion reason, std::size_t line) {
  const auto kind = static_cast<std::size_t>(reason);
  // The count goes on past kExcludedListed; only the naming of lines stops, separately for each
  // reason.
  if (data_.excluded[kind]++ < kExcludedListed) {
    data_.firstExcluded.push_back(
        {reason, static_cast<std::uint32_t>(data_.files.size() - 1), line});
  }
}

// The first failing check gives the reason, so a line with neither points nor salary counts as
// NoPoints. The negated comparisons also catch NaN.
PolicyValues policyValues(const SalaryLine& line) {
  const std::string_view pointsText = trimmedColumn(line.record, &Txn::GAI);
  if (pointsText.empty()) return {PolicyExclusion::NoPoints};
  const std::optional<double> points = readPoints(pointsText);
  if (!points) return {PolicyExclusion::PointsNotNumber};
  if (!(*points > 0)) return {PolicyExclusion::PointsNotPositive};
  const double salary = readDouble(trimmedColumn(line.record, &Txn::SLRMESACT));
  if (!(salary > 0)) return {PolicyExclusion::SalaryNotPositive};
  return {std::nullopt, *points, salary};
}

void PolicyCollector::add(const SalaryLine& line) {
  if (!line.inFigures()) return;
  // Without startFile() an unnamed file is added, as files.size() - 1 would otherwise wrap below
  // zero.
  if (data_.files.empty()) data_.files.emplace_back();
  const PolicyValues values = policyValues(line);
  if (values.excluded) return exclude(*values.excluded, line.number);

  const std::string_view levelText = trimmedColumn(line.record, &Txn::CDGESCNIV);
  std::string label = levelText.empty() ? std::string{} : levelLabel(levelText);
  // The index offered is the position the label will take if it is new; a known label keeps its
  // old one. Lines without a level share the empty label, so they still count towards the fit.
  auto [known, added] =
      levelIndex_.try_emplace(std::move(label), static_cast<std::uint32_t>(data_.levels.size()));
  if (added) data_.levels.push_back(known->first);
  data_.points.push_back(values.points);
  data_.salary.push_back(values.salary);
  data_.level.push_back(known->second);
  if (places_) {
    data_.file.push_back(static_cast<std::uint32_t>(data_.files.size() - 1));
    data_.line.push_back(static_cast<std::uint32_t>(line.number));
  }
}

PolicyData PolicyCollector::finish() {
  PolicyData data = std::move(data_);
  data_ = {};
  // The indexes refer to the list of levels just handed over, so they must go with it.
  levelIndex_.clear();
  return data;
}

PolicyData collectPolicy(const std::vector<SalaryFile>& files) {
  PolicyCollector collector;
  std::size_t lines = 0;
  for (const SalaryFile& file : files) lines += file.lines.size();
  collector.expect(lines);
  for (const SalaryFile& file : files) {
    collector.startFile(file.path);
    for (const SalaryLine& line : file.lines) collector.add(line);
  }
  return collector.finish();
}

double percentOfLine(const PolicyLine& line, double points, double salary) {
  return salary / line.at(points) * 100;
}

LinePlace placeAgainstLine(double percent, double tolerance) {
  // Judged on two decimals: with a tolerance of 10, 110.004 becomes 110 and is within, 110.006
  // becomes 110.01 and is above. The limits themselves are within.
  const double shown = std::round(percent * 100) / 100;
  if (shown > 100 + tolerance) return LinePlace::Above;
  if (shown < 100 - tolerance) return LinePlace::Below;
  return LinePlace::Within;
}

std::optional<PolicyReport> analyzePolicy(const PolicyData& data, const PolicyOptions& options,
                                          std::string& error) {
  if (data.employees() == 0) {
    error =
        "ninguna linea tiene puntos HAY y salario positivos; la linea de politica salarial "
        "necesita los puntos de la evaluacion de cargos (columna HAY, --hay-var al generar)";
    return std::nullopt;
  }
  const std::vector<double>& points = data.points;
  const std::vector<double>& salary = data.salary;
  PolicyReport report;
  report.tolerance = options.tolerance;
  const auto [low, high] = std::minmax_element(points.begin(), points.end());
  report.minPoints = *low;
  report.maxPoints = *high;
  if (options.model) {
    // A fit that fails leaves report.line as it was, which the test of its employees below turns
    // into the error.
    auto line = fitPolicyLine(*options.model, points, salary);
    if (line) report.line = *line;
  } else {
    report.automatic = true;
    for (PolicyModel model : kPolicyModels) {
      if (auto line = fitPolicyLine(model, points, salary)) report.tried.push_back(*line);
    }
    if (!report.tried.empty()) {
      // With higherR2 as the order, the smallest element is the best fit; on a tie the model
      // earlier in kPolicyModels stays.
      report.line = *std::min_element(report.tried.begin(), report.tried.end(), higherR2);
    }
  }
  if (report.line.employees == 0) {
    error = fmt::format(
        "los {} empleados utilizables tienen los mismos puntos HAY ({}); la linea necesita al "
        "menos dos puntajes distintos",
        data.employees(), significant(*low, 10));
    return std::nullopt;
  }

  // Per level, in the order of the levels.
  std::vector<std::size_t> order(data.levels.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&data](std::size_t a, std::size_t b) {
    return levelBefore(data.levels[a], data.levels[b]);
  });
  // The inverse of order: labels "10", "", "7" give order {2, 0, 1} and rowOf {1, 2, 0}.
  std::vector<std::uint32_t>& rowOf = report.levelRow;
  rowOf.resize(data.levels.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    rowOf[order[i]] = static_cast<std::uint32_t>(i);
    report.levels.push_back({});
    report.levels.back().level = data.levels[order[i]];
  }
  for (std::size_t i = 0; i < data.employees(); ++i) {
    LevelPolicy& level = report.levels[rowOf[data.level[i]]];
    ++level.employees;
    // Both means hold sums until the next loop divides them.
    level.meanPoints += points[i];
    level.meanSalary += salary[i];
    const LinePlace place =
        placeAgainstLine(percentOfLine(report.line, points[i], salary[i]), report.tolerance);
    ++level.places[index(place)];
    ++report.places[index(place)];
  }
  for (LevelPolicy& level : report.levels) {
    // The collector adds a level only together with an employee, so the divisor is at least 1. The
    // line is then read at the mean points, which on a curved line differs from the mean of its
    // values.
    level.meanPoints /= static_cast<double>(level.employees);
    level.meanSalary /= static_cast<double>(level.employees);
    level.lineAtMean = report.line.at(level.meanPoints);
  }
  return report;
}

bool addMarket(PolicyReport& report, const PolicyData& data, Survey survey, std::string& error) {
  // Fitted before the report is touched, so a failure leaves the report unchanged.
  std::optional<MarketLines> lines = fitMarket(report.line.model, survey, error);
  if (!lines) return false;
  MarketReport market;
  market.lines = *lines;
  for (const SurveyRow& row : survey.rows) {
    market.atSurvey.push_back({row, lines->p50.at(row.points), report.line.at(row.points)});
  }
  market.survey = std::move(survey);
  for (std::size_t i = 0; i < data.employees(); ++i) {
    const PolicySample s = data.sample(i);
    LevelPolicy& level = report.levels[report.levelRow[s.level]];
    // Strict comparisons: a salary exactly on P25 or P75 is not counted as outside. The level
    // counts are added to, not reset, so a second call on one report would count twice.
    if (s.salary < lines->p25.at(s.points)) {
      ++level.belowP25;
      ++market.belowP25;
    }
    if (s.salary > lines->p75.at(s.points)) {
      ++level.aboveP75;
      ++market.aboveP75;
    }
  }
  for (LevelPolicy& level : report.levels) level.marketAtMean = lines->p50.at(level.meanPoints);
  report.market = std::move(market);
  return true;
}

}  // namespace dorka::curve
