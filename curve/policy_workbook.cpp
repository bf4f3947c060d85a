/*
 * Fills the pay-policy sheets of a workbook with formulas and, beside nearly all of them, the
 * result already worked out here, so the cells show a figure before a spreadsheet recalculates.
 * writePolicySheets drives it: it writes the parameters, the table of the line and the employees
 * from top to bottom, then the chart, then the market and change sheets when there is data for
 * them. The row and column constants below are the contract between the sheets, since formulas on
 * one point into cells of another by position. Rows go out in ascending order, so anything that
 * stands beside a row is written together with it. The employees' rows come from a second reading
 * of the files, matched one by one against the figures already held. The first failure of the
 * library is carried through to the end and returned as text.
 */
#include "curve/policy_workbook.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "curve/data.h"
#include "curve/policy_layout.h"
#include "curve/policy_report.h"
#include "generate/number_text.h"
#include "suite/interruption.h"

namespace dorka::curve {

namespace {

// A cell's formula from its expression. Written out rather than as "=" + expression: g++ 12
// warns falsely (-Wrestrict) on a literal added to a temporary string.
std::string asFormula(std::string_view expression) {
  return fmt::format("={}", expression);
}

// "Politica": the parameters, then a table of the line at evenly spaced points (what the chart
// draws the line and its corridor from), then the employees.
constexpr lxw_row_t kToleranceRow = 3, kARow = 4, kBRow = 5, kR2Row = 6, kR2FitRow = 7,
                    kCountRow = 8;
// Rows count from 0 here and from 1 in the spreadsheet. The line's table takes rows 11 to 31 (21
// points for 20 steps), the employees' heading row 33 and the first employee row 34, which the
// spreadsheet shows as row 35.
constexpr lxw_row_t kCurveHeadingRow = 10, kCurveFirstRow = 11;
constexpr int kCurveSteps = 20;
constexpr lxw_row_t kCurveLastRow = kCurveFirstRow + kCurveSteps;
constexpr lxw_row_t kEmployeeHeadingRow = kCurveLastRow + 2;
constexpr lxw_row_t kEmployeeFirstRow = kEmployeeHeadingRow + 1;
// Past the charts' limit, what the chart draws: each band of points beside the table of the
// line, whose rows are the bands' edges; the employees beyond the tolerance beside theirs.
static_assert(kCurveSteps == kPolicyBands);
constexpr lxw_col_t kBandCol = 8;      // I: the band, its employees, mean points, mean salary
constexpr lxw_col_t kOutlierCol = 12;  // M: points and salary of one beyond the tolerance

// The employees' columns of "Politica".
enum : lxw_col_t {
  // The order is the layout: kFile is column A, kPoints F, kSalary G, kValue H. The headings are
  // written by position from PolicyEmployeeTable::columns, so a column moved here must move there
  // too.
  kFile,
  kLine,
  kIdentity,
  kName,
  kLevel,
  kPoints,
  kSalary,
  kValue,
  kPercent,
  kPlace,
  kMarketPlace
};

// "Mercado": the percentiles' lines, then the survey.
constexpr lxw_row_t kMarketLinesRow = 3;  // P25, P50, P75 below one another
// The percentiles take rows 3 to 5 with their heading in row 2, which leaves row 6 blank before
// the survey. "Cambio de linea" also reads the survey's points from kSurveyFirstRow.
constexpr lxw_row_t kSurveyHeadingRow = 7, kSurveyFirstRow = 8;

// The letters of a column counted from 0, without a dollar sign: 5 gives "F". The last column of a
// sheet has three letters, so the buffer has room to spare.
std::string column(lxw_col_t col) {
  char name[16];
  lxw_col_to_name(name, col, LXW_FALSE);
  return name;
}

// A relative reference; the 1 turns the library's row into the spreadsheet's: column 5, row 34
// gives "F35".
std::string cell(lxw_col_t col, lxw_row_t row) {
  return fmt::format("{}{}", column(col), row + 1);
}

// The same cell as an absolute reference, column 1 and row 4 giving "$B$5", so that it stays put
// when a user copies the formula elsewhere.
std::string fixedCell(lxw_col_t col, lxw_row_t row) {
  return fmt::format("${}${}", column(col), row + 1);
}

// Both ends are included: column 5, rows 34 to 36 gives "$F$35:$F$37". `last` must not be less
// than `first`, which is why callers with no employees still pass one row.
std::string range(lxw_col_t col, lxw_row_t first, lxw_row_t last) {
  return fixedCell(col, first) + ":" + fixedCell(col, last);
}

// The model's value at `x` with the coefficients in cells `a` and `b`.
std::string lineAt(PolicyModel model, const std::string& a, const std::string& b,
                   const std::string& x) {
  // The expression has no leading "=", so it can be put inside a larger formula; asFormula adds
  // the sign when it stands alone. `x` may be one cell or a whole range, as in the R^2 of the
  // market lines. For the straight line over row 35: "$B$5+$B$6*F35".
  switch (model) {
    case PolicyModel::Linear:
      return fmt::format("{}+{}*{}", a, b, x);
    case PolicyModel::Exponential:
      return fmt::format("{}*EXP({}*{})", a, b, x);
    case PolicyModel::Power:
      return fmt::format("{}*{}^{}", a, x, b);
  }
  return {};
}

// Coefficients by least squares as spreadsheets write them: LINEST for the straight line and
// on both logarithms, LOGEST for the exponential (which gives e^b). Array formulas where a
// logarithm is taken of a range.
struct Coefficients {
  // Complete formulas, "=" included, unlike what lineAt returns.
  std::string a, b, r2Fit;
  // Has to be handed on to Cells::formula with each of the three texts; without it a spreadsheet
  // may take the logarithm of a single cell instead of the range.
  bool array = false;
};

// LINEST and LOGEST take the salaries first and the points second, and give the slope (or the
// factor) at index 1 and the constant at index 2; that is why `a` asks for 2 and `b` for 1. The
// doubled braces are fmt's escape for one brace, so the text reads "{=...}".
Coefficients coefficients(PolicyModel model, const std::string& y, const std::string& x) {
  switch (model) {
    case PolicyModel::Linear:
      return {fmt::format("=INDEX(LINEST({},{}),2)", y, x),
              fmt::format("=INDEX(LINEST({},{}),1)", y, x), fmt::format("=RSQ({},{})", y, x),
              false};
    case PolicyModel::Exponential:
      // LOGEST fits y = a*m^x, so its second value is `a` as it stands, while the first is m and
      // needs LN to become the b of a*EXP(b*x).
      return {fmt::format("=INDEX(LOGEST({},{}),2)", y, x),
              fmt::format("=LN(INDEX(LOGEST({},{}),1))", y, x),
              fmt::format("{{=RSQ(LN({}),{})}}", y, x), true};
    case PolicyModel::Power:
      // Here the straight line runs through LN(x) and LN(y), so its constant is the logarithm of
      // `a` and EXP undoes it; the slope is already the exponent `b`.
      return {fmt::format("{{=EXP(INDEX(LINEST(LN({}),LN({})),2))}}", y, x),
              fmt::format("{{=INDEX(LINEST(LN({}),LN({})),1)}}", y, x),
              fmt::format("{{=RSQ(LN({}),LN({}))}}", y, x), true};
  }
  return {};
}

// The chart's trend line has to be of the same kind as the fitted model, or its equation and R^2
// would not be comparable with the coefficients in the cells.
uint8_t trendlineType(PolicyModel model) {
  switch (model) {
    case PolicyModel::Linear:
      return LXW_CHART_TRENDLINE_TYPE_LINEAR;
    case PolicyModel::Exponential:
      return LXW_CHART_TRENDLINE_TYPE_EXP;
    case PolicyModel::Power:
      return LXW_CHART_TRENDLINE_TYPE_POWER;
  }
  return LXW_CHART_TRENDLINE_TYPE_LINEAR;
}

// Writes cells, keeping the first failure.
class Cells {
 public:
  explicit Cells(lxw_worksheet* sheet) : sheet_(sheet) {}
  lxw_worksheet* sheet() const { return sheet_; }
  lxw_error error() const { return error_; }
  // Later failures do not replace the first, and writing goes on after one; callers look at
  // error() once, when the sheet is done.
  void note(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }
  void text(lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format = nullptr) {
    // An empty text leaves the cell untouched, so its format is not applied either.
    if (!value.empty()) note(worksheet_write_string(sheet_, row, col, value.c_str(), format));
  }
  void number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr) {
    // A worksheet cell cannot hold infinity or NaN as a number, so such a value leaves the cell
    // blank.
    if (std::isfinite(value)) note(worksheet_write_number(sheet_, row, col, value, format));
  }
  void formula(lxw_row_t row, lxw_col_t col, const std::string& formula, double cached,
               bool array = false, lxw_format* format = nullptr) {
    // The cached result is what a reader that does not calculate will show. One that is not finite
    // is stored as 0; the formula itself is written all the same.
    const double value = std::isfinite(cached) ? cached : 0;
    // The array form is given a range of one cell, since each formula yields a single value
    // through INDEX, EXP, LN or RSQ.
    note(array ? worksheet_write_array_formula_num(sheet_, row, col, row, col, formula.c_str(),
                                                   format, value)
               : worksheet_write_formula_num(sheet_, row, col, formula.c_str(), format, value));
  }
  void textFormula(lxw_row_t row, lxw_col_t col, const std::string& formula,
                   const std::string& cached) {
    note(worksheet_write_formula_str(sheet_, row, col, formula.c_str(), nullptr, cached.c_str()));
  }

 private:
  // Borrowed: the sheet belongs to the workbook, which must outlive this object.
  lxw_worksheet* sheet_;
  lxw_error error_ = LXW_NO_ERROR;
};

// The line of one percentile on "Mercado", as "Politica" refers to it.
std::string marketLineAt(PolicyModel model, lxw_row_t row, const std::string& x) {
  // `row` picks the percentile: kMarketLinesRow is P25, one below it P50, two below P75, with `a`
  // in column B and `b` in C. For P50 on a straight line at A12 the text is
  // "Mercado!$B$5+Mercado!$C$5*A12".
  const std::string sheet = policy_sheets::Market;
  return lineAt(model, sheet + "!" + fixedCell(1, row), sheet + "!" + fixedCell(2, row), x);
}

// In a scatter chart the categories are the x values. Both columns share the same rows of
// "Politica", `last` included. The series starts without markers, as the lines need; markers()
// switches them on for the series of points.
lxw_chart_series* series(lxw_chart* chart, const char* name, lxw_col_t xCol, lxw_col_t yCol,
                         lxw_row_t first, lxw_row_t last) {
  lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
  chart_series_set_categories(s, policy_sheets::Policy, first, xCol, last, xCol);
  chart_series_set_values(s, policy_sheets::Policy, first, yCol, last, yCol);
  chart_series_set_name(s, name);
  chart_series_set_marker_type(s, LXW_CHART_MARKER_NONE);
  return s;
}

void lineStyle(lxw_chart_series* s, lxw_color_t color, float width, uint8_t dash) {
  lxw_chart_line line{};
  line.color = color;
  line.width = width;
  line.dash_type = dash;
  chart_series_set_line(s, &line);
}

// The chart's type joins points with straight lines, so the line is turned off first; otherwise
// the employees would be strung together in file order.
void markers(lxw_chart_series* s, uint8_t type, uint8_t size, lxw_color_t color) {
  lxw_chart_line none{};
  none.none = LXW_TRUE;
  chart_series_set_line(s, &none);
  chart_series_set_marker_type(s, type);
  chart_series_set_marker_size(s, size);
  lxw_chart_fill fill{};
  fill.color = color;
  chart_series_set_marker_fill(s, &fill);
  lxw_chart_line border{};
  border.color = color;
  chart_series_set_marker_line(s, &border);
}

// What the chart draws of the employees, by the rule of policy_layout.h.
struct ChartRows {
  bool everyEmployee = true;
  // Inclusive, and counted from 0 like the other rows.
  lxw_row_t lastEmployee = kEmployeeFirstRow;
  std::size_t bands = 0;     // past the limit: rows from kCurveFirstRow at kBandCol
  std::size_t outliers = 0;  // past the limit: rows from kEmployeeFirstRow at kOutlierCol
};

void writeChart(lxw_workbook* book, Cells& sheet, const PolicyReport& report,
                const ChartRows& rows) {
  lxw_chart* chart = workbook_add_chart(book, LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS);
  const std::string tolerance = numberText(report.tolerance);
  // One of two pictures: the employees themselves with a trend line, or the band means plus the
  // outliers. The trend line belongs only to the first, because a fit through band means would not
  // be the fit of the employees.
  if (rows.everyEmployee) {
    lxw_chart_series* employees = series(chart, policy_chart_texts::Employees, kPoints, kSalary,
                                         kEmployeeFirstRow, rows.lastEmployee);
    markers(employees, LXW_CHART_MARKER_CIRCLE, 4, 0x3C3C3C);
    // The spreadsheet's own least squares over the points, with its equation and R^2.
    chart_series_set_trendline(employees, trendlineType(report.line.model), 0);
    chart_series_set_trendline_equation(employees);
    chart_series_set_trendline_r_squared(employees);
  } else {
    // Without outliers the last row would fall one above the first, so the series is left out.
    // With 3 of them it covers rows 34 to 36.
    if (rows.outliers > 0) {
      markers(
          series(chart, policy_chart_texts::Outliers, kOutlierCol, kOutlierCol + 1,
                 kEmployeeFirstRow, kEmployeeFirstRow + static_cast<lxw_row_t>(rows.outliers) - 1),
          LXW_CHART_MARKER_CIRCLE, 3, 0xAA2828);
    }
    // The occupied bands are written without gaps, so the first rows.bands rows are the whole
    // series. The subtraction needs at least one band, which any employee provides.
    markers(series(chart, policy_chart_texts::BandMeans, kBandCol + 2, kBandCol + 3, kCurveFirstRow,
                   kCurveFirstRow + static_cast<lxw_row_t>(rows.bands) - 1),
            LXW_CHART_MARKER_DIAMOND, 9, 0xE67800);
  }

  // The lines below all take x from column A of the line's table; the y columns 1 to 6 must match
  // the order of curveHeadings in writePolicySheets.
  lineStyle(series(chart, "Linea de politica", 0, 1, kCurveFirstRow, kCurveLastRow), 0xC0392B,
            2.25F, LXW_CHART_LINE_DASH_SOLID);
  const std::string low = fmt::format("Linea -{} %", tolerance);
  const std::string high = fmt::format("Linea +{} %", tolerance);
  lineStyle(series(chart, low.c_str(), 0, 2, kCurveFirstRow, kCurveLastRow), 0xE6A19A, 1.25F,
            LXW_CHART_LINE_DASH_DASH);
  lineStyle(series(chart, high.c_str(), 0, 3, kCurveFirstRow, kCurveLastRow), 0xE6A19A, 1.25F,
            LXW_CHART_LINE_DASH_DASH);
  if (report.market) {
    lineStyle(series(chart, "Mercado P25", 0, 4, kCurveFirstRow, kCurveLastRow), 0x2E86C1, 1.25F,
              LXW_CHART_LINE_DASH_DASH);
    lineStyle(series(chart, "Mercado P50", 0, 5, kCurveFirstRow, kCurveLastRow), 0x1B4F72, 2.0F,
              LXW_CHART_LINE_DASH_SOLID);
    lineStyle(series(chart, "Mercado P75", 0, 6, kCurveFirstRow, kCurveLastRow), 0x2E86C1, 1.25F,
              LXW_CHART_LINE_DASH_DASH);
  }
  chart_title_set_name(chart, "Linea de politica salarial");
  chart_axis_set_name(chart->x_axis, "Puntos HAY");
  chart_axis_set_name(chart->y_axis, "Salario mensual (miles)");
  chart_axis_set_num_format(chart->y_axis, "#,##0");
  // The axis starts at the multiple of 50 at or below the lowest points: 237/50 is 4.74, floored
  // to 4, giving 200.
  chart_axis_set_min(chart->x_axis, std::floor(report.minPoints / 50) * 50);
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  lxw_chart_options placement{};
  placement.x_scale = 2;
  placement.y_scale = 2;
  // Anchored at column M of row 1, to the right of the employees' columns. A chart is not a cell,
  // so it can be placed after lower rows have been written.
  sheet.note(worksheet_insert_chart_opt(sheet.sheet(), 1, kMarketPlace + 2, chart, &placement));
}

void writeMarket(lxw_workbook* book, const PolicyReport& report, const WorkbookFormats& formats,
                 lxw_error& error) {
  // The caller must have checked that there is a market; the optional is read here without a test.
  const MarketReport& market = *report.market;
  const PolicyModel model = report.line.model;
  Cells sheet(workbook_add_worksheet(book, policy_sheets::Market));
  sheet.text(0, 0, fmt::format("Mercado: {} (modelo {})", market.survey.path, modelName(model)),
             formats.title);
  const char* headings[] = {"Percentil", "a", "b", "R2 (sobre el salario)", "R2 del ajuste"};
  for (lxw_col_t c = 0; c < 5; ++c)
    sheet.text(kMarketLinesRow - 1, c, headings[c], formats.heading);
  // The last survey row, inclusive: 12 rows of survey end at row 19. It takes at least one row for
  // the range to be the right way round.
  const lxw_row_t lastSurvey =
      kSurveyFirstRow + static_cast<lxw_row_t>(market.survey.rows.size()) - 1;
  const std::string x = range(0, kSurveyFirstRow, lastSurvey);
  // The order does double duty: entry i takes its y values from survey column 1 + i and lands on
  // row kMarketLinesRow + i, the row marketLineAt expects for that percentile.
  const std::pair<const char*, const PolicyLine*> lines[] = {
      {"P25", &market.lines.p25}, {"P50", &market.lines.p50}, {"P75", &market.lines.p75}};
  for (lxw_row_t i = 0; i < 3; ++i) {
    const lxw_row_t row = kMarketLinesRow + i;
    const std::string y = range(1 + i, kSurveyFirstRow, lastSurvey);
    const Coefficients c = coefficients(model, y, x);
    sheet.text(row, 0, lines[i].first);
    sheet.formula(row, 1, c.a, lines[i].second->a, c.array);
    sheet.formula(row, 2, c.b, lines[i].second->b, c.array);
    // 1 minus the squared residuals over the squared deviations from the mean, in the survey's own
    // units. The line's values have no column of their own here, so SUMPRODUCT works them out
    // across the range, which it does without being an array formula.
    sheet.formula(row, 3,
                  fmt::format("=1-SUMPRODUCT(({}-({}))^2)/DEVSQ({})", y,
                              lineAt(model, fixedCell(1, row), fixedCell(2, row), x), y),
                  lines[i].second->r2);
    sheet.formula(row, 4, c.r2Fit, lines[i].second->r2Fitted, c.array);
  }
  const char* surveyHeadings[] = {
      "Puntos",          "P25", "P50", "P75", "Mercado P50 (linea)", "Linea de la empresa",
      "Competitividad %"};
  for (lxw_col_t c = 0; c < 7; ++c) {
    sheet.text(kSurveyHeadingRow, c, surveyHeadings[c], formats.heading);
  }
  const std::string policy = policy_sheets::Policy;
  // The ranges above were sized from survey.rows while the rows are written from atSurvey, so both
  // must have the same length and order.
  for (std::size_t i = 0; i < market.atSurvey.size(); ++i) {
    const SurveyComparison& at = market.atSurvey[i];
    const lxw_row_t row = kSurveyFirstRow + static_cast<lxw_row_t>(i);
    const std::string points = cell(0, row);
    sheet.number(row, 0, at.survey.points);
    sheet.number(row, 1, at.survey.p25);
    sheet.number(row, 2, at.survey.p50);
    sheet.number(row, 3, at.survey.p75);
    // kMarketLinesRow + 1 is the P50 line, the market's side of the comparison.
    sheet.formula(row, 4, asFormula(marketLineAt(model, kMarketLinesRow + 1, points)), at.market,
                  false, formats.groupedOneDecimal);
    // The company's coefficients are read from "Politica", so this column follows any change to
    // the employees there.
    sheet.formula(row, 5,
                  asFormula(lineAt(model, policy + "!" + fixedCell(1, kARow),
                                   policy + "!" + fixedCell(1, kBRow), points)),
                  at.company, false, formats.groupedOneDecimal);
    // The company's line as a percentage of the market's: 950 against 1000 gives 95.
    sheet.formula(row, 6, fmt::format("={}/{}*100", cell(5, row), cell(4, row)),
                  at.competitiveness(), false, formats.twoDecimals);
  }
  worksheet_set_column(sheet.sheet(), 0, 0, 12, nullptr);
  worksheet_set_column(sheet.sheet(), 1, 6, 20, nullptr);
  // An error from an earlier sheet takes precedence over one from this sheet.
  if (error == LXW_NO_ERROR) error = sheet.error();
}

// "Cambio de linea": both periods' lines and how far the line moved at the survey's points, or
// at the quartiles of the points of now. The line of now and the points are formulas over
// "Politica" and "Mercado"; the earlier period's coefficients are numbers, its lines are not
// in the workbook.
void writeChange(lxw_workbook* book, const PolicyReport& report, const PolicyPeriods& periods,
                 const WorkbookFormats& formats, lxw_error& error) {
  const PolicyModel model = report.line.model;
  Cells sheet(workbook_add_worksheet(book, policy_sheets::Change));
  sheet.text(0, 0,
             fmt::format("Cambio de la linea de politica (modelo {} en los dos periodos): {} "
                         "frente a {}",
                         modelName(model), fmt::join(periods.laterFiles, ", "),
                         fmt::join(periods.earlierFiles, ", ")),
             formats.title);
  // On this sheet the coefficients stand in columns C and D, not B and C as on "Mercado" or one
  // below the other as on "Politica".
  constexpr lxw_row_t kLinesHeading = 2, kBefore = 3, kAfter = 4;
  const char* lineHeadings[] = {"Periodo",  "Archivos", "a", "b", "R2 (sobre el salario)",
                                "Empleados"};
  for (lxw_col_t c = 0; c < 6; ++c) sheet.text(kLinesHeading, c, lineHeadings[c], formats.heading);
  const PolicyLine& before = periods.earlier.line;
  sheet.text(kBefore, 0, "antes");
  sheet.text(kBefore, 1, fmt::format("{}", fmt::join(periods.earlierFiles, ", ")));
  // Plain numbers, yet the "Linea antes" formulas below still refer to these cells, so editing
  // them moves that column.
  sheet.number(kBefore, 2, before.a);
  sheet.number(kBefore, 3, before.b);
  sheet.number(kBefore, 4, before.r2);
  sheet.number(kBefore, 5, static_cast<double>(before.employees));
  const std::string policy = std::string(policy_sheets::Policy) + "!";
  sheet.text(kAfter, 0, "ahora");
  sheet.text(kAfter, 1, fmt::format("{}", fmt::join(periods.laterFiles, ", ")));
  sheet.formula(kAfter, 2, asFormula(policy + fixedCell(1, kARow)), report.line.a);
  sheet.formula(kAfter, 3, asFormula(policy + fixedCell(1, kBRow)), report.line.b);
  sheet.formula(kAfter, 4, asFormula(policy + fixedCell(1, kR2Row)), report.line.r2);
  sheet.formula(kAfter, 5, asFormula(policy + fixedCell(1, kCountRow)),
                static_cast<double>(report.line.employees));

  constexpr lxw_row_t kChangeTitle = 6, kChangeHeading = 7, kChangeFirst = 8;
  sheet.text(kChangeTitle, 0,
             periods.atSurvey ? "En los puntos de la encuesta"
                              : "En los cuartiles de los puntos de ahora");
  const char* changeHeadings[] = {"Puntos", "Linea antes", "Linea ahora", "Cambio %"};
  for (lxw_col_t c = 0; c < 4; ++c) {
    sheet.text(kChangeHeading, c, changeHeadings[c], formats.heading);
  }
  // Must come to the same row as lastRow in writePolicySheets, though it is counted from the
  // line's employees and not from the data. The minimum of 1 keeps the range from turning upside
  // down.
  const lxw_row_t lastEmployee =
      kEmployeeFirstRow + static_cast<lxw_row_t>(std::max<std::size_t>(report.line.employees, 1)) -
      1;
  const std::string points = policy + range(kPoints, kEmployeeFirstRow, lastEmployee);
  for (std::size_t i = 0; i < periods.changes.size(); ++i) {
    const LineChange& change = periods.changes[i];
    const lxw_row_t row = kChangeFirst + static_cast<lxw_row_t>(i);
    // With a survey, change i has to belong to survey row i, since the cell points at that row: i
    // = 0 gives "=Mercado!$A$9", and that sheet must exist. Otherwise i + 1 is the quartile's
    // number, so the changes must come as first, second and third quartile.
    const std::string at =
        periods.atSurvey ? fmt::format("={}!{}", policy_sheets::Market,
                                       fixedCell(0, kSurveyFirstRow + static_cast<lxw_row_t>(i)))
                         : fmt::format("=QUARTILE({},{})", points, i + 1);
    const std::string x = cell(0, row);
    sheet.formula(row, 0, at, change.points, false, formats.groupedOneDecimal);
    sheet.formula(row, 1, asFormula(lineAt(model, fixedCell(2, kBefore), fixedCell(3, kBefore), x)),
                  change.before, false, formats.groupedOneDecimal);
    sheet.formula(row, 2, asFormula(lineAt(model, fixedCell(2, kAfter), fixedCell(3, kAfter), x)),
                  change.after, false, formats.groupedOneDecimal);
    // The move relative to the earlier line: 1050 now against 1000 before gives (1.05-1)*100 = 5.
    sheet.formula(row, 3, fmt::format("=({}/{}-1)*100", cell(2, row), cell(1, row)),
                  change.changePercent(), false, formats.twoDecimals);
  }
  worksheet_set_column(sheet.sheet(), 0, 0, 12, nullptr);
  worksheet_set_column(sheet.sheet(), 1, 1, 30, nullptr);
  worksheet_set_column(sheet.sheet(), 2, 5, 20, nullptr);
  if (error == LXW_NO_ERROR) error = sheet.error();
}

}  // namespace

// The rows above the employees plus one for each of them: 100 employees take 34 + 100 = 134.
std::size_t policySheetRows(const PolicyData& data) {
  return kEmployeeFirstRow + data.employees();
}

std::string writePolicySheets(lxw_workbook* book, const WorkbookFormats& formats,
                              const PolicyBook& policy, const EmployeeColumns& employees) {
  // `report` and `data` must be set, and must come from the same analysis, as the rows below mix
  // values of both; `periods` may be null.
  const PolicyReport& report = *policy.report;
  const PolicyData& data = *policy.data;
  const PolicyModel model = report.line.model;
  const bool market = report.market.has_value();
  Cells sheet(workbook_add_worksheet(book, policy_sheets::Policy));

  ChartRows chartRows;
  chartRows.everyEmployee = drawsEveryEmployee(data);
  // With no employees the ranges still cover one, empty, row, so the formulas keep a valid
  // reference.
  const lxw_row_t lastRow =
      kEmployeeFirstRow + static_cast<lxw_row_t>(std::max<std::size_t>(data.employees(), 1)) - 1;
  chartRows.lastEmployee = lastRow;
  const std::string x = range(kPoints, kEmployeeFirstRow, lastRow);
  const std::string y = range(kSalary, kEmployeeFirstRow, lastRow);
  const std::string values = range(kValue, kEmployeeFirstRow, lastRow);
  const std::string a = fixedCell(1, kARow), b = fixedCell(1, kBRow);
  const std::string tolerance = fixedCell(1, kToleranceRow);

  sheet.text(0, 0,
             "Linea de politica salarial: salario mensual (miles) frente a puntos HAY "
             "(los coeficientes son formulas sobre las columnas de Empleados)",
             formats.title);
  sheet.text(2, 0, "Modelo", formats.heading);
  sheet.text(2, 1, modelName(model));
  sheet.text(kToleranceRow, 0, "Tolerancia %", formats.heading);
  sheet.number(kToleranceRow, 1, report.tolerance);
  const Coefficients c = coefficients(model, y, x);
  sheet.text(kARow, 0, "a", formats.heading);
  sheet.formula(kARow, 1, c.a, report.line.a, c.array);
  sheet.text(kBRow, 0, "b", formats.heading);
  sheet.formula(kBRow, 1, c.b, report.line.b, c.array);
  sheet.text(kR2Row, 0, "R2 (sobre el salario)", formats.heading);
  // Measured on the salaries themselves, against the line's values in column H. The "R2 del
  // ajuste" further down is that of the fit, taken on logarithms where the model uses them, so the
  // two differ for the curved models.
  sheet.formula(kR2Row, 1, fmt::format("=1-SUMXMY2({},{})/DEVSQ({})", y, values, y),
                report.line.r2);
  sheet.text(kR2FitRow, 0, "R2 del ajuste", formats.heading);
  sheet.formula(kR2FitRow, 1, c.r2Fit, report.line.r2Fitted, c.array);
  sheet.text(kCountRow, 0, "Empleados", formats.heading);
  sheet.formula(kCountRow, 1, fmt::format("=COUNT({})", y),
                static_cast<double>(report.line.employees));
  // Fixed text: unlike the cells beside it, it does not follow later edits to the employees.
  sheet.text(kCountRow, 2, "Ecuacion al escribir el libro: salario = " + report.line.equation());

  // Past the limit, each band of points: its employees, mean points and mean salary, formulas
  // over the employees' columns between the band's edges (the table of the line's points).
  struct Band {
    // `points` and `salary` hold sums while the employees are gathered; they are divided by
    // `employees` only when the cells are written.
    std::size_t band = 0, employees = 0;
    double points = 0, salary = 0;
  };
  std::vector<Band> bands;
  if (!chartRows.everyEmployee) {
    bands.resize(kPolicyBands);
    // Numbered before the empty ones are removed, because afterwards the position in the vector no
    // longer tells which band it is.
    for (std::size_t i = 0; i < kPolicyBands; ++i) bands[i].band = i;
    for (std::size_t i = 0; i < data.employees(); ++i) {
      Band& band = bands[bandOf(data.points[i], report.minPoints, report.maxPoints)];
      ++band.employees;
      band.points += data.points[i];
      band.salary += data.salary[i];
    }
    // An empty band has no mean: AVERAGEIFS would give a division error and the cached value would
    // divide by 0. Removing it closes the gap, so with the bands 0, 1 and 3 occupied, the third
    // row describes band 3.
    std::erase_if(bands, [](const Band& band) { return band.employees == 0; });
    chartRows.bands = bands.size();
    const char* bandHeadings[] = {"Tramo de puntos", "Empleados del tramo",
                                  "Puntos medios del tramo", "Salario medio del tramo"};
    for (lxw_col_t col = 0; col < 4; ++col) {
      sheet.text(kCurveHeadingRow, kBandCol + col, bandHeadings[col], formats.heading);
    }
  }

  // The line at evenly spaced points from the lowest to the highest.
  const char* curveHeadings[] = {
      "Puntos",      "Linea",       "Linea - tolerancia", "Linea + tolerancia",
      "Mercado P25", "Mercado P50", "Mercado P75"};
  for (lxw_col_t col = 0; col < (market ? 7 : 4); ++col) {
    sheet.text(kCurveHeadingRow, col, curveHeadings[col], formats.heading);
  }
  // Both ends are included, giving 21 points; they serve as the line's x values and as the edges
  // of the 20 bands.
  for (int i = 0; i <= kCurveSteps; ++i) {
    const lxw_row_t row = kCurveFirstRow + static_cast<lxw_row_t>(i);
    const double points = bandEdge(report.minPoints, report.maxPoints, static_cast<std::size_t>(i));
    const double line = report.line.at(points);
    const std::string at = cell(0, row);
    // The cached value comes from bandEdge and the cell from this formula, so the two must split
    // the span alike. For points from 100 to 500, i = 5 gives 100 + 400*5/20 = 200.
    sheet.formula(row, 0, fmt::format("=MIN({0})+(MAX({0})-MIN({0}))*{1}/{2}", x, i, kCurveSteps),
                  points, false, formats.groupedOneDecimal);
    sheet.formula(row, 1, asFormula(lineAt(model, a, b, at)), line, false,
                  formats.groupedOneDecimal);
    // The corridor is a share of the line, so it widens as the line rises: at 1000 with a
    // tolerance of 10 the edges are 900 and 1100.
    sheet.formula(row, 2, fmt::format("={}*(1-{}/100)", cell(1, row), tolerance),
                  line * (1 - report.tolerance / 100), false, formats.groupedOneDecimal);
    sheet.formula(row, 3, fmt::format("={}*(1+{}/100)", cell(1, row), tolerance),
                  line * (1 + report.tolerance / 100), false, formats.groupedOneDecimal);
    if (market) {
      const MarketLines& lines = report.market->lines;
      sheet.formula(row, 4, asFormula(marketLineAt(model, kMarketLinesRow, at)),
                    lines.p25.at(points), false, formats.groupedOneDecimal);
      sheet.formula(row, 5, asFormula(marketLineAt(model, kMarketLinesRow + 1, at)),
                    lines.p50.at(points), false, formats.groupedOneDecimal);
      sheet.formula(row, 6, asFormula(marketLineAt(model, kMarketLinesRow + 2, at)),
                    lines.p75.at(points), false, formats.groupedOneDecimal);
    }
    // Written inside this loop because in constant-memory mode a finished row cannot be returned
    // to. There are at most 20 bands for 21 rows, so all of them find a place.
    if (static_cast<std::size_t>(i) < bands.size()) {
      const Band& band = bands[static_cast<std::size_t>(i)];
      // The row of the band's lower edge, which is not the row being written once an empty band
      // has been dropped. Band 3 has its edges in A15 and A16 wherever its figures stand.
      const lxw_row_t from = kCurveFirstRow + static_cast<lxw_row_t>(band.band);
      // The criteria take the lower edge in and leave the upper one out, so points on an edge
      // count in one band only. The last band takes its upper edge in as well, or the employee
      // with the highest points would be in none.
      const std::string inBand =
          fmt::format("{0},\">=\"&{1},{0},\"{2}\"&{3}", x, fixedCell(0, from),
                      band.band + 1 == kPolicyBands ? "<=" : "<", fixedCell(0, from + 1));
      const auto count = static_cast<double>(band.employees);
      sheet.number(row, kBandCol, static_cast<double>(band.band + 1));
      sheet.formula(row, kBandCol + 1, fmt::format("=COUNTIFS({})", inBand), count);
      sheet.formula(row, kBandCol + 2, fmt::format("=AVERAGEIFS({},{})", x, inBand),
                    band.points / count, false, formats.groupedOneDecimal);
      sheet.formula(row, kBandCol + 3, fmt::format("=AVERAGEIFS({},{})", y, inBand),
                    band.salary / count, false, formats.groupedOneDecimal);
    }
  }

  const std::vector<TableColumn>& headings = PolicyEmployeeTable::columns(market);
  for (std::size_t col = 0; col < headings.size(); ++col) {
    sheet.text(kEmployeeHeadingRow, static_cast<lxw_col_t>(col), headings[col].heading,
               formats.heading);
  }
  std::vector<std::uint32_t> outliers;
  if (!chartRows.everyEmployee) {
    // Positions of employees in `data`, which also give their rows on this sheet.
    outliers = policyOutliers(report, data);
    chartRows.outliers = outliers.size();
    sheet.text(kEmployeeHeadingRow, kOutlierCol,
               fmt::format("{}: puntos", policy_chart_texts::Outliers), formats.heading);
    sheet.text(kEmployeeHeadingRow, kOutlierCol + 1, "Salario", formats.heading);
  }

  // The employees' rows as the files are read again: "Empleados" holds the lines in the
  // figures in their order, from its second row.
  const std::string empleados = std::string(workbook_sheets::Employees) + "!";
  // Two counters that drift apart: sourceRow follows every line "Empleados" holds, next only those
  // the analysis took. If the second of three lines is excluded, the third has sourceRow 3 but
  // becomes employee 1. sourceRow is raised before use, so the first line gets 1, below the
  // heading.
  lxw_row_t sourceRow = 0;
  std::size_t next = 0;
  bool changed = false;
  const bool read = policy.lines([&](std::size_t file, const SalaryLine& line) {
    // After a mismatch or an interruption the remaining lines are passed over without writing; the
    // outcome is judged once the reading ends.
    if (!line.inFigures() || changed || interruption::signal() != 0) return;
    ++sourceRow;
    const PolicyValues taken = policyValues(line);
    if (taken.excluded) return;
    // The bound is tested first, so files that have grown do not index past the data. The
    // comparison is exact because the same text read the same way gives the same double; any
    // difference would pair a row with another employee's figures.
    if (next >= data.employees() || taken.points != data.points[next] ||
        taken.salary != data.salary[next]) {
      changed = true;
      return;
    }
    const std::size_t i = next++;
    const lxw_row_t row = kEmployeeFirstRow + static_cast<lxw_row_t>(i);
    const double points = taken.points, salary = taken.salary;
    sheet.text(row, kFile, data.files[file]);
    sheet.number(row, kLine, static_cast<double>(line.number));
    sheet.text(row, kIdentity, std::string(trimmedColumn(line.record, &Txn::CDLEMP)));
    sheet.text(row, kName, std::string(trimmedColumn(line.record, &Txn::NMBEMP)));
    const std::string& level = data.levels[data.level[i]];
    // A level that reads as a number is stored as one, so the spreadsheet sorts and filters it as
    // a number; others remain text.
    if (isPlainNumber(level)) {
      sheet.number(row, kLevel, readDouble(level));
    } else {
      sheet.text(row, kLevel, level);
    }
    // Points and salary follow "Empleados" where it holds them as numbers; a HAY value written
    // with a decimal comma is text there, and is written here as the number it reads as.
    if (isPlainNumber(trimmedColumn(line.record, &Txn::GAI))) {
      // sourceRow, not `row`, finds the employee on "Empleados", as the two sheets begin at
      // different rows and that one also holds excluded lines.
      sheet.formula(row, kPoints, asFormula(empleados + cell(employees.points, sourceRow)), points);
    } else {
      sheet.number(row, kPoints, points);
    }
    sheet.formula(row, kSalary, asFormula(empleados + cell(employees.salary, sourceRow)), salary);
    const double value = report.line.at(points);
    const double percent = percentOfLine(report.line, points, salary);
    sheet.formula(row, kValue, asFormula(lineAt(model, a, b, cell(kPoints, row))), value, false,
                  formats.groupedOneDecimal);
    sheet.formula(row, kPercent, fmt::format("={}/{}*100", cell(kSalary, row), cell(kValue, row)),
                  percent, false, formats.twoDecimals);
    // Rounded to two decimals before comparing, so the place agrees with the percentage shown:
    // with a tolerance of 10, 110.004 counts as 110.00 and is "dentro", while 110.01 is "sobre la
    // linea". The cached text from placeAgainstLine has to follow the same rule.
    sheet.textFormula(
        row, kPlace,
        fmt::format("=IF(ROUND({0},2)>100+{1},\"sobre la linea\",IF(ROUND({0},2)<100-{1},\"bajo la "
                    "linea\",\"dentro\"))",
                    cell(kPercent, row), tolerance),
        describe(placeAgainstLine(percent, report.tolerance)));
    if (market) {
      const std::string p = cell(kPoints, row), pay = cell(kSalary, row);
      // A salary exactly on the P25 or P75 line counts as between them, as both comparisons are
      // strict.
      sheet.textFormula(
          row, kMarketPlace,
          fmt::format("=IF({0}<{1},\"bajo P25\",IF({0}>{2},\"sobre P75\",\"P25 a P75\"))", pay,
                      marketLineAt(model, kMarketLinesRow, p),
                      marketLineAt(model, kMarketLinesRow + 2, p)),
          marketPlace(report.market->lines, points, salary));
    }
    // Outlier i is listed beside employee i, though the two are unrelated, because that row is the
    // one still open. Outliers are themselves employees, so the list cannot be longer than the
    // rows. If the first is employee 7, row 35 holds "=F42" and "=G42".
    if (i < outliers.size()) {
      const lxw_row_t at = kEmployeeFirstRow + outliers[i];
      sheet.formula(row, kOutlierCol, asFormula(cell(kPoints, at)), data.points[outliers[i]]);
      sheet.formula(row, kOutlierCol + 1, asFormula(cell(kSalary, at)), data.salary[outliers[i]]);
    }
  });
  // Tested before the checks below, since an interruption also leaves employees unwritten and
  // would be reported as changed files. The empty text looks like success, so the caller has to
  // ask for the signal itself.
  if (interruption::signal() != 0) return {};  // the writer says so
  // Catches files that could not be read, lines that differ or have been added, and, through the
  // count, lines that are gone.
  if (!read || changed || next != data.employees()) {
    return "los archivos cambiaron mientras se escribia el libro; vuelva a ejecutar";
  }
  worksheet_set_column(sheet.sheet(), kFile, kFile, 24, nullptr);
  // This span includes kName, so the wider setting for the name has to come after it.
  worksheet_set_column(sheet.sheet(), kLine, kLevel, 12, nullptr);
  worksheet_set_column(sheet.sheet(), kName, kName, 32, nullptr);
  worksheet_set_column(sheet.sheet(), kPoints, kMarketPlace, 16, nullptr);
  if (!chartRows.everyEmployee) {
    worksheet_set_column(sheet.sheet(), kBandCol, kBandCol + 3, 16, nullptr);
    worksheet_set_column(sheet.sheet(), kOutlierCol, kOutlierCol + 1, 16, nullptr);
  }
  writeChart(book, sheet, report, chartRows);
  // Read after the chart, because a failure to insert it is noted in the same place. The next two
  // functions replace it only while it still says there is no error.
  lxw_error error = sheet.error();
  if (market) writeMarket(book, report, formats, error);
  if (policy.periods != nullptr) writeChange(book, report, *policy.periods, formats, error);
  if (error != LXW_NO_ERROR) {
    return fmt::format("no se pudo escribir el libro (detalle: {})", lxw_strerror(error));
  }
  return {};
}

}  // namespace dorka::curve
