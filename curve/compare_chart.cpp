#include "curve/compare_chart.h"

#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace dorka::curve {

namespace {

const QColor kBeforeColor{140, 160, 190};
const QColor kAfterColor{25, 60, 120};
const QColor kMedianBeforeColor{240, 190, 130};
const QColor kMedianAfterColor{220, 110, 0};
constexpr double kMedianSize = 11;

QLineSeries* curve(const char* name, const QColor& color, Qt::PenStyle style) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(color, 2);
  pen.setStyle(style);
  series->setPen(pen);
  series->setPointsVisible(true);
  return series;
}

QScatterSeries* medians(const char* name, const QColor& color) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(color);
  series->setBorderColor(Qt::black);
  series->setMarkerSize(kMedianSize);
  series->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
  return series;
}

}  // namespace

std::unique_ptr<QChart> buildComparisonChart(const CurveComparison& comparison,
                                             const std::string& title) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(QString::fromStdString(title));
  QFont titleFont = chart->titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->legend()->setAlignment(Qt::AlignBottom);
  if (comparison.levels.empty()) return chart;

  auto* midBefore = curve(compare_chart_texts::MidpointBefore, kBeforeColor, Qt::DashLine);
  auto* midAfter = curve(compare_chart_texts::MidpointAfter, kAfterColor, Qt::SolidLine);
  auto* medBefore = medians(compare_chart_texts::MedianBefore, kMedianBeforeColor);
  auto* medAfter = medians(compare_chart_texts::MedianAfter, kMedianAfterColor);
  auto* levelAxis = new QCategoryAxis;
  levelAxis->setTitleText("Nivel salarial");
  levelAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  levelAxis->setStartValue(-0.5);
  double low = INFINITY, high = -INFINITY;
  auto add = [&low, &high](QXYSeries* series, double x, double y) {
    if (std::isnan(y)) return;
    series->append(x, y);
    low = std::min(low, y);
    high = std::max(high, y);
  };
  for (std::size_t rank = 0; rank < comparison.levels.size(); ++rank) {
    const LevelChange& level = comparison.levels[rank];
    const auto x = static_cast<double>(rank);
    add(midBefore, x, level.bandMidBefore);
    add(midAfter, x, level.bandMidAfter);
    add(medBefore, x, level.medianBefore);
    add(medAfter, x, level.medianAfter);
    levelAxis->append(QString::fromStdString(level.level), x);
  }
  levelAxis->setRange(-0.5, static_cast<double>(comparison.levels.size()) - 0.5);
  for (QAbstractSeries* series :
       {static_cast<QAbstractSeries*>(midBefore), static_cast<QAbstractSeries*>(midAfter),
        static_cast<QAbstractSeries*>(medBefore), static_cast<QAbstractSeries*>(medAfter)}) {
    chart->addSeries(series);
  }
  auto* salaryAxis = new QValueAxis;
  salaryAxis->setTitleText("Salario mensual (miles)");
  salaryAxis->setLabelFormat("%.0f");
  const double margin = std::max((high - low) * 0.05, 1.0);
  salaryAxis->setRange(std::max(0.0, low - margin), high + margin);
  salaryAxis->setTickCount(9);
  salaryAxis->applyNiceNumbers();
  chart->addAxis(levelAxis, Qt::AlignBottom);
  chart->addAxis(salaryAxis, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(levelAxis);
    series->attachAxis(salaryAxis);
  }
  return chart;
}

}  // namespace dorka::curve
