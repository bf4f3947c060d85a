#pragma once
// The salary-curve chart (Qt Charts): for each level its band from minimum to maximum as a bar
// of its own, the band midpoints joined level to level, the median of each level. Up to
// kEveryEmployeeUpTo employees each is a point, spread within its level so that none hides
// another; past it each level is drawn as its distribution (the quartiles as a box, the 10th to
// 90th percentiles as whiskers) with only the salaries beyond the band as points. Rendered
// without a display, to SVG or PNG.
#include <QColor>
#include <QSize>
#include <memory>
#include <string>

#include "curve/chart_layout.h"
#include "curve/chart_library.h"
#include "curve/chart_texts.h"
#include "curve/data.h"

class QApplication;
class QChart;

namespace dorka::curve {

namespace chart_texts {
inline constexpr const char* DefaultTitle = "Curva salarial";
inline constexpr const char* LevelAxis = "Nivel salarial (y empleados del nivel)";
inline constexpr const char* SalaryAxis = "Salario mensual (miles)";
inline constexpr const char* Band = "Banda (minimo a maximo)";
inline constexpr const char* Midpoint = "Punto medio de la banda";
inline constexpr const char* Employees = "Empleados";
inline constexpr const char* Median = "Mediana del nivel";
inline constexpr const char* Quartiles = "Cuartiles 1 a 3 (la mitad central)";
inline constexpr const char* Percentiles = "Percentiles 10 a 90";
inline constexpr const char* Outliers = "Fuera de la banda";
}  // namespace chart_texts

// The fill of the employees' points, by which they can be told from the other marks.
QColor employeePointColor();
// The fill of the level's bands.
QColor bandColor();

// Qt's application object for as long as charts are drawn: created unless one exists, on the
// offscreen platform when there is no display (no DISPLAY nor WAYLAND_DISPLAY, and
// QT_QPA_PLATFORM not set).
class ChartSession {
 public:
  ChartSession();
  ~ChartSession();
  ChartSession(const ChartSession&) = delete;
  ChartSession& operator=(const ChartSession&) = delete;

 private:
  std::unique_ptr<QApplication> owned_;
};

// Needs a ChartSession. Levels stand at equal steps in their order, each labelled with the
// level and its count of employees. `size` is the size it will be drawn at, by which the
// points are spread.
std::unique_ptr<QChart> buildCurveChart(const CurveDrawing& drawing, const std::string& title,
                                        QSize size = {kDefaultChartWidth, kDefaultChartHeight});
std::unique_ptr<QChart> buildCurveChart(const CurveData& data, const std::string& title,
                                        QSize size = {kDefaultChartWidth, kDefaultChartHeight});

// Draws the chart at `size` pixels into the file, which is replaced only once the whole image
// is written. Empty on success, else the reason.
std::string saveChart(QChart& chart, const std::string& path, ChartFormat format, QSize size);

}  // namespace dorka::curve
