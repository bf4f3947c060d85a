/*
 * Composes the charts' texts from the curve's data, the titles out of the smaller pieces: grouped
 * numbers, file names and periods. A label that is given takes the place of the period worked out
 * from the data.
 */
#include "curve/chart_texts.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "generate/picture.h"

namespace dorka::curve {

std::string groupedNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  std::string text = fmt::format("{:.{}f}", std::fabs(value), decimals);
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string grouped = withCommaGroups(whole);
  if (point != std::string::npos) grouped += text.substr(point);
  // The sign is left out until here, so that it stays clear of the grouping and a value rounded to
  // zero loses it: -0.4 without decimals gives "0", and -1234.5 with one gives "-1,234.5".
  const bool zero = text.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + grouped : grouped;
}

std::string fileNames(const std::vector<std::string>& paths) {
  std::string names;
  for (const std::string& path : paths) {
    if (!names.empty()) names += ", ";
    names += std::filesystem::path(path).filename().string();
  }
  return names;
}

std::string periodOf(const CurveData& data, const std::string& label) {
  if (!label.empty()) return label;
  // The month is read as four digits of year and two of month, "202612" giving "12/2026"; a text
  // of another length, such as an empty one, gives no period.
  if (data.latestMonth.size() != 6) return {};
  return data.latestMonth.substr(4, 2) + "/" + data.latestMonth.substr(0, 4);
}

std::string curveTitle(const CurveData& data, const std::string& label) {
  std::string title = "Curva salarial: " + fileNames(data.files);
  if (const std::string period = periodOf(data, label); !period.empty()) title += ", " + period;
  return fmt::format("{} ({} empleados)", title,
                     groupedNumber(static_cast<double>(data.employees())));
}

std::string periodName(const CurveData& data, const std::string& label) {
  if (!label.empty()) return label;
  const std::string period = periodOf(data, label);
  const std::string names = fileNames(data.files);
  return period.empty() ? names : fmt::format("{} ({})", names, period);
}

std::string comparisonTitle(const CurveComparison& comparison) {
  return "Curva salarial: " + comparison.laterName + " frente a " + comparison.earlierName;
}

}  // namespace dorka::curve
