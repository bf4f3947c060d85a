/*
 * Builds a chart's marks and axes as Qt objects, with the levels at x = 0, 1, 2 and so on and the
 * salaries on y. The series and axes are returned without an owner; Legend::add and attachAll hand
 * them to the chart, which then owns them. attachAll has to come after the last series is added,
 * because it links the axes to the series the chart holds at that moment.
 */
#include "curve/chart_parts.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>

#include "curve/chart_layout.h"
#include "curve/chart_texts.h"

namespace dorka::curve::parts {

void Legend::add(QAbstractSeries* series) {
  chart_.addSeries(series);
  if (std::find(named_.begin(), named_.end(), series->name()) == named_.end()) {
    named_.push_back(series->name());
    return;
  }
  // The legend has markers for a series once the chart holds it, so this must follow addSeries.
  // Hiding them leaves the series itself drawn.
  for (QLegendMarker* marker : chart_.legend()->markers(series)) marker->setVisible(false);
}

QAbstractSeries* bar(const QString& name, double x, double halfWidth, double low, double high,
                     const QColor& fill, const QPen& border) {
  auto* upper = new QLineSeries;
  auto* lower = new QLineSeries;
  upper->append(x - halfWidth, high);
  upper->append(x + halfWidth, high);
  lower->append(x - halfWidth, low);
  lower->append(x + halfWidth, low);
  auto* area = new QAreaSeries(upper, lower);
  // As children of the area, both lines are deleted with it, and so with the chart that owns the
  // area.
  upper->setParent(area);
  lower->setParent(area);
  area->setName(name);
  area->setBrush(fill);
  area->setPen(border);
  return area;
}

QLineSeries* line(const QString& name, const std::vector<std::pair<double, double>>& points,
                  const QPen& pen) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPen(pen);
  for (const auto& [x, y] : points) series->append(x, y);
  return series;
}

QLineSeries* whiskers(const QString& name, double x, double cap, double low, double high,
                      const QPen& pen) {
  // One unbroken stroke: along the lower cap, back to the middle, up, and out along the upper cap.
  // Half of each cap is passed over twice, which lets a single series do.
  return line(
      name, {{x - cap, low}, {x + cap, low}, {x, low}, {x, high}, {x - cap, high}, {x + cap, high}},
      pen);
}

QScatterSeries* points(const QString& name, const QColor& fill, double size) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(fill);
  series->setBorderColor(Qt::transparent);
  series->setMarkerSize(size);
  series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  return series;
}

QCategoryAxis* levelAxis(const char* title, const std::vector<std::string>& labels,
                         const std::vector<std::size_t>& counts) {
  auto* axis = new QCategoryAxis;
  axis->setTitleText(title);
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Half a step of room on each side keeps the outer bars whole: three levels stand at 0, 1 and 2
  // on an axis from -0.5 to 2.5.
  axis->setStartValue(-0.5);
  for (std::size_t rank = 0; rank < labels.size(); ++rank) {
    QString label = QString::fromStdString(labels[rank]);
    if (rank < counts.size()) {
      label += "<br>" + QString::fromStdString(groupedNumber(static_cast<double>(counts[rank])));
    }
    axis->append(label, static_cast<double>(rank));
  }
  axis->setRange(-0.5, static_cast<double>(labels.size()) - 0.5);
  return axis;
}

QCategoryAxis* salaryAxis(const char* title, double low, double high) {
  // Equal ends, as with a single salary, are opened by 1 each way, because niceStep cannot take a
  // span of zero.
  if (!(high > low)) {
    low -= 1;
    high += 1;
  }
  const double margin = (high - low) * 0.04;
  low -= margin;
  high += margin;
  const double step = niceStep(high - low, 8);
  const double first = std::ceil(low / step) * step;
  // Enough decimals to tell neighbouring ticks apart, as category labels must be unique: a step of
  // 0.05 gives ceil(1.3) = 2.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  auto* axis = new QCategoryAxis;
  axis->setTitleText(title);
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setStartValue(low);
  // The small allowance keeps a last tick that repeated addition has pushed just past `high`.
  for (double tick = first; tick <= high + step * 1e-9; tick += step) {
    axis->append(QString::fromStdString(groupedNumber(tick, decimals)), tick);
  }
  axis->setRange(low, high);
  return axis;
}

void titled(QChart& chart, const std::string& title) {
  chart.setTitle(QString::fromStdString(title));
  QFont font = chart.titleFont();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  chart.setTitleFont(font);
  chart.legend()->setAlignment(Qt::AlignBottom);
}

void attachAll(QChart& chart, QCategoryAxis* levels, QCategoryAxis* salaries) {
  chart.addAxis(levels, Qt::AlignBottom);
  chart.addAxis(salaries, Qt::AlignLeft);
  for (QAbstractSeries* series : chart.series()) {
    series->attachAxis(levels);
    series->attachAxis(salaries);
  }
}

}  // namespace dorka::curve::parts
