#pragma once
// The pay-policy line: salary against job-evaluation points, fitted by least squares as a
// straight line, an exponential (on ln salary, as spreadsheets' LOGEST) or a power (on ln salary
// and ln points).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorka::curve {

enum class PolicyModel { Linear, Exponential, Power };

inline constexpr PolicyModel kPolicyModels[] = {PolicyModel::Linear, PolicyModel::Exponential,
                                                PolicyModel::Power};

// "lineal", "exponencial", "potencial": the names the command line takes.
const char* modelName(PolicyModel model);
std::optional<PolicyModel> modelNamed(std::string_view name);

struct PolicyLine {
  PolicyModel model = PolicyModel::Exponential;
  double a = 0, b = 0;  // y = a + b x, y = a e^(b x), y = a x^b
  double r2 = 0;        // on the salary itself: 1 - SS(salary - line) / SS(salary - mean)
  double r2Fitted = 0;  // of the least squares as solved: on ln salary for the two curves
  std::size_t employees = 0;

  double at(double points) const;
  // "1234.56 + 2.5 * puntos", "1234.56 * e^(0.0012 * puntos)", "12.3 * puntos^0.75".
  std::string equation() const;
};

// The model fitted through (points[i], salary[i]); empty with fewer than two distinct points.
// Every value must be above 0 (what the policy takes of a line).
std::optional<PolicyLine> fitPolicyLine(PolicyModel model, std::span<const double> points,
                                        std::span<const double> salary);

// R^2 on the salary of a line fitted elsewhere (the same model on another set of employees).
double rSquaredOnSalary(const PolicyLine& line, std::span<const double> points,
                        std::span<const double> salary);

// Numbers for people: `digits` significant digits, no exponent for ordinary sizes.
std::string significant(double value, int digits);

}  // namespace dorka::curve
