// The entry of libdorka-chart.so: the charts drawn with Qt Charts. Nothing else of the library
// is visible outside it.
#include <QtCharts/QChart>

#include "curve/chart.h"
#include "curve/chart_library.h"
#include "curve/chart_texts.h"
#include "curve/compare_chart.h"
#include "curve/policy_chart.h"
#include "suite/ui/qt_messages.h"

namespace dorka::curve {

namespace {

// The session is declared first so that Qt's application object exists before the chart is built
// and, as locals are destroyed in reverse order, is still there when the chart goes. One size
// serves both the layout and the saving, since the points are spread for the pixels they are drawn
// at.
std::string drawCurve(const CurveDrawing& drawing, const std::string& path, ChartFormat format,
                      const std::string& title, int width, int height) {
  ChartSession session;
  const QSize size(width, height);
  const auto chart = buildCurveChart(drawing, title.empty() ? drawing.title : title, size);
  return saveChart(*chart, path, format, size);
}

std::string drawComparison(const CurveComparison& comparison, const std::string& path,
                           ChartFormat format, const std::string& title, int width, int height) {
  ChartSession session;
  const auto chart =
      buildComparisonChart(comparison, title.empty() ? comparisonTitle(comparison) : title);
  return saveChart(*chart, path, format, QSize(width, height));
}

std::string drawPolicy(const PolicyReport& report, const PolicyDrawing& drawing,
                       const PolicyPeriods* periods, const std::string& path, ChartFormat format,
                       const std::string& title, int width, int height) {
  ChartSession session;
  const std::string named = title.empty() ? std::string(policy_chart_texts::DefaultTitle) + ": " +
                                                fileNames(drawing.files)
                                          : title;
  const auto chart = buildPolicyChart(report, drawing, periods, named);
  return saveChart(*chart, path, format, QSize(width, height));
}

// Filled by position, so the order must follow the fields of ChartFunctions. The pointers cross a
// dlopen boundary, where no linker checks a signature: a change to the struct or to a parameter
// needs a new kChartFunctionsVersion.
constexpr ChartFunctions kFunctions{kChartFunctionsVersion, &suite::quietQtWarnings, &drawCurve,
                                    &drawComparison, &drawPolicy};

}  // namespace

}  // namespace dorka::curve

// The name must equal the text of kChartEntry; extern "C" keeps it unmangled. The table has static
// storage, so the pointer holds while the library stays loaded.
extern "C" __attribute__((visibility("default"))) const dorka::curve::ChartFunctions*
dorka_chart_functions(void) {
  return &dorka::curve::kFunctions;
}
