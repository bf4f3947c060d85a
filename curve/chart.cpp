#include "curve/chart.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include "curve/chart_layout.h"
#include "curve/chart_parts.h"
#include "curve/distribution.h"
#include "generate/safe_output.h"
#include "suite/ui/drawing_threads.h"

namespace dorka::curve {

namespace {

// In level steps: the band's bar, the quartile box, the whiskers' caps, and how far the
// points of a level may spread to each side.
constexpr double kBandHalfWidth = 0.38;
constexpr double kBoxHalfWidth = 0.2;
constexpr double kCapHalfWidth = 0.1;
constexpr double kSpreadHalfWidth = 0.34;
// Room the chart's title, legend and axes take from its size, in pixels (about).
constexpr double kFrameWidth = 170;
constexpr double kFrameHeight = 230;

const QColor kBandFill{70, 130, 180, 60};
const QColor kBandBorder{70, 130, 180};
const QColor kBoxFill{25, 60, 120, 110};
const QColor kWhiskerColor{25, 60, 120};
const QColor kMidpointColor{25, 60, 120};
const QColor kEmployeeColor{60, 60, 60};
const QColor kOutlierColor{170, 40, 40};
const QColor kMedianColor{230, 120, 0};

}  // namespace

QColor employeePointColor() {
  return kEmployeeColor;
}

QColor bandColor() {
  return kBandFill;
}

namespace {

// The generator gives the size in millimetres, which viewers turn into pixels at differing
// resolutions; the chart's size in pixels is what was asked for.
void sizeInPixels(QByteArray& svg, QSize size) {
  static const QRegularExpression generated(R"(<svg width="[0-9.]+mm" height="[0-9.]+mm")");
  const QString head = QString::fromLatin1(svg.left(1024));  // one character per byte
  const QRegularExpressionMatch match = generated.match(head);
  if (!match.hasMatch()) return;
  const QString pixels =
      QString(R"(<svg width="%1" height="%2")").arg(size.width()).arg(size.height());
  svg.replace(match.capturedStart(), match.capturedLength(), pixels.toUtf8());
}

}  // namespace

ChartSession::ChartSession() {
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      throw std::logic_error("los graficos necesitan una QApplication");
    }
    if (!suite::startDrawingThreads(owned_)) throw std::bad_alloc();
    return;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // QApplication keeps references to both for its whole life.
  static int argc = 1;
  static char name[] = "dorka";
  static char* argv[] = {name, nullptr};
  owned_ = std::make_unique<QApplication>(argc, argv);
  // Without its threads the application is left to the process's end (drawn under a memory
  // limit, that is a child process that ends at once).
  if (!suite::startDrawingThreads(owned_)) throw std::bad_alloc();
}

ChartSession::~ChartSession() = default;

std::unique_ptr<QChart> buildCurveChart(const CurveData& data, const std::string& title,
                                        QSize size) {
  return buildCurveChart(drawingOf(data), title, size);
}

std::unique_ptr<QChart> buildCurveChart(const CurveDrawing& drawing, const std::string& title,
                                        QSize size) {
  auto chart = std::make_unique<QChart>();
  parts::titled(*chart, title);
  if (drawing.levels.empty()) return chart;
  const bool everyEmployee = drawing.everyEmployee;
  const std::vector<LevelDrawing>& marks = drawing.levels;

  std::vector<std::string> labels;
  std::vector<std::size_t> counts;
  double low = INFINITY, high = -INFINITY;
  for (const LevelDrawing& level : marks) {
    labels.push_back(level.label);
    counts.push_back(level.employees);
    low = std::min({low, level.bandMin, level.spread.lowest});
    high = std::max({high, level.bandMax, level.spread.highest});
  }
  auto* salaries = parts::salaryAxis(chart_texts::SalaryAxis, low, high);
  auto* levels = parts::levelAxis(chart_texts::LevelAxis, labels, counts);

  parts::Legend legend(*chart);
  const QPen bandBorder(kBandBorder, 1);
  for (std::size_t rank = 0; rank < marks.size(); ++rank) {
    const LevelDrawing& level = marks[rank];
    legend.add(parts::bar(chart_texts::Band, static_cast<double>(rank), kBandHalfWidth,
                          level.bandMin, level.bandMax, kBandFill, bandBorder));
  }
  if (!everyEmployee) {
    const QPen whisker(kWhiskerColor, 1.5);
    for (std::size_t rank = 0; rank < marks.size(); ++rank) {
      const SalaryDistribution& d = marks[rank].spread;
      const auto x = static_cast<double>(rank);
      legend.add(
          parts::whiskers(chart_texts::Percentiles, x, kCapHalfWidth, d.p10, d.p90, whisker));
      legend.add(parts::bar(chart_texts::Quartiles, x, kBoxHalfWidth, d.q1, d.q3, kBoxFill,
                            QPen(kWhiskerColor, 1)));
    }
  }
  std::vector<std::pair<double, double>> midpoints;
  for (std::size_t rank = 0; rank < marks.size(); ++rank) {
    midpoints.emplace_back(static_cast<double>(rank), marks[rank].bandMid());
  }
  QLineSeries* midpointCurve =
      parts::line(chart_texts::Midpoint, midpoints, QPen(kMidpointColor, 2));
  midpointCurve->setPointsVisible(true);
  legend.add(midpointCurve);

  // The points, spread by the pixels they will take.
  const double plotWidth = std::max(100.0, size.width() - kFrameWidth);
  const double plotHeight = std::max(100.0, size.height() - kFrameHeight);
  const double salaryPerPixel = (salaries->max() - salaries->min()) / plotHeight;
  const double levelPerPixel = static_cast<double>(marks.size()) / plotWidth;
  std::size_t crowd = 0;
  for (const LevelDrawing& m : marks) crowd = std::max(crowd, m.shown.size());
  const double diameter = crowd > 500 ? 4 : crowd > 100 ? 5 : 6;
  QColor fill = everyEmployee ? kEmployeeColor : kOutlierColor;
  fill.setAlpha(crowd > 500 ? 110 : crowd > 100 ? 150 : 190);
  QScatterSeries* shown =
      parts::points(everyEmployee ? chart_texts::Employees : chart_texts::Outliers, fill, diameter);
  for (std::size_t rank = 0; rank < marks.size(); ++rank) {
    const std::vector<double> offsets = spreadOffsets(
        marks[rank].shown, salaryPerPixel, levelPerPixel, diameter + 1, kSpreadHalfWidth);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      shown->append(static_cast<double>(rank) + offsets[i], marks[rank].shown[i]);
    }
  }
  legend.add(shown);
  // Faint points would give a faint legend entry.
  for (QLegendMarker* marker : chart->legend()->markers(shown)) {
    QColor solid = fill;
    solid.setAlpha(255);
    marker->setBrush(solid);
  }

  // The medians last, above every point.
  const double medianHalfWidth = everyEmployee ? kSpreadHalfWidth : kBoxHalfWidth;
  for (std::size_t rank = 0; rank < marks.size(); ++rank) {
    const auto x = static_cast<double>(rank);
    const double median = marks[rank].spread.median;
    legend.add(parts::line(chart_texts::Median,
                           {{x - medianHalfWidth, median}, {x + medianHalfWidth, median}},
                           QPen(kMedianColor, 3)));
  }
  parts::attachAll(*chart, levels, salaries);
  return chart;
}

std::string saveChart(QChart& chart, const std::string& path, ChartFormat format, QSize size) {
  QGraphicsScene scene;
  scene.addItem(&chart);
  // The chart is the caller's: the scene lets it go however this ends (a scene deletes what it
  // holds, and memory that runs out while drawing leaves by an exception).
  struct LetGo {
    QGraphicsScene& scene;
    QChart& chart;
    ~LetGo() { scene.removeItem(&chart); }
  } letGo{scene, chart};
  chart.setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
  QCoreApplication::processEvents();  // the chart lays itself out on posted events
  const QRectF area(QPointF(0, 0), QSizeF(size));

  QByteArray bytes;
  QBuffer buffer(&bytes);
  bool drawn = false;
  if (format == ChartFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(chart.title());
    QPainter painter;
    drawn = painter.begin(&svg);
    if (drawn) {
      scene.render(&painter, area, area);
      painter.end();
    }
  } else {
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) throw std::bad_alloc();  // its pixels could not be had
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
    painter.end();
    drawn = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
  }
  // The chart is drawn into memory: a drawing that fails there has run out of it.
  if (!drawn) throw std::bad_alloc();
  if (format == ChartFormat::Svg) sizeInPixels(bytes, size);

  SafeOutput file(path);
  if (!file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ||
      !file.commit()) {
    return file.error();
  }
  return {};
}

}  // namespace dorka::curve
