#pragma once
// The charts are drawn by libdorka-chart.so, the one part of the salary curve that needs Qt:
// the command line loads it (dlopen) only when it draws, so summaries and workbooks run where
// Qt is not installed. Both sides are built from this header, in the same build.
#include <optional>
#include <string>

#include "curve/chart_layout.h"
#include "curve/compare.h"
#include "curve/data.h"
#include "curve/policy.h"
#include "curve/policy_compare.h"
#include "curve/policy_layout.h"

namespace dorka::curve {

inline constexpr int kDefaultChartWidth = 1200;
inline constexpr int kDefaultChartHeight = 800;

enum class ChartFormat { Svg, Png };
// By the file name's extension (.svg, .png, any case).
std::optional<ChartFormat> chartFormatFor(const std::string& path);

// What the library exports, through its one C function kChartEntry. Each function draws the
// chart at `width` by `height` pixels into `path`, which is replaced only once the whole image
// is written; an empty title gives the chart's own. Empty on success, else the reason.
struct ChartFunctions {
  int version;  // kChartFunctionsVersion of the build that made the library
  // For the command line, before it draws: Qt's own warnings kept off standard error.
  void (*quietQtWarnings)();
  std::string (*drawCurve)(const CurveDrawing& drawing, const std::string& path, ChartFormat format,
                           const std::string& title, int width, int height);
  std::string (*drawComparison)(const CurveComparison& comparison, const std::string& path,
                                ChartFormat format, const std::string& title, int width,
                                int height);
  // The pay-policy line; `periods` may be null.
  std::string (*drawPolicy)(const PolicyReport& report, const PolicyDrawing& drawing,
                            const PolicyPeriods* periods, const std::string& path,
                            ChartFormat format, const std::string& title, int width, int height);
};
inline constexpr int kChartFunctionsVersion = 5;
inline constexpr const char* kChartEntry = "dorka_chart_functions";

}  // namespace dorka::curve
