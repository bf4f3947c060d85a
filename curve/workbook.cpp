#include "curve/workbook.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "curve/chart_layout.h"
#include "curve/chart_texts.h"
#include "curve/summary.h"
#include "curve/workbook_formats.h"
#include "generate/number_text.h"
#include "generate/record_format.h"
#include "generate/safe_output.h"
#include "generate/txn_heading.h"
#include "suite/day_number.h"
#include "suite/interruption.h"

namespace dorka::curve {

namespace {

constexpr std::size_t kMinWidth = 6;
constexpr std::size_t kMaxWidth = 60;

// How each column of the file reaches its cell: by the form the reader checks it in
// (record_format.h). The level and the HAY value are the text of an employee variable, a number
// where they hold one. A value that does not read as its kind stays text, as it stands, so
// nothing is lost.
enum class CellKind { Text, Number, Date, YearMonth, YearsMonths };

CellKind kindOf(const TxnColumn& column) {
  if (column.member == &Txn::CDGESCNIV || column.member == &Txn::GAI) return CellKind::Number;
  switch (columnFormat(column)) {
    case ColumnFormat::Text:
      return CellKind::Text;
    case ColumnFormat::Sequence:
    case ColumnFormat::Amount:
    case ColumnFormat::Percent:
      return CellKind::Number;
    case ColumnFormat::YearMonth:
      return CellKind::YearMonth;
    case ColumnFormat::Date:
      return CellKind::Date;
    case ColumnFormat::YearsMonths:
      return CellKind::YearsMonths;
  }
  return CellKind::Text;
}

// The months part of an age or a length of service has a column of its own.
constexpr const char* kMonthsSuffix = " Meses";

std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string columnName(lxw_col_t col) {
  char name[16];
  lxw_col_to_name(name, col, LXW_TRUE);
  return name;
}

// An absolute column range of "Empleados", rows `first` to `last` (0-based).
std::string employeesRange(lxw_col_t col, lxw_row_t first, lxw_row_t last) {
  const std::string name = columnName(col);
  return fmt::format("{}!{}${}:{}${}", workbook_sheets::Employees, name, first + 1, name, last + 1);
}

// YYYYMMDD (or YYYYMM, the first of the month) naming a real day from 1900 on, as the
// spreadsheets count dates; nothing for another text or a day that does not exist.
std::optional<lxw_datetime> readDate(std::string_view text) {
  if ((text.size() != 8 && text.size() != 6) ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  auto part = [&text](std::size_t at, std::size_t size) {
    int value = 0;
    for (char c : text.substr(at, size)) value = value * 10 + (c - '0');
    return value;
  };
  lxw_datetime date{part(0, 4), part(4, 2), text.size() == 8 ? part(6, 2) : 1, 0, 0, 0};
  if (date.year < 1900 || !isValidCivil(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

// The sequence number as the run writes it, "1,234": its digits.
std::string withoutGrouping(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != ',') digits += c;
  }
  return digits;
}

// Writes cells and remembers the first failure and each column's widest text.
class Sheet {
 public:
  explicit Sheet(lxw_worksheet* sheet) : sheet_(sheet) {}

  lxw_worksheet* get() const { return sheet_; }

  void text(lxw_row_t row, lxw_col_t col, std::string_view value, lxw_format* format = nullptr) {
    if (value.empty()) return;
    const std::string copy(value);
    note(worksheet_write_string(sheet_, row, col, copy.c_str(), format));
    fit(col, characters(value));
  }
  void number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr,
              std::size_t shown = 0) {
    if (std::isnan(value)) return;
    note(worksheet_write_number(sheet_, row, col, value, format));
    fit(col, shown != 0 ? shown : numberText(value).size());
  }
  void date(lxw_row_t row, lxw_col_t col, lxw_datetime value, lxw_format* format) {
    note(worksheet_write_datetime(sheet_, row, col, &value, format));
    fit(col, 10);
  }
  void formula(lxw_row_t row, lxw_col_t col, const std::string& formula, double cached,
               lxw_format* format = nullptr) {
    note(worksheet_write_formula_num(sheet_, row, col, formula.c_str(), format,
                                     std::isnan(cached) ? 0 : cached));
    fit(col, 8);
  }
  void note(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }
  void fit(lxw_col_t col, std::size_t chars) {
    if (widths_.size() <= col) widths_.resize(col + 1, 0);
    widths_[col] = std::max(widths_[col], chars);
  }
  void applyWidths() {
    for (std::size_t col = 0; col < widths_.size(); ++col) {
      const std::size_t width = std::clamp(widths_[col] + 2, kMinWidth, kMaxWidth);
      note(worksheet_set_column(sheet_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                static_cast<double>(width), nullptr));
    }
  }
  lxw_error error() const { return error_; }

 private:
  lxw_worksheet* sheet_;
  std::vector<std::size_t> widths_;
  lxw_error error_ = LXW_NO_ERROR;
};

using Formats = WorkbookFormats;

// Where "Empleados" holds what the other sheets refer to.
struct EmployeeCells {
  lxw_row_t firstRow = 1, lastRow = 1;
  lxw_col_t level = 0, salary = 0, bandMin = 0, bandMax = 0, points = 0, lastCol = 0;

  std::string range(lxw_col_t col) const { return employeesRange(col, firstRow, lastRow); }
};

void writeValue(Sheet& sheet, lxw_row_t row, lxw_col_t& col, CellKind kind, std::string_view value,
                const Formats& formats, const std::function<void()>& notADate) {
  switch (kind) {
    case CellKind::Text:
      sheet.text(row, col++, value);
      return;
    case CellKind::Number: {
      const std::string digits = withoutGrouping(value);
      if (isPlainNumber(digits)) {
        sheet.number(row, col++, readDouble(digits), nullptr, value.size());
      } else {
        sheet.text(row, col++, value);
      }
      return;
    }
    case CellKind::Date:
    case CellKind::YearMonth:
      if (const auto date = readDate(value)) {
        sheet.date(row, col++, *date, kind == CellKind::Date ? formats.date : formats.month);
      } else {
        // A date the run could not show ("########"), or one that names no day (20230230).
        if (!value.empty() && value.find_first_not_of('#') != std::string_view::npos) notADate();
        sheet.text(row, col++, value);
      }
      return;
    case CellKind::YearsMonths:
      if (value.size() == 4 && isPlainNumber(value) && value.find('.') == std::string_view::npos) {
        sheet.number(row, col++, readDouble(value.substr(0, 2)));
        sheet.number(row, col++, readDouble(value.substr(2, 2)));
      } else {
        sheet.text(row, col++, value);
        ++col;
      }
      return;
  }
}

// The heading row of "Empleados", and where its columns stand.
EmployeeCells writeEmployeeHeadings(Sheet& sheet, const Formats& formats) {
  EmployeeCells cells;
  lxw_col_t col = 0;
  auto heading = [&](const std::string& text) { sheet.text(0, col++, text, formats.heading); };
  heading("Archivo");
  heading("Linea");
  for (const TxnColumn& column : txnLayout()) {
    if (column.separator) continue;
    const lxw_col_t at = col;
    heading(columnHeading(column));
    if (kindOf(column) == CellKind::YearsMonths) heading(columnHeading(column) + kMonthsSuffix);
    if (column.member == &Txn::CDGESCNIV) cells.level = at;
    if (column.member == &Txn::SLRMESACT) cells.salary = at;
    if (column.member == &Txn::VLRMINESC) cells.bandMin = at;
    if (column.member == &Txn::VLRMAXESC) cells.bandMax = at;
    if (column.member == &Txn::GAI) cells.points = at;
  }
  cells.lastCol = col - 1;
  return cells;
}

// One line of the file as row `row` of "Empleados"; a date kept as text goes to `notes`.
void writeEmployeeRow(Sheet& sheet, lxw_row_t row, const std::string& path, const SalaryLine& line,
                      const Formats& formats, WorkbookNotes& notes) {
  lxw_col_t col = 0;
  sheet.text(row, col++, path);
  sheet.number(row, col++, static_cast<double>(line.number));
  for (const TxnColumn& column : txnLayout()) {
    if (column.separator) continue;
    const std::string_view value = trimmedColumn(line.record, column);
    writeValue(sheet, row, col, kindOf(column), value, formats, [&] {
      notes.textDates.push_back({path, line.number, column.name, std::string(value)});
    });
  }
}

// What "Empleados" gets once its rows are written: the frozen headings, the filter, the marks.
void finishEmployees(Sheet& sheet, EmployeeCells& cells, lxw_row_t rows, const Formats& formats) {
  cells.lastRow = std::max<lxw_row_t>(rows, 1);
  worksheet_freeze_panes(sheet.get(), 1, 0);
  sheet.note(worksheet_autofilter(sheet.get(), 0, 0, cells.lastRow, cells.lastCol));
  // Only a line with a band is below or above it, as in the summary. Absolute columns and
  // relative rows: the rule moves down the column with its row.
  const std::string salary = columnName(cells.salary) + "2";
  const std::string bandMin = columnName(cells.bandMin) + "2";
  const std::string bandMax = columnName(cells.bandMax) + "2";
  auto mark = [&](const std::string& test, lxw_format* format) {
    std::string rule =
        fmt::format("=AND(ISNUMBER({0}),ISNUMBER({1}),{1}>0,{0}{2})", salary, bandMax, test);
    lxw_conditional_format condition{};
    condition.type = LXW_CONDITIONAL_TYPE_FORMULA;
    condition.value_string = rule.data();
    condition.format = format;
    sheet.note(worksheet_conditional_format_range(sheet.get(), 1, cells.salary, cells.lastRow,
                                                  cells.salary, &condition));
  };
  mark("<" + bandMin, formats.belowMin);
  mark(">" + bandMax, formats.aboveMax);
  sheet.applyWidths();
}

struct LevelRows {
  lxw_row_t first = 1, last = 1;
};

// The `k`th percentile (0.5: the median) of `values` on the rows where `rowsIn` is 1: the other
// rows divide by 0, an error AGGREGATE leaves out. A plain formula, not an array formula, so
// that a spreadsheet takes its stored value on opening (LibreOffice computes every array
// formula again, each over every row) and computes it again after an edit.
std::string percentileOf(const std::string& values, const std::string& rowsIn, double k) {
  return fmt::format("=_xlfn.AGGREGATE(16,6,({})/({}),{})", values, rowsIn, k);
}

LevelRows writeLevels(Sheet& sheet, const CurveData& curve, const EmployeeCells& e,
                      const Formats& formats) {
  const std::vector<std::string>& headings = summaryHeadings();
  for (std::size_t i = 0; i < headings.size(); ++i) {
    sheet.text(0, static_cast<lxw_col_t>(i), headings[i], formats.heading);
  }
  const std::string levels = e.range(e.level);
  const std::string salaries = e.range(e.salary);
  const std::string minima = e.range(e.bandMin);
  const std::string maxima = e.range(e.bandMax);
  const std::vector<LevelSummary> rows = summarize(curve);
  lxw_row_t row = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LevelSummary& s = rows[i];
    ++row;
    const std::string level = fmt::format("$A{}", row + 1);
    const std::string inLevel = fmt::format("({}={})*({}>0)", levels, level, maxima);
    sheet.number(row, 0, curve.levels[i].value, nullptr, s.level.size());
    sheet.formula(row, 1, fmt::format("=COUNTIFS({},{},{},\">0\")", levels, level, maxima),
                  static_cast<double>(s.employees));
    sheet.number(row, 2, s.bandMin);
    sheet.formula(row, 3, fmt::format("=(C{0}+E{0})/2", row + 1), s.bandMid);
    sheet.number(row, 4, s.bandMax);
    sheet.formula(row, 5, percentileOf(salaries, inLevel, 0.5), s.medianSalary, formats.oneDecimal);
    sheet.formula(row, 6,
                  fmt::format("=AVERAGEIFS({},{},{},{},\">0\")", salaries, levels, level, maxima),
                  s.meanSalary, formats.oneDecimal);
    // Over each row's salary and band, so an edited salary moves it.
    sheet.formula(row, 7, percentileOf(fmt::format("{}/{}*100", salaries, maxima), inLevel, 0.5),
                  s.medianPositionPercent, formats.twoDecimals);
    sheet.formula(row, 8,
                  percentileOf(fmt::format("{}/(({}+{})/2)", salaries, minima, maxima),
                               fmt::format("{}*(({}+{})>0)", inLevel, minima, maxima), 0.5),
                  s.medianCompaRatio, formats.twoDecimals);
    sheet.formula(row, 9, fmt::format("=SUMPRODUCT({}*({}<{}))", inLevel, salaries, minima),
                  static_cast<double>(s.belowMin));
    sheet.formula(row, 10, fmt::format("=SUMPRODUCT({}*({}>{}))", inLevel, salaries, maxima),
                  static_cast<double>(s.aboveMax));
    // The spread of the salaries, as the chart draws it.
    const std::pair<double, double> spread[] = {
        {0.1, s.p10Salary}, {0.25, s.q1Salary}, {0.75, s.q3Salary}, {0.9, s.p90Salary}};
    for (std::size_t k = 0; k < std::size(spread); ++k) {
      sheet.formula(row, static_cast<lxw_col_t>(11 + k),
                    percentileOf(salaries, inLevel, spread[k].first), spread[k].second,
                    formats.oneDecimal);
    }
  }
  worksheet_freeze_panes(sheet.get(), 1, 0);
  sheet.applyWidths();
  return {1, std::max<lxw_row_t>(row, 1)};
}

lxw_chart_series* addSeries(lxw_chart* chart, const char* name, const std::string& sheet,
                            lxw_col_t xCol, lxw_col_t yCol, lxw_row_t first, lxw_row_t last) {
  lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
  chart_series_set_categories(series, sheet.c_str(), first, xCol, last, xCol);
  chart_series_set_values(series, sheet.c_str(), first, yCol, last, yCol);
  chart_series_set_name(series, name);
  return series;
}

void noLine(lxw_chart_series* series) {
  lxw_chart_line line{};
  line.none = LXW_TRUE;
  chart_series_set_line(series, &line);
}

void lineOf(lxw_chart_series* series, lxw_color_t color, float width, uint8_t dash) {
  lxw_chart_line line{};
  line.color = color;
  line.width = width;
  line.dash_type = dash;
  chart_series_set_line(series, &line);
}

void markerOf(lxw_chart_series* series, uint8_t type, uint8_t size, lxw_color_t color) {
  chart_series_set_marker_type(series, type);
  chart_series_set_marker_size(series, size);
  lxw_chart_fill fill{};
  fill.color = color;
  chart_series_set_marker_fill(series, &fill);
  lxw_chart_line border{};
  border.color = color;
  chart_series_set_marker_line(series, &border);
}

// The columns of "Niveles" the chart draws from.
namespace levels_column {
constexpr lxw_col_t Level = 0, Min = 2, Mid = 3, Max = 4, Median = 5;
constexpr lxw_col_t P10 = 11, Q1 = 12, Q3 = 13, P90 = 14;
}  // namespace levels_column

// The chart's own size, in the sheet's default cells times these.
constexpr double kChartScaleX = 2.2;
constexpr double kChartScaleY = 2.0;
constexpr lxw_col_t kChartColumn = 8;  // I, right of the cells it draws
// About the pixels its plot area takes, by which the points are spread.
constexpr double kPlotWidth = 900;
constexpr double kPlotHeight = 480;

// "Curva": the chart as the SVG/PNG chart draws it (chart_layout.h), beside the cells it draws
// from, every one a formula over "Niveles" or "Empleados", so that the chart follows an edit.
// Columns A and B: the points; D to G, two rows a level: its bars from "Niveles".
void writeChart(lxw_workbook* book, Sheet& sheet, const CurveData& curve, const EmployeeCells& e,
                LevelRows levels, const Formats& formats, const std::string& title) {
  namespace col = levels_column;
  const bool everyEmployee = drawsEveryEmployee(curve);
  const std::string niveles = workbook_sheets::Levels;
  const std::string curva = workbook_sheets::Chart;
  double lowest = INFINITY, highest = -INFINITY, firstLevel = INFINITY, lastLevel = -INFINITY;
  for (const CurveLevel& level : curve.levels) {
    firstLevel = std::min(firstLevel, level.value);
    lastLevel = std::max(lastLevel, level.value);
    lowest = std::min(lowest, level.bandMin);
    highest = std::max(highest, level.bandMax);
    for (const double salary : level.salaries) {
      lowest = std::min(lowest, salary);
      highest = std::max(highest, salary);
    }
  }
  const double levelSpan = std::max(lastLevel - firstLevel + 2, 2.0);

  // The cells of each row, gathered first: the sheet's rows are written in order, once.
  struct Cell {
    std::string formula;
    double cached;
  };
  std::vector<std::array<Cell, 2>> points;
  for (const CurveLevel& level : curve.levels) {
    const std::vector<std::uint32_t> shown = shownEmployees(level, bySalary(level), everyEmployee);
    std::vector<double> ascending;
    for (const std::uint32_t i : shown) ascending.push_back(level.salaries[i]);
    const std::vector<double> offsets =
        spreadOffsets(ascending, (highest - lowest) / kPlotHeight, levelSpan / kPlotWidth, 5, 0.3);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      // "Empleados" holds the lines in the figures in the order the curve read them.
      const lxw_row_t at = level.rows[shown[k]] + 1;
      if (at > e.lastRow) continue;
      points.push_back(
          {Cell{fmt::format("={}!{}{}{:+.3f}", workbook_sheets::Employees, columnName(e.level),
                            at + 1, offsets[k]),
                level.value + offsets[k]},
           Cell{fmt::format("={}!{}{}", workbook_sheets::Employees, columnName(e.salary), at + 1),
                ascending[k]}});
    }
  }
  const auto pointRows = static_cast<lxw_row_t>(points.size());
  // Each level's bars: band, box, whiskers, two rows a level from its row of "Niveles".
  std::vector<std::array<Cell, 4>> barRows;
  const std::vector<LevelSummary> summaries = summarize(curve);
  for (std::size_t i = 0; i < curve.levels.size(); ++i) {
    const LevelSummary& s = summaries[i];
    const lxw_row_t from = levels.first + static_cast<lxw_row_t>(i);
    auto cell = [&](lxw_col_t source, double cached) {
      return Cell{fmt::format("={}!{}${}", niveles, columnName(source), from + 1), cached};
    };
    const double value = curve.levels[i].value;
    barRows.push_back({cell(col::Level, value), cell(col::Min, s.bandMin),
                       cell(col::Q1, s.q1Salary), cell(col::P10, s.p10Salary)});
    barRows.push_back({cell(col::Level, value), cell(col::Max, s.bandMax),
                       cell(col::Q3, s.q3Salary), cell(col::P90, s.p90Salary)});
  }
  sheet.text(0, 0, "Nivel", formats.heading);
  sheet.text(0, 1, everyEmployee ? "Salario" : "Fuera de la banda", formats.heading);
  const char* barHeadings[] = {"Nivel", "Banda", "Cuartiles 1 a 3", "Percentiles 10 a 90"};
  for (lxw_col_t c = 0; c < 4; ++c) sheet.text(0, 3 + c, barHeadings[c], formats.heading);
  for (std::size_t r = 0; r < std::max(points.size(), barRows.size()); ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    if (r < points.size()) {
      for (lxw_col_t c = 0; c < 2; ++c)
        sheet.formula(row, c, points[r][c].formula, points[r][c].cached);
    }
    if (r < barRows.size()) {
      for (lxw_col_t c = 0; c < 4; ++c) {
        sheet.formula(row, 3 + c, barRows[r][c].formula, barRows[r][c].cached);
      }
    }
  }
  sheet.applyWidths();

  lxw_chart* chart = workbook_add_chart(book, LXW_CHART_SCATTER_STRAIGHT);
  std::vector<int16_t> unlisted;  // series past the first of their kind
  int16_t index = 0;
  auto added = [&](lxw_chart_series* series, bool listed) {
    if (!listed) unlisted.push_back(index);
    ++index;
    return series;
  };
  // A bar is a thick line: about 0.6 of a level's width, in points.
  const auto barWidth =
      static_cast<float>(std::clamp(kPlotWidth * 0.75 * 0.6 / levelSpan, 2.0, 40.0));
  auto bars = [&](const char* name, lxw_col_t column, lxw_color_t color, float width) {
    for (std::size_t i = 0; i < curve.levels.size(); ++i) {
      const lxw_row_t first = 1 + 2 * static_cast<lxw_row_t>(i);
      auto* series = added(addSeries(chart, name, curva, 3, column, first, first + 1), i == 0);
      lineOf(series, color, width, LXW_CHART_LINE_DASH_SOLID);
      chart_series_set_marker_type(series, LXW_CHART_MARKER_NONE);
    }
  };
  bars("Banda (minimo a maximo)", 4, 0xB4CDE4, barWidth);
  if (!everyEmployee) {
    bars("Percentiles 10 a 90", 6, 0x193C78, 1.25F);
    bars("Cuartiles 1 a 3 (la mitad central)", 5, 0x5A7BAA, barWidth * 0.5F);
  }
  auto* midpoint = added(addSeries(chart, "Punto medio de la banda", niveles, col::Level, col::Mid,
                                   levels.first, levels.last),
                         true);
  lineOf(midpoint, 0x193C78, 2.25F, LXW_CHART_LINE_DASH_SOLID);
  markerOf(midpoint, LXW_CHART_MARKER_CIRCLE, 5, 0x193C78);
  if (pointRows > 0) {
    auto* points = added(addSeries(chart, everyEmployee ? "Empleados" : "Fuera de la banda", curva,
                                   0, 1, 1, pointRows),
                         true);
    noLine(points);
    markerOf(points, LXW_CHART_MARKER_CIRCLE, 3, everyEmployee ? 0x3C3C3C : 0xAA2828);
  }
  auto* medians = added(addSeries(chart, "Mediana del nivel", niveles, col::Level, col::Median,
                                  levels.first, levels.last),
                        true);
  noLine(medians);
  markerOf(medians, LXW_CHART_MARKER_DIAMOND, 11, 0xE67800);

  chart_title_set_name(chart, title.c_str());
  chart_axis_set_name(chart->x_axis, "Nivel salarial");
  chart_axis_set_name(chart->y_axis, "Salario mensual (miles)");
  // Every level labelled, and the salaries from where the data and the bands start.
  chart_axis_set_min(chart->x_axis, std::floor(firstLevel) - 1);
  chart_axis_set_max(chart->x_axis, std::ceil(lastLevel) + 1);
  chart_axis_set_major_unit(chart->x_axis, 1);
  chart_axis_major_gridlines_set_visible(chart->x_axis, LXW_FALSE);
  const double margin = std::max((highest - lowest) * 0.04, 1.0);
  const double step = niceStep(highest - lowest + 2 * margin, 8);
  chart_axis_set_min(chart->y_axis, std::floor((lowest - margin) / step) * step);
  chart_axis_set_max(chart->y_axis, std::ceil((highest + margin) / step) * step);
  chart_axis_set_major_unit(chart->y_axis, step);
  chart_axis_set_num_format(chart->y_axis, "#,##0");
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  unlisted.push_back(-1);
  chart_legend_delete_series(chart, unlisted.data());
  // Printed, the chart alone fits one landscape page (default cells: 64 by 20 pixels).
  worksheet_set_landscape(sheet.get());
  worksheet_fit_to_pages(sheet.get(), 1, 1);
  sheet.note(worksheet_print_area(sheet.get(), 0, kChartColumn,
                                  static_cast<lxw_row_t>(kChartScaleY * 288 / 20) + 1,
                                  kChartColumn + static_cast<lxw_col_t>(kChartScaleX * 480 / 64)));
  lxw_chart_options placement{};
  placement.x_scale = kChartScaleX;
  placement.y_scale = kChartScaleY;
  sheet.note(worksheet_insert_chart_opt(sheet.get(), 0, kChartColumn, chart, &placement));
}

void headings(Sheet& sheet, lxw_row_t row, const std::vector<ComparisonColumn>& columns,
              const Formats& formats) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sheet.text(row, static_cast<lxw_col_t>(i), columns[i].heading, formats.heading);
  }
}

// A level as a number where it is one ("07" is 7), else its text.
void levelCell(Sheet& sheet, lxw_row_t row, lxw_col_t col, const std::string& level) {
  if (isPlainNumber(level)) {
    sheet.number(row, col, readDouble(level), nullptr, level.size());
  } else {
    sheet.text(row, col, level);
  }
}

// The comparison per level (levelChangeColumns): numbers, the median's change a formula over
// the two medians of its row.
void writeLevelChanges(Sheet& sheet, lxw_row_t& row, const CurveComparison& c,
                       const Formats& formats) {
  headings(sheet, row, levelChangeColumns(), formats);
  for (const LevelChange& change : c.levels) {
    ++row;
    levelCell(sheet, row, 0, change.level);
    sheet.number(row, 1, static_cast<double>(change.employeesBefore));
    sheet.number(row, 2, static_cast<double>(change.employeesAfter));
    sheet.number(row, 3, change.medianBefore, formats.oneDecimal, 8);
    sheet.number(row, 4, change.medianAfter, formats.oneDecimal, 8);
    if (const double percent = change.medianChangePercent(); !std::isnan(percent)) {
      sheet.formula(row, 5, fmt::format("=(E{0}-D{0})/D{0}*100", row + 1), percent,
                    formats.twoDecimals);
    }
    sheet.number(row, 6, change.bandMidBefore);
    sheet.number(row, 7, change.bandMidAfter);
  }
}

// The comparison per employee (employeeChangeColumns): identity, name and movement as text,
// levels and salaries as numbers, the change formulas over the two salaries of its row. Empty,
// or why the rows could not be given.
std::string writeEmployeeChanges(Sheet& sheet, lxw_row_t& row, const CurveComparison& c,
                                 const Formats& formats) {
  headings(sheet, row, employeeChangeColumns(), formats);
  std::string error;
  c.forEachEmployee(
      [&](const EmployeeChange& change) {
        ++row;
        sheet.text(row, 0, change.identity);
        sheet.text(row, 1, change.name);
        sheet.text(row, 2, describe(change.movement));
        if (change.before) {
          levelCell(sheet, row, 3, change.before->level);
          sheet.number(row, 5, change.before->salary);
          sheet.text(row, 9, describe(change.before->place));
        }
        if (change.after) {
          levelCell(sheet, row, 4, change.after->level);
          sheet.number(row, 6, change.after->salary);
          sheet.text(row, 10, describe(change.after->place));
        }
        if (const double amount = change.salaryChange(); !std::isnan(amount)) {
          sheet.formula(row, 7, fmt::format("=G{0}-F{0}", row + 1), amount);
        }
        if (const double percent = change.salaryChangePercent(); !std::isnan(percent)) {
          sheet.formula(row, 8, fmt::format("=(G{0}-F{0})/F{0}*100", row + 1), percent,
                        formats.twoDecimals);
        }
      },
      error);
  return error;
}

std::string writeComparison(Sheet& sheet, const CurveComparison& c, const Formats& formats) {
  lxw_row_t row = 0;
  sheet.text(row, 0,
             fmt::format("Comparacion: {} frente a {}", fmt::join(c.laterFiles, ", "),
                         fmt::join(c.earlierFiles, ", ")),
             formats.title);
  row += 2;
  writeLevelChanges(sheet, row, c, formats);
  row += 2;
  std::string error = writeEmployeeChanges(sheet, row, c, formats);
  sheet.applyWidths();
  return error;
}

std::string rowLimit(std::size_t rows) {
  return fmt::format("una hoja admite {} filas y el libro necesitaria {}; divida los archivos",
                     LXW_ROW_MAX, rows);
}

}  // namespace

bool isWorkbookPath(const std::string& path) {
  constexpr std::string_view kExtension = ".xlsx";
  if (path.size() < kExtension.size()) return false;
  return std::equal(
      kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

struct WorkbookWriter::State {
  explicit State(const std::string& path) : output(path) {}

  SafeOutput output;
  lxw_workbook* book = nullptr;
  std::unique_ptr<Formats> formats;
  std::unique_ptr<Sheet> employees, levels, chart;
  EmployeeCells cells;
  std::size_t lines = 0;  // lines in the figures, written or not
  lxw_row_t row = 0;      // the last row written on "Empleados"
  WorkbookNotes notes;
};

WorkbookWriter::WorkbookWriter(const std::string& path) {
  state_ = std::make_unique<State>(path);
  if (!state_->output.ok()) {
    error_ = state_->output.error();
    state_.reset();
    return;
  }
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  state_->book = workbook_new_opt(state_->output.writerPath().c_str(), &options);
  if (state_->book == nullptr) {
    error_ = "no se pudo crear el libro";
    state_.reset();
    return;
  }
  state_->formats = std::make_unique<Formats>(state_->book);
  state_->employees =
      std::make_unique<Sheet>(workbook_add_worksheet(state_->book, workbook_sheets::Employees));
  state_->levels =
      std::make_unique<Sheet>(workbook_add_worksheet(state_->book, workbook_sheets::Levels));
  state_->chart =
      std::make_unique<Sheet>(workbook_add_worksheet(state_->book, workbook_sheets::Chart));
  state_->cells = writeEmployeeHeadings(*state_->employees, *state_->formats);
}

WorkbookWriter::~WorkbookWriter() {
  if (state_ && state_->book != nullptr) workbook_close(state_->book);  // the file is not kept
}

void WorkbookWriter::add(const std::string& path, const SalaryLine& line) {
  if (!state_ || !line.inFigures()) return;  // a line with a fault takes no part in any figure
  ++state_->lines;
  // Past the sheet's rows, or once interrupted, the workbook will not be kept.
  if (state_->lines + 1 > LXW_ROW_MAX || interruption::signal() != 0) return;
  ++state_->row;
  writeEmployeeRow(*state_->employees, state_->row, path, line, *state_->formats, state_->notes);
}

std::string WorkbookWriter::finish(const CurveData& curve, const CurveComparison* comparison,
                                   const std::string& title, const MoreSheets* more) {
  if (!state_) return error_;
  State& w = *state_;
  const std::size_t rows = std::max(
      {w.lines, comparison ? comparison->employeeRows() + comparison->levels.size() + 5 : 0,
       more != nullptr ? more->rows : 0});
  if (rows + 1 > LXW_ROW_MAX) return rowLimit(rows + 1);
  finishEmployees(*w.employees, w.cells, w.row, *w.formats);
  const LevelRows levelRows = writeLevels(*w.levels, curve, w.cells, *w.formats);
  writeChart(w.book, *w.chart, curve, w.cells, levelRows, *w.formats,
             title.empty() ? curveTitle(curve, "") : title);
  lxw_error error = w.employees->error();
  if (error == LXW_NO_ERROR) error = w.levels->error();
  if (error == LXW_NO_ERROR) error = w.chart->error();
  if (comparison != nullptr) {
    Sheet sheet(workbook_add_worksheet(w.book, workbook_sheets::Comparison));
    std::string unread = writeComparison(sheet, *comparison, *w.formats);
    if (!unread.empty()) {
      workbook_close(w.book);  // frees the workbook; the file is not kept
      w.book = nullptr;
      return unread;
    }
    if (error == LXW_NO_ERROR) error = sheet.error();
  }
  if (more != nullptr && error == LXW_NO_ERROR) {
    if (std::string reason = more->write(w.book, *w.formats, {w.cells.points, w.cells.salary});
        !reason.empty()) {
      workbook_close(w.book);  // frees the workbook; the target is left as it was
      w.book = nullptr;
      return reason;
    }
  }
  const lxw_error closed = workbook_close(w.book);  // frees the workbook whatever it returns
  w.book = nullptr;
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    return fmt::format("no se pudo escribir el libro (detalle: {})", lxw_strerror(error));
  }
  if (const int signal = interruption::signal(); signal != 0) {
    return fmt::format("interrumpido por la senal {}; el libro no se escribio", signal);
  }
  if (!w.output.commit()) return w.output.error();
  return {};
}

const WorkbookNotes& WorkbookWriter::notes() const {
  static const WorkbookNotes none;
  return state_ ? state_->notes : none;
}

std::string writeWorkbook(const std::vector<SalaryFile>& files, const CurveData& curve,
                          const CurveComparison* comparison, const std::string& path,
                          WorkbookNotes* notes, const std::string& title) {
  std::size_t lines = 0;
  for (const SalaryFile& file : files) lines += file.employeeLines();
  const std::size_t rows =
      std::max(lines, comparison ? comparison->employeeRows() + comparison->levels.size() + 5 : 0);
  if (rows + 1 > LXW_ROW_MAX) return rowLimit(rows + 1);  // before anything is made
  WorkbookWriter writer(path);
  if (!writer.error().empty()) return writer.error();
  for (const SalaryFile& file : files) {
    for (const SalaryLine& line : file.lines) writer.add(file.path, line);
  }
  std::string error = writer.finish(curve, comparison, title);
  if (notes != nullptr) *notes = writer.notes();
  return error;
}

}  // namespace dorka::curve
