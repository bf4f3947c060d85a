#pragma once
// The comparison of two periods as a chart (Qt Charts): the band-midpoint curve and the
// median salary of each level, then and now.
#include <QSize>
#include <memory>
#include <string>

#include "curve/compare.h"

class QChart;

namespace dorka::curve {

namespace compare_chart_texts {
inline constexpr const char* DefaultTitle = "Curva salarial: comparacion de periodos";
inline constexpr const char* MidpointBefore = "Punto medio antes";
inline constexpr const char* MidpointAfter = "Punto medio ahora";
inline constexpr const char* MedianBefore = "Mediana antes";
inline constexpr const char* MedianAfter = "Mediana ahora";
}  // namespace compare_chart_texts

// Needs a ChartSession. The levels of both periods stand at equal steps in their order; a
// level that one period lacks has no mark of that period.
std::unique_ptr<QChart> buildComparisonChart(const CurveComparison& comparison,
                                             const std::string& title);

}  // namespace dorka::curve
