#include "curve/workbook.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "curve/summary.h"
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
  void arrayFormula(lxw_row_t row, lxw_col_t col, const std::string& formula, double cached,
                    lxw_format* format) {
    note(worksheet_write_array_formula_num(sheet_, row, col, row, col, formula.c_str(), format,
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

struct Formats {
  lxw_format* heading;
  lxw_format* date;
  lxw_format* oneDecimal;
  lxw_format* twoDecimals;
  lxw_format* month;
  lxw_format* belowMin;
  lxw_format* aboveMax;
  lxw_format* title;

  explicit Formats(lxw_workbook* book)
      : heading(workbook_add_format(book)),
        date(workbook_add_format(book)),
        oneDecimal(workbook_add_format(book)),
        twoDecimals(workbook_add_format(book)),
        month(workbook_add_format(book)),
        belowMin(workbook_add_format(book)),
        aboveMax(workbook_add_format(book)),
        title(workbook_add_format(book)) {
    format_set_bold(heading);
    format_set_bg_color(heading, 0xDCE6F1);
    format_set_bottom(heading, LXW_BORDER_THIN);
    format_set_num_format(date, "dd/mm/yyyy");
    format_set_num_format(oneDecimal, "0.0");
    format_set_num_format(twoDecimals, "0.00");
    format_set_num_format(month, "mm/yyyy");
    format_set_bg_color(belowMin, 0xFFC7CE);
    format_set_font_color(belowMin, 0x9C0006);
    format_set_bg_color(aboveMax, 0xFFEB9C);
    format_set_font_color(aboveMax, 0x9C5700);
    format_set_bold(title);
  }
};

// Where "Empleados" holds what the other sheets refer to.
struct EmployeeCells {
  lxw_row_t firstRow = 1, lastRow = 1;
  lxw_col_t level = 0, salary = 0, bandMin = 0, bandMax = 0, points = 0;
  std::map<std::pair<std::string, std::size_t>, lxw_row_t> rowOfLine;  // (file, line) -> row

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

EmployeeCells writeEmployees(Sheet& sheet, const std::vector<SalaryFile>& files,
                             const Formats& formats, WorkbookNotes& notes) {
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
  const lxw_col_t lastCol = col - 1;

  lxw_row_t row = 0;
  for (const SalaryFile& file : files) {
    for (const SalaryLine& line : file.lines) {
      if (!line.inFigures()) continue;         // a line with a fault takes no part in any figure
      if (interruption::signal() != 0) break;  // the workbook will not be kept
      ++row;
      col = 0;
      sheet.text(row, col++, file.path);
      sheet.number(row, col++, static_cast<double>(line.number));
      for (const TxnColumn& column : txnLayout()) {
        if (column.separator) continue;
        const std::string_view value = trimmedColumn(line.record, column.member);
        writeValue(sheet, row, col, kindOf(column), value, formats, [&] {
          notes.textDates.push_back({file.path, line.number, column.name, std::string(value)});
        });
      }
      cells.rowOfLine[{file.path, line.number}] = row;
    }
  }
  cells.lastRow = std::max<lxw_row_t>(row, 1);

  worksheet_freeze_panes(sheet.get(), 1, 0);
  sheet.note(worksheet_autofilter(sheet.get(), 0, 0, cells.lastRow, lastCol));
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
  return cells;
}

struct LevelRows {
  lxw_row_t first = 1, last = 1;
};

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
    sheet.arrayFormula(row, 5, fmt::format("{{=MEDIAN(IF({},{}))}}", inLevel, salaries),
                       s.medianSalary, formats.oneDecimal);
    sheet.formula(row, 6,
                  fmt::format("=AVERAGEIFS({},{},{},{},\">0\")", salaries, levels, level, maxima),
                  s.meanSalary, formats.oneDecimal);
    // Over each row's salary and band, so an edited salary moves it.
    sheet.arrayFormula(row, 7,
                       fmt::format("{{=MEDIAN(IF({0},{1}/{2}*100))}}", inLevel, salaries, maxima),
                       s.medianPositionPercent, formats.twoDecimals);
    sheet.arrayFormula(row, 8,
                       fmt::format("{{=MEDIAN(IF({0}*(({1}+{2})>0),{3}/(({1}+{2})/2)))}}", inLevel,
                                   minima, maxima, salaries),
                       s.medianCompaRatio, formats.twoDecimals);
    sheet.formula(row, 9, fmt::format("=SUMPRODUCT({}*({}<{}))", inLevel, salaries, minima),
                  static_cast<double>(s.belowMin));
    sheet.formula(row, 10, fmt::format("=SUMPRODUCT({}*({}>{}))", inLevel, salaries, maxima),
                  static_cast<double>(s.aboveMax));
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

// "Curva": the chart, beside the employees' points it draws (formulas over "Empleados", so an
// edited salary moves its point).
void writeChart(lxw_workbook* book, Sheet& sheet, const CurveData& curve, const EmployeeCells& e,
                LevelRows levels, const Formats& formats) {
  sheet.text(0, 0, "Nivel", formats.heading);
  sheet.text(0, 1, "Salario", formats.heading);
  lxw_row_t row = 0;
  for (const CurveLevel& level : curve.levels) {
    for (const CurvePoint& point : level.points) {
      const auto at = e.rowOfLine.find({point.file, point.line});
      if (at == e.rowOfLine.end()) continue;
      ++row;
      sheet.formula(
          row, 0,
          fmt::format("={}!{}{}", workbook_sheets::Employees, columnName(e.level), at->second + 1),
          level.value);
      sheet.formula(
          row, 1,
          fmt::format("={}!{}{}", workbook_sheets::Employees, columnName(e.salary), at->second + 1),
          point.salary);
    }
  }
  sheet.applyWidths();

  lxw_chart* chart = workbook_add_chart(book, LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS);
  const std::string niveles = workbook_sheets::Levels;
  auto* minimum = addSeries(chart, "Minimo de la banda", niveles, 0, 2, levels.first, levels.last);
  lineOf(minimum, 0x4682B4, 1.25F, LXW_CHART_LINE_DASH_DASH);
  // The dash markers are written under names that other readers refuse ("short_dash").
  chart_series_set_marker_type(minimum, LXW_CHART_MARKER_NONE);
  auto* maximum = addSeries(chart, "Maximo de la banda", niveles, 0, 4, levels.first, levels.last);
  lineOf(maximum, 0x4682B4, 1.25F, LXW_CHART_LINE_DASH_DASH);
  chart_series_set_marker_type(maximum, LXW_CHART_MARKER_NONE);
  auto* midpoint =
      addSeries(chart, "Punto medio de la banda", niveles, 0, 3, levels.first, levels.last);
  lineOf(midpoint, 0x193C78, 2.25F, LXW_CHART_LINE_DASH_SOLID);
  markerOf(midpoint, LXW_CHART_MARKER_CIRCLE, 5, 0x193C78);
  auto* employees =
      addSeries(chart, "Empleados", workbook_sheets::Chart, 0, 1, 1, std::max<lxw_row_t>(row, 1));
  noLine(employees);
  markerOf(employees, LXW_CHART_MARKER_CIRCLE, 4, 0x3C3C3C);
  auto* medians = addSeries(chart, "Mediana del nivel", niveles, 0, 5, levels.first, levels.last);
  noLine(medians);
  markerOf(medians, LXW_CHART_MARKER_DIAMOND, 9, 0xDC6E00);

  chart_title_set_name(chart, "Curva salarial");
  chart_axis_set_name(chart->x_axis, "Nivel salarial");
  chart_axis_set_name(chart->y_axis, "Salario mensual (miles)");
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  lxw_chart_options placement{};
  placement.x_scale = 2;
  placement.y_scale = 2;
  sheet.note(worksheet_insert_chart_opt(sheet.get(), 0, 3, chart, &placement));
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
// levels and salaries as numbers, the change formulas over the two salaries of its row.
void writeEmployeeChanges(Sheet& sheet, lxw_row_t& row, const CurveComparison& c,
                          const Formats& formats) {
  headings(sheet, row, employeeChangeColumns(), formats);
  for (const EmployeeChange& change : c.employees) {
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
  }
}

void writeComparison(Sheet& sheet, const CurveComparison& c, const Formats& formats) {
  lxw_row_t row = 0;
  sheet.text(row, 0,
             fmt::format("Comparacion: {} frente a {}", fmt::join(c.laterFiles, ", "),
                         fmt::join(c.earlierFiles, ", ")),
             formats.title);
  row += 2;
  writeLevelChanges(sheet, row, c, formats);
  row += 2;
  writeEmployeeChanges(sheet, row, c, formats);
  sheet.applyWidths();
}

}  // namespace

bool isWorkbookPath(const std::string& path) {
  constexpr std::string_view kExtension = ".xlsx";
  if (path.size() < kExtension.size()) return false;
  return std::equal(
      kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string writeWorkbook(const std::vector<SalaryFile>& files, const CurveData& curve,
                          const CurveComparison* comparison, const std::string& path,
                          WorkbookNotes* notes, const PolicyBook* policy) {
  WorkbookNotes ignored;
  WorkbookNotes& noted = notes != nullptr ? *notes : ignored;
  std::size_t lines = 0;
  for (const SalaryFile& file : files) lines += file.employeeLines();
  const std::size_t rows = std::max(
      {lines, comparison ? comparison->employees.size() + comparison->levels.size() + 5 : 0,
       policy != nullptr ? policySheetRows(*policy->data) : 0});
  if (rows + 1 > LXW_ROW_MAX) {
    return fmt::format("una hoja admite {} filas y el libro necesitaria {}; divida los archivos",
                       LXW_ROW_MAX, rows + 1);
  }
  SafeOutput output(path);
  if (!output.ok()) return output.error();
  const std::string writerPath = output.writerPath();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  lxw_workbook* book = workbook_new_opt(writerPath.c_str(), &options);
  if (book == nullptr) return "no se pudo crear el libro";

  const Formats formats(book);
  Sheet employees(workbook_add_worksheet(book, workbook_sheets::Employees));
  Sheet levels(workbook_add_worksheet(book, workbook_sheets::Levels));
  Sheet chart(workbook_add_worksheet(book, workbook_sheets::Chart));
  const EmployeeCells cells = writeEmployees(employees, files, formats, noted);
  const LevelRows levelRows = writeLevels(levels, curve, cells, formats);
  writeChart(book, chart, curve, cells, levelRows, formats);
  lxw_error error = employees.error();
  if (error == LXW_NO_ERROR) error = levels.error();
  if (error == LXW_NO_ERROR) error = chart.error();
  if (comparison != nullptr) {
    Sheet sheet(workbook_add_worksheet(book, workbook_sheets::Comparison));
    writeComparison(sheet, *comparison, formats);
    if (error == LXW_NO_ERROR) error = sheet.error();
  }
  if (policy != nullptr) {
    EmployeeColumns columns;
    columns.points = cells.points;
    columns.salary = cells.salary;
    columns.rowOf = [&cells](const std::string& file,
                             std::size_t line) -> std::optional<lxw_row_t> {
      const auto at = cells.rowOfLine.find({file, line});
      if (at == cells.rowOfLine.end()) return std::nullopt;
      return at->second;
    };
    const lxw_error written = writePolicySheets(book, *policy, files, columns);
    if (error == LXW_NO_ERROR) error = written;
  }
  const lxw_error closed = workbook_close(book);  // frees the workbook whatever it returns
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    return fmt::format("no se pudo escribir el libro (detalle: {})", lxw_strerror(error));
  }
  if (const int signal = interruption::signal(); signal != 0) {
    return fmt::format("interrumpido por la senal {}; el libro no se escribio", signal);
  }
  if (!output.commit()) return output.error();
  return {};
}

}  // namespace dorka::curve
