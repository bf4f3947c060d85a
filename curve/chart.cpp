#include "curve/chart.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSvgGenerator>
#include <QThreadPool>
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

#include "curve/summary.h"
#include "generate/safe_output.h"

namespace dorka::curve {

namespace {

// In level steps: the band's bar and the spread of the employees' points around the level.
constexpr double kBandHalfWidth = 0.3;
constexpr double kPointSpread = 0.4;
constexpr double kMedianSize = 11;

const QColor kBandFill{70, 130, 180, 70};
const QColor kBandBorder{70, 130, 180};
const QColor kMidpointColor{25, 60, 120};
const QColor kEmployeeColor{60, 60, 60};
const QColor kMedianColor{220, 110, 0};

}  // namespace

QColor employeePointColor() {
  return kEmployeeColor;
}

namespace {

QString fromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// Low-discrepancy offsets: the points of a level spread evenly, the same way every time.
double spreadOffset(std::size_t index) {
  constexpr double kGoldenFraction = 0.6180339887498949;
  const double fraction = std::fmod(static_cast<double>(index) * kGoldenFraction, 1.0);
  return (fraction - 0.5) * kPointSpread;
}

void addBand(QChart& chart, double x, const CurveLevel& level, bool inLegend) {
  auto* upper = new QLineSeries(&chart);
  auto* lower = new QLineSeries(&chart);
  upper->append(x - kBandHalfWidth, level.bandMax);
  upper->append(x + kBandHalfWidth, level.bandMax);
  lower->append(x - kBandHalfWidth, level.bandMin);
  lower->append(x + kBandHalfWidth, level.bandMin);
  auto* band = new QAreaSeries(upper, lower);
  band->setName(chart_texts::Band);
  band->setBrush(kBandFill);
  band->setPen(QPen(kBandBorder, 1));
  chart.addSeries(band);
  if (!inLegend) {
    for (QLegendMarker* marker : chart.legend()->markers(band)) marker->setVisible(false);
  }
}

QScatterSeries* scatter(const char* name, const QColor& color, double size,
                        QScatterSeries::MarkerShape shape) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(color);
  series->setBorderColor(color);
  series->setMarkerSize(size);
  series->setMarkerShape(shape);
  return series;
}

// The more employees a level holds, the smaller and fainter its points, so that a crowded
// level shows where its salaries gather instead of one dark block.
void fitPointsToCrowd(QScatterSeries& employees, const CurveData& data) {
  std::size_t crowd = 0;
  for (const CurveLevel& level : data.levels) crowd = std::max(crowd, level.points.size());
  double size = 6;
  int alpha = 170;
  if (crowd > 1000) {
    size = 3;
    alpha = 40;
  } else if (crowd > 200) {
    size = 4;
    alpha = 80;
  } else if (crowd > 50) {
    size = 5;
    alpha = 120;
  }
  QColor color = kEmployeeColor;
  color.setAlpha(alpha);
  employees.setColor(color);
  employees.setBorderColor(Qt::transparent);
  employees.setMarkerSize(size);
}

std::pair<double, double> salaryRange(const CurveData& data) {
  double low = data.levels.front().bandMin;
  double high = data.levels.front().bandMax;
  for (const CurveLevel& level : data.levels) {
    low = std::min({low, level.bandMin, level.bandMax});
    high = std::max({high, level.bandMin, level.bandMax});
    for (const CurvePoint& point : level.points) {
      low = std::min(low, point.salary);
      high = std::max(high, point.salary);
    }
  }
  const double margin = std::max((high - low) * 0.05, 1.0);
  return {std::max(0.0, low - margin), high + margin};
}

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

// Qt fills a large area on the threads of its global pool and waits until they have: a pool
// thread that cannot start (under a memory limit a thread's stack is address space too) would
// leave it waiting for ever. The pool's threads are started here, with small stacks, and kept;
// when they cannot all be had, memory has run out and nothing is drawn.
void startDrawingThreads() {
  static bool started = false;
  if (started) return;
  constexpr int kMostThreads = 4;
  constexpr uint kStackBytes = 512 * 1024;
  constexpr int kStartWaitMs = 20000;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kStackBytes);
  const int threads = std::clamp(pool->maxThreadCount(), 1, kMostThreads);
  pool->setMaxThreadCount(threads);
  // Each task holds its thread until every one has a thread of its own.
  struct Gate {
    QSemaphore in, out;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < threads; ++i) {
    pool->start([gate] {
      gate->in.release();
      gate->out.acquire();
    });
  }
  const bool all = gate->in.tryAcquire(threads, kStartWaitMs);
  gate->out.release(threads);
  if (!all) throw std::bad_alloc();
  started = true;
}

}  // namespace

ChartSession::ChartSession() {
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      throw std::logic_error("los graficos necesitan una QApplication");
    }
    startDrawingThreads();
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
  startDrawingThreads();
}

ChartSession::~ChartSession() = default;

std::unique_ptr<QChart> buildCurveChart(const CurveData& data, const std::string& title) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(fromUtf8(title));
  QFont titleFont = chart->titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->legend()->setAlignment(Qt::AlignBottom);
  if (data.levels.empty()) return chart;

  auto* midpoints = new QLineSeries;
  midpoints->setName(chart_texts::Midpoint);
  midpoints->setPen(QPen(kMidpointColor, 2));
  midpoints->setPointsVisible(true);
  auto* employees =
      scatter(chart_texts::Employees, kEmployeeColor, 6, QScatterSeries::MarkerShapeCircle);
  fitPointsToCrowd(*employees, data);
  auto* medians = scatter(chart_texts::Median, kMedianColor, kMedianSize,
                          QScatterSeries::MarkerShapeRotatedRectangle);
  medians->setBorderColor(Qt::black);

  auto* levelAxis = new QCategoryAxis;
  levelAxis->setTitleText(chart_texts::LevelAxis);
  levelAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  levelAxis->setStartValue(-0.5);
  const auto summaries = summarize(data);
  for (std::size_t rank = 0; rank < data.levels.size(); ++rank) {
    const CurveLevel& level = data.levels[rank];
    const auto x = static_cast<double>(rank);
    addBand(*chart, x, level, rank == 0);
    midpoints->append(x, level.bandMid());
    for (std::size_t i = 0; i < level.points.size(); ++i) {
      employees->append(x + spreadOffset(i), level.points[i].salary);
    }
    medians->append(x, summaries[rank].medianSalary);
    levelAxis->append(fromUtf8(level.label), x);
  }
  levelAxis->setRange(-0.5, static_cast<double>(data.levels.size()) - 0.5);

  chart->addSeries(midpoints);
  chart->addSeries(employees);
  chart->addSeries(medians);
  // Faint points would give a faint legend entry.
  for (QLegendMarker* marker : chart->legend()->markers(employees)) {
    marker->setBrush(kEmployeeColor);
  }

  auto* salaryAxis = new QValueAxis;
  salaryAxis->setTitleText(chart_texts::SalaryAxis);
  salaryAxis->setLabelFormat("%.0f");
  const auto [low, high] = salaryRange(data);
  salaryAxis->setRange(low, high);
  salaryAxis->setTickCount(9);  // finer steps than the default, so the range fits closer
  salaryAxis->applyNiceNumbers();

  chart->addAxis(levelAxis, Qt::AlignBottom);
  chart->addAxis(salaryAxis, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(levelAxis);
    series->attachAxis(salaryAxis);
  }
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
  if (!drawn) return "no se pudo dibujar el grafico";
  if (format == ChartFormat::Svg) sizeInPixels(bytes, size);

  SafeOutput file(path);
  if (!file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ||
      !file.commit()) {
    return file.error();
  }
  return {};
}

}  // namespace dorka::curve
