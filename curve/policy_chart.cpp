/*
 * Turns a computed PolicyReport and a prepared PolicyDrawing into a Qt chart; no line is fitted
 * here. The x and y ranges are settled first, because the curves are sampled over the x range and
 * the axes are built from both. Series are then added from back to front: corridor, employees,
 * market lines, earlier period, and the current line on top. The sampling and scatter helpers
 * return series without a parent, which belong to the chart once added; the corridor's two edges
 * are given to it separately.
 */
#include "curve/policy_chart.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>
#include <vector>

#include "curve/chart_parts.h"
#include "curve/chart_texts.h"

namespace dorka::curve {

namespace {

// Counts intervals, so a curve has 121 points. The corridor loop in buildPolicyChart relies on the
// same count.
constexpr int kLineSamples = 120;

const QColor kEmployeeColor{60, 60, 60};
const QColor kLineColor{192, 57, 43};
const QColor kCorridorFill{230, 161, 154, 70};
const QColor kMarketColor{27, 79, 114};
const QColor kEarlierColor{120, 120, 120};

// `digits` significant digits in the suite's number style ("1,324.01", "0.00243256").
QString number(double value, int digits) {
  // Decimals follow from the size of the value: 1324.01 has magnitude 3, so six digits leave 2
  // decimals, while 0.00243256 has magnitude -3 and gets 8. Zero has no logarithm and is handled
  // apart.
  const int magnitude = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  std::string text = groupedNumber(value, std::max(0, digits - 1 - magnitude));
  // Zeros are stripped only after a decimal point; otherwise "1,500" would shrink to "1,5".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);  // no zeros after the last digit that counts
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return QString::fromStdString(text);
}

// "salario = 1.975,94 × e^(0,0021 × puntos)", as the chart shows it.
QString equation(const PolicyLine& line) {
  // The linear form writes the sign of b as its operator, so b is formatted here without it; the
  // other models format line.b again, sign included.
  const QString a = number(line.a, 6), b = number(std::fabs(line.b), 6);
  switch (line.model) {
    case PolicyModel::Linear:
      return QString("salario = %1 %2 %3 × puntos").arg(a, line.b < 0 ? "-" : "+", b);
    case PolicyModel::Exponential:
      return QString("salario = %1 × e^(%2 × puntos)").arg(a, number(line.b, 6));
    case PolicyModel::Power:
      return QString("salario = %1 × puntos^%2").arg(a, number(line.b, 6));
  }
  return {};
}

// Shows r2, which is measured on salaries for each model, rather than r2Fitted, which is on
// logarithms for two of them.
QString withR2(const PolicyLine& line) {
  return QString("%1 (R² %2)")
      .arg(equation(line), QString::fromStdString(groupedNumber(line.r2, 4)));
}

// Evaluates the line at equal steps, both ends included: from 100 to 700 the step is 5 points. The
// caller must hand the series to a chart or another owner.
QLineSeries* sampled(const PolicyLine& line, double from, double to, const QString& name,
                     const QPen& pen) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPen(pen);
  for (int i = 0; i <= kLineSamples; ++i) {
    const double x = from + (to - from) * i / kLineSamples;
    series->append(x, line.at(x));
  }
  return series;
}

QScatterSeries* points(const QString& name, const QColor& color, double size) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(color);
  series->setBorderColor(Qt::transparent);
  series->setMarkerSize(size);
  series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  return series;
}

// Only ever widens, so it must start from real bounds: left at 0 and 0 it would keep zero in the
// range. A NaN changes nothing, since comparisons with it are false and the old bound stays.
struct Range {
  double low = 0, high = 0;
  void take(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

const QColor kOutlierColor{170, 40, 40};
const QColor kBoxFill{90, 123, 170, 150};
const QColor kWhiskerColor{25, 60, 120};
const QColor kMedianColor{230, 120, 0};

// Every employee a point, or past the limit each band's distribution (the quartiles as a box,
// the 10th to 90th percentiles as whiskers, the median) with the employees beyond the
// tolerance as points.
void addEmployees(QChart& chart, const PolicyDrawing& drawing) {
  namespace texts = policy_chart_texts;
  // drawing.points has two meanings: with everyEmployee set it holds the whole staff, otherwise
  // just those drawn as outliers over the bands. In both cases more than 500 points are drawn
  // fainter, so that overlaps still show density.
  if (drawing.everyEmployee) {
    QColor color = kEmployeeColor;
    color.setAlpha(drawing.points.size() > 500 ? 110 : 170);
    auto* series = points(texts::Employees, color, 6);
    for (const auto& [x, y] : drawing.points) series->append(x, y);
    chart.addSeries(series);
    return;
  }
  parts::Legend legend(chart);
  for (const PolicyBand& band : drawing.bands) {
    const double x = band.middle(), width = band.to - band.from;
    const SalaryDistribution& d = band.spread;
    legend.add(parts::whiskers(texts::Percentiles, x, width * 0.15, d.p10, d.p90,
                               QPen(kWhiskerColor, 1.5)));
    legend.add(
        parts::bar(texts::Quartiles, x, width * 0.3, d.q1, d.q3, kBoxFill, QPen(kWhiskerColor, 1)));
  }
  QColor fill = kOutlierColor;
  fill.setAlpha(drawing.points.size() > 500 ? 110 : 170);
  auto* outliers = points(texts::Outliers, fill, 5);
  for (const auto& [x, y] : drawing.points) outliers->append(x, y);
  legend.add(outliers);
  // A second pass over the bands, so that the medians lie above the boxes and the outliers. The
  // stroke covers 60 percent of the band: 60 points in a band 100 wide.
  for (const PolicyBand& band : drawing.bands) {
    const double x = band.middle(), half = (band.to - band.from) * 0.3;
    legend.add(parts::line(texts::Median,
                           {{x - half, band.spread.median}, {x + half, band.spread.median}},
                           QPen(kMedianColor, 3)));
  }
}

}  // namespace

// When periods is given, both of its file lists must hold at least one name, because the legend
// takes the first of each. The caller owns the returned chart.
std::unique_ptr<QChart> buildPolicyChart(const PolicyReport& report, const PolicyDrawing& drawing,
                                         const PolicyPeriods* periods, const std::string& title) {
  auto chart = std::make_unique<QChart>();
  // The equations under the title, where they are read whole (a legend entry is cut short).
  QStringList equations;
  if (periods != nullptr) {
    equations << QString("Antes: %1").arg(withR2(periods->earlier.line));
    equations << QString("Ahora: %1").arg(withR2(report.line));
  } else {
    equations << QString("Linea %1: %2").arg(modelName(report.line.model), withR2(report.line));
  }
  if (report.market) equations << "Mercado P50: " + withR2(report.market->lines.p50);
  // Escaping comes before the line breaks become tags; the other way round the tags would be
  // escaped too and appear as text. Both values go into one arg call, so a "%2" inside the title
  // is not taken for a placeholder.
  chart->setTitle(QString("%1<br><span style=\"font-size:small; font-weight:normal\">%2</span>")
                      .arg(QString::fromStdString(title).toHtmlEscaped(),
                           equations.join("\n").toHtmlEscaped().replace("\n", "<br>")));
  QFont titleFont = chart->titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->legend()->setAlignment(Qt::AlignBottom);

  // Survey points outside the employees' range widen the axis, and with it the stretch over which
  // the lines are drawn.
  Range x{report.minPoints, report.maxPoints};
  if (report.market) {
    for (const SurveyRow& row : report.market->survey.rows) x.take(row.points);
  }
  Range y{drawing.lowestSalary, drawing.highestSalary};
  const double tolerance = report.tolerance / 100;
  // Checking the two ends is enough for these lines, since none of the three models turns between
  // positive points. With a tolerance of 15, a line value of 40 takes in 34 and 46.
  for (double at : {x.low, x.high}) {
    y.take(report.line.at(at) * (1 - tolerance));
    y.take(report.line.at(at) * (1 + tolerance));
    if (report.market) {
      y.take(report.market->lines.p25.at(at));
      y.take(report.market->lines.p75.at(at));
    }
  }

  // The corridor first, so everything else is drawn over it.
  auto* upper = sampled(report.line, x.low, x.high, {}, QPen(kCorridorFill.darker(130), 1));
  auto* lower = sampled(report.line, x.low, x.high, {}, QPen(kCorridorFill.darker(130), 1));
  // Both edges start as copies of the line and keep its x values; only y is scaled. The corridor
  // is a share of the line, so it widens as the salary grows.
  for (int i = 0; i <= kLineSamples; ++i) {
    upper->replace(i, upper->at(i).x(), upper->at(i).y() * (1 + tolerance));
    lower->replace(i, lower->at(i).x(), lower->at(i).y() * (1 - tolerance));
  }
  // The area does not own its edges.
  upper->setParent(chart.get());
  lower->setParent(chart.get());
  auto* corridor = new QAreaSeries(upper, lower);
  corridor->setName(
      QString("%1 ±%2 %").arg(policy_chart_texts::Corridor, number(report.tolerance, 4)));
  corridor->setBrush(kCorridorFill);
  corridor->setPen(Qt::NoPen);
  chart->addSeries(corridor);

  addEmployees(*chart, drawing);

  if (report.market) {
    const MarketLines& m = report.market->lines;
    QPen dashed(kMarketColor, 1.5, Qt::DashLine);
    chart->addSeries(sampled(m.p25, x.low, x.high, "Mercado P25", dashed));
    chart->addSeries(sampled(m.p50, x.low, x.high, "Mercado P50", QPen(kMarketColor, 2.5)));
    chart->addSeries(sampled(m.p75, x.low, x.high, "Mercado P75", dashed));
  }
  if (periods != nullptr) {
    chart->addSeries(sampled(
        periods->earlier.line, x.low, x.high,
        QString("Linea antes (%1)").arg(QString::fromStdString(periods->earlierFiles.front())),
        QPen(kEarlierColor, 2.5, Qt::DashDotLine)));
  }
  const QString now =
      periods != nullptr
          ? QString("Linea ahora (%1)").arg(QString::fromStdString(periods->laterFiles.front()))
          : QString("Linea %1").arg(modelName(report.line.model));
  chart->addSeries(sampled(report.line, x.low, x.high, now, QPen(kLineColor, 3)));

  // Ticks at round numbers, labelled in the suite's number style, as the salary curve's.
  parts::attachAll(*chart, parts::salaryAxis(policy_chart_texts::PointsAxis, x.low, x.high),
                   parts::salaryAxis(policy_chart_texts::SalaryAxis, y.low, y.high));
  return chart;
}

}  // namespace dorka::curve
