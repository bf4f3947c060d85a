/*
 * Fits salary against evaluation points by least squares and evaluates or writes out the resulting
 * line. The three models share one straight-line fit: logOfPoints and logOfSalary say which side
 * is put on a logarithmic scale first, and the intercept is turned back afterwards. The stored a
 * and b therefore apply directly to points and salaries in at() and equation().
 */
#include "curve/policy_fit.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace dorka::curve {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The model's straight line lives on these scales.
bool logOfSalary(PolicyModel model) {
  // Exponential becomes ln(salary) = ln(a) + b * points, and power becomes ln(salary) = ln(a) + b
  // * ln(points).
  return model != PolicyModel::Linear;
}
bool logOfPoints(PolicyModel model) {
  return model == PolicyModel::Power;
}

double mean(std::span<const double> values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// 1 - residual / total sum of squares; NaN when every value is the same.
double rSquared(double residual, double total) {
  // Written as a negation so that a NaN total is caught as well.
  if (!(total > 0)) return kNaN;
  return 1 - residual / total;
}

}  // namespace

const char* modelName(PolicyModel model) {
  switch (model) {
    case PolicyModel::Linear:
      return "lineal";
    case PolicyModel::Exponential:
      return "exponencial";
    case PolicyModel::Power:
      return "potencial";
  }
  return "";
}

// Matches the exact spelling modelName returns, case included, so renaming a model there also
// changes what is accepted here.
std::optional<PolicyModel> modelNamed(std::string_view name) {
  for (PolicyModel model : kPolicyModels) {
    if (name == modelName(model)) return model;
  }
  return std::nullopt;
}

double PolicyLine::at(double points) const {
  switch (model) {
    case PolicyModel::Linear:
      return a + b * points;
    case PolicyModel::Exponential:
      return a * std::exp(b * points);
    case PolicyModel::Power:
      return a * std::pow(points, b);
  }
  return kNaN;
}

// The g format drops trailing zeros and turns to an exponent when the digits do not suffice: with
// 8 digits, 123456789 gives 1.2345679e+08.
std::string significant(double value, int digits) {
  if (std::isnan(value)) return "-";
  return fmt::format("{:.{}g}", value, digits);
}

std::string PolicyLine::equation() const {
  switch (model) {
    case PolicyModel::Linear:
      return fmt::format("{} {} {} * puntos", significant(a, 8), b < 0 ? "-" : "+",
                         significant(std::fabs(b), 8));
    case PolicyModel::Exponential:
      return fmt::format("{} * e^({} * puntos)", significant(a, 8), significant(b, 8));
    case PolicyModel::Power:
      return fmt::format("{} * puntos^{}", significant(a, 8), significant(b, 8));
  }
  return {};
}

// Where a scale is logarithmic its values must be positive; the caller has to leave out the rest
// beforehand.
std::optional<PolicyLine> fitPolicyLine(PolicyModel model, std::span<const double> points,
                                        std::span<const double> salary) {
  const std::size_t n = points.size();
  if (n < 2 || salary.size() != n) return std::nullopt;
  // The scales of the straight line, taken again in each pass rather than held: a million
  // employees need no copies of their numbers.
  const bool logX = logOfPoints(model), logY = logOfSalary(model);
  const auto x = [&](std::size_t i) { return logX ? std::log(points[i]) : points[i]; };
  const auto y = [&](std::size_t i) { return logY ? std::log(salary[i]) : salary[i]; };
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += x(i);
    my += y(i);
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  // Deviations from the means: sums of squares without the cancellation of raw sums.
  double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x(i) - mx, dy = y(i) - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  if (!(sxx > 0)) return std::nullopt;  // one distinct point: no slope
  PolicyLine line;
  line.model = model;
  line.employees = n;
  // Points 100, 200, 300 with salaries 20, 30, 40 on the linear model give sxx 20000 and sxy 2000,
  // so b is 0.1 and the intercept 30 - 0.1 * 200 = 10.
  line.b = sxy / sxx;
  const double intercept = my - line.b * mx;
  line.a = logY ? std::exp(intercept) : intercept;
  // Residuals are taken on the fitted scale, hence with intercept and not line.a.
  double residual = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = y(i) - (intercept + line.b * x(i));
    residual += r * r;
  }
  line.r2Fitted = rSquared(residual, syy);
  // Needs a, b and model already set, because rSquaredOnSalary calls line.at.
  line.r2 = logY ? rSquaredOnSalary(line, points, salary) : line.r2Fitted;
  return line;
}

// Can be negative for a line fitted on logarithms, which minimises other residuals than these.
// Points must be at least as many as salaries.
double rSquaredOnSalary(const PolicyLine& line, std::span<const double> points,
                        std::span<const double> salary) {
  if (salary.empty()) return kNaN;
  const double my = mean(salary);
  double residual = 0, total = 0;
  for (std::size_t i = 0; i < salary.size(); ++i) {
    const double r = salary[i] - line.at(points[i]);
    residual += r * r;
    total += (salary[i] - my) * (salary[i] - my);
  }
  return rSquared(residual, total);
}

}  // namespace dorka::curve
