#pragma once
// The pay-policy analysis of salary-curve files: every employee's monthly salary against the
// job's evaluation points (TXN:GAI, the HAY value), the line fitted through them, each
// employee's salary in percent of the line, and per level how many stand below, within and
// above the line's tolerance; with a salary survey, the company's line against the market's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "curve/policy_fit.h"
#include "curve/policy_market.h"
#include "generate/salary_file.h"

namespace dorka::curve {

// One employee the policy takes, as PolicyData holds it.
struct PolicySample {
  double points = 0;        // TXN:GAI
  double salary = 0;        // TXN:SLRMESACT, thousands
  std::uint32_t file = 0;   // index in PolicyData::files
  std::uint32_t line = 0;   // line number in its file, 1 = the first
  std::uint32_t level = 0;  // index in PolicyData::levels
};

// Why a data line takes no part in the line.
enum class PolicyExclusion { NoPoints, PointsNotNumber, PointsNotPositive, SalaryNotPositive };
inline constexpr std::size_t kPolicyExclusions = 4;

// "sin puntos HAY", "puntos HAY no numericos", "puntos HAY en cero o negativos", "salario en
// cero o negativo".
const char* describe(PolicyExclusion exclusion);

struct ExcludedLine {
  PolicyExclusion reason = PolicyExclusion::NoPoints;
  std::uint32_t file = 0;
  std::size_t line = 0;
};

// The employees taken, one column each (a few numbers per employee, so a million lines take
// a few tens of MiB), in the files' order.
struct PolicyData {
  std::vector<std::string> files;
  std::vector<std::string> levels;  // TXN:CDGESCNIV in its shortest form, as met; "" blank
  std::vector<double> points, salary;
  std::vector<std::uint32_t> level;       // index in `levels`
  std::vector<std::uint32_t> file, line;  // where each stands; empty when places are not kept
  std::array<std::size_t, kPolicyExclusions> excluded{};
  std::vector<ExcludedLine> firstExcluded;  // the first kExcludedListed of each kind

  std::size_t employees() const { return points.size(); }
  bool places() const { return !line.empty() || points.empty(); }
  PolicySample sample(std::size_t i) const;
  std::size_t excludedLines() const;
};

inline constexpr std::size_t kExcludedListed = 5;

// A HAY value as the job evaluation wrote it: digits with at most one decimal point or comma;
// empty when it is none.
std::optional<double> readPoints(std::string_view text);

// What the policy takes of a line in the figures: its points and salary, or why it takes none.
struct PolicyValues {
  std::optional<PolicyExclusion> excluded;
  double points = 0, salary = 0;
};
PolicyValues policyValues(const SalaryLine& line);

// Takes data lines one at a time, as the files are read; header and faulty lines take no part.
class PolicyCollector {
 public:
  // Without `places`, no file and line per employee (what the chart alone needs).
  explicit PolicyCollector(bool places = true) : places_(places) {}
  // Room for about this many employees more, so the columns never grow by doubling.
  void expect(std::size_t employees);
  void startFile(const std::string& path);  // the lines added next are of this file
  void add(const SalaryLine& line);
  PolicyData finish();

 private:
  void exclude(PolicyExclusion reason, std::size_t line);

  PolicyData data_;
  std::unordered_map<std::string, std::uint32_t> levelIndex_;
  bool places_;
};

PolicyData collectPolicy(const std::vector<SalaryFile>& files);

// Where a salary stands against the line: beyond the tolerance below or above it, or within.
enum class LinePlace { Below, Within, Above };

// "bajo la linea", "dentro", "sobre la linea".
const char* describe(LinePlace place);

// The salary in percent of the line at the employee's points.
double percentOfLine(const PolicyLine& line, double points, double salary);

// Beyond `tolerance` percent of the line, as the percent is shown (two decimals): 115.00 is
// within a tolerance of 15.
LinePlace placeAgainstLine(double percent, double tolerance);

struct PolicyOptions {
  std::optional<PolicyModel> model = PolicyModel::Exponential;  // none: the highest R^2
  double tolerance = 15;                                        // percent of the line
};

struct LevelPolicy {
  std::string level;  // "" for lines without a level
  std::size_t employees = 0;
  double meanPoints = 0, meanSalary = 0;
  double lineAtMean = 0;                                           // the line at the mean points
  std::array<std::size_t, 3> places{};                             // by LinePlace
  double marketAtMean = std::numeric_limits<double>::quiet_NaN();  // market P50 at mean points
  std::size_t belowP25 = 0, aboveP75 = 0;

  double competitiveness() const { return lineAtMean / marketAtMean * 100; }
};

struct SurveyComparison {
  SurveyRow survey;
  double market = 0;   // the market's P50 line at the survey's points
  double company = 0;  // the company's line there
  double competitiveness() const { return company / market * 100; }
};

struct MarketReport {
  Survey survey;
  MarketLines lines;
  std::vector<SurveyComparison> atSurvey;
  std::size_t belowP25 = 0, aboveP75 = 0;
};

struct PolicyReport {
  PolicyLine line;
  bool automatic = false;         // the model taken by the highest R^2
  std::vector<PolicyLine> tried;  // with the automatic choice: each model fitted
  double tolerance = 15;
  std::vector<LevelPolicy> levels;  // by level value, lines without a level last
  std::array<std::size_t, 3> places{};
  double minPoints = 0, maxPoints = 0;
  std::vector<std::uint32_t> levelRow;  // PolicyData::levels index -> index in `levels`
  std::optional<MarketReport> market;
};

// The line of the samples and where each level stands; empty, with `error` set to one
// sentence, when there is no usable line or fewer than two distinct points.
std::optional<PolicyReport> analyzePolicy(const PolicyData& data, const PolicyOptions& options,
                                          std::string& error);

// Sets report.market: the same model fitted to each percentile of the survey. False, with
// `error` set, when a percentile cannot be fitted.
bool addMarket(PolicyReport& report, const PolicyData& data, Survey survey, std::string& error);

}  // namespace dorka::curve
