#pragma once
// The marks the salary-curve charts are built of (Qt Charts), so that every chart draws a band,
// a box, a median and its axes the same way.
#include <QColor>
#include <QPen>
#include <QString>
#include <string>
#include <vector>

class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QLineSeries;
class QScatterSeries;

namespace dorka::curve::parts {

// Which series have shown their kind in the legend: only the first of each name is listed.
class Legend {
 public:
  explicit Legend(QChart& chart) : chart_(chart) {}
  // Adds the series to the chart, in the legend when its name is not there yet.
  void add(QAbstractSeries* series);

 private:
  QChart& chart_;
  std::vector<QString> named_;
};

// A bar at level x, `halfWidth` level steps to each side, from `low` to `high`.
QAbstractSeries* bar(const QString& name, double x, double halfWidth, double low, double high,
                     const QColor& fill, const QPen& border);
// A straight line through the points.
QLineSeries* line(const QString& name, const std::vector<std::pair<double, double>>& points,
                  const QPen& pen);
// The whiskers of level x from `low` to `high`, with caps `cap` level steps to each side.
QLineSeries* whiskers(const QString& name, double x, double cap, double low, double high,
                      const QPen& pen);
QScatterSeries* points(const QString& name, const QColor& fill, double size);

// The level axis: the levels at equal steps, each label the level and, below it, its count.
QCategoryAxis* levelAxis(const char* title, const std::vector<std::string>& labels,
                         const std::vector<std::size_t>& counts);
// A salary axis from `low` to `high` (widened a little, to round ticks), ticks labelled in
// the suite's number style.
QCategoryAxis* salaryAxis(const char* title, double low, double high);

// A chart with the title in large bold letters and the legend below.
void titled(QChart& chart, const std::string& title);
// Every series on both axes.
void attachAll(QChart& chart, QCategoryAxis* levels, QCategoryAxis* salaries);

}  // namespace dorka::curve::parts
