#pragma once
// The comparison of two periods as a chart (Qt Charts): per level each period's band (drawn
// once when it did not change), its quartile box and median side by side, and the
// band-midpoint curves, each named by its period.
#include <QSize>
#include <memory>
#include <string>

#include "curve/compare.h"

class QChart;

namespace dorka::curve {

// The legend's names: the kind of mark, then the period's name.
namespace compare_chart_texts {
inline constexpr const char* DefaultTitle = "Curva salarial: comparacion de periodos";
inline constexpr const char* Band = "Banda";
inline constexpr const char* SameBand = "Banda sin cambio";
inline constexpr const char* Midpoint = "Punto medio";
inline constexpr const char* SameMidpoint = "Punto medio sin cambio";
// Each period's box of quartiles 1 to 3 and the median across it, in one legend entry.
inline constexpr const char* Spread = "Cuartiles y mediana";
}  // namespace compare_chart_texts

// Needs a ChartSession. The levels of both periods stand at equal steps in their order; a
// level that one period lacks has no mark of that period.
std::unique_ptr<QChart> buildComparisonChart(const CurveComparison& comparison,
                                             const std::string& title);

}  // namespace dorka::curve
