// Hostile values read from the database, on both engines: NULLs, texts far longer than their
// columns, control characters and characters outside Windows-1252, identity numbers and levels
// that are no numbers or huge ones, NaN and infinite reals, dates before year 1, after 9999 and
// malformed, negative and enormous amounts. Each case gives the exact text of its column.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/generate/engine_cases.h"
#include "tests/generate/line_checks.h"

namespace dorka::testing {
namespace {

using suite::EngineKind;
using suite::Value;

// NaN is given to PostgreSQL alone; infinity goes to both engines.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Repeats a whole text, so a two-byte UTF-8 character stays in one piece; the fill constructor of
// std::string can repeat just a single byte.
std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// An EMP row of the basic company's employee, some columns replaced.
std::vector<Value> employeeRow(const std::string& code, const std::map<std::string, Value>& with) {
  // The three dates are dereferenced below, so Employee's defaults must hold a value for each of
  // them.
  const Employee e{.EMPLEADO = code};
  // The values stand in the order of EMP's columns in the schema, because the loop below uses a
  // column's index there as the index into row. A column added to or moved in the schema needs the
  // same change here.
  std::vector<Value> row{e.EMPLEADO,      e.APELLIDO,      e.NOMBRE,        e.Rel_Sindical,
                         e.ESTADO,        e.AREA,          e.CCOSTO,        e.OFICIO,
                         e.CEDULA,        e.TIPO_CONTRATO, e.TIPO_NOMINA,   e.TIPO_SALARIO,
                         *e.F_NACIMIENTO, *e.F_INGRESO,    *e.F_ULT_AUMENTO};
  const auto& columns = suite::tableDef("EMP").columns;
  for (const auto& [name, value] : with) {
    bool found = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (name == columns[i].name) row[i] = value, found = true;
    }
    // A misspelt column name fails the test; otherwise the case would run with the default value
    // and seem to check something.
    if (!found) ADD_FAILURE() << "EMP has no column " << name;
  }
  return row;
}

// One employee per case, coded so that the rows come in the order of the cases.
struct Case {
  std::string what;
  // Column name to the value that replaces the default one; an empty map leaves the default
  // employee, which suits cases whose odd value sits in another table.
  std::map<std::string, Value> employee;
  std::map<std::string, std::string> expected;  // column -> its text, padded to its width
};

// The cases' employees added to the company.
Company withCases(Company company, const std::vector<Case>& cases) {
  // The case at index i becomes employee E000, E001 and so on. Three digits keep text order equal
  // to case order for up to 1000 cases, and tests that add salaries or variables build the same
  // codes.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    company.add("EMP", employeeRow(fmt::format("E{:03}", i), cases[i].employee));
  }
  return company;
}

// Runs the harness and compares each case's columns in its line.
void expectCaseLines(Harness& h, const std::vector<Case>& cases) {
  const RunResult result = h.run();
  ASSERT_EQ(result.status, RunStatus::Generated) << result.message;
  // The exact size shows that nothing was written besides one line of fixed length per case, each
  // with its two closing bytes.
  EXPECT_EQ(h.bytes().size(), cases.size() * (kTxnLength + 2));
  const auto lines = h.lines();
  // Fatal, because the loop below indexes lines by case.
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Checks of the line as a whole, made even for columns the case does not name; the line's
    // place is counted from 1.
    for (const std::string& fault : lineFaults(lines[i], static_cast<unsigned>(i + 1))) {
      ADD_FAILURE() << fault;
    }
    for (const auto& [name, text] : cases[i].expected) {
      const std::string actual = column(lines[i], name);
      // The column's own width sets the padding, so expected texts leave out trailing blanks.
      // Leading blanks count: "  0.00" and "0" are different results.
      EXPECT_EQ(actual, padded(text, actual.size())) << "TXN:" << name;
    }
  }
}

class HostileValues : public EngineCase {
 protected:
  suite::EngineKind kind() const { return GetParam(); }
  // Adds one employee per case to the company, runs, and compares the lines. prepare is a plain
  // function pointer, so a lambda passed here cannot capture anything; null keeps the harness's
  // parameters.
  void expectColumns(const Company& company, const std::vector<Case>& cases,
                     void (*prepare)(Loc&) = nullptr) {
    Harness h = harness(withCases(company, cases));
    // The parameters belong to the harness, so they can be set only once it exists, and must be
    // set before the run.
    if (prepare) prepare(h.loc);
    expectCaseLines(h, cases);
  }
};

// The name is surname, blank, first name, cut to 40 characters. Blanks ending the surname are
// dropped, but control characters ending it are not: "Pe\trez\r\n" gives "Pe rez", two blanks for
// the line break, the separator, then the first name. With 3000 two-byte letters, "Perez N" takes
// 7 places and 33 letters fill the rest, so the cut counts characters and not UTF-8 bytes.
TEST_P(HostileValues, TextsKeepTheirColumnsWhateverTheyHold) {
  Company company = Company::basic();
  company.add("CCO", {"CC9", std::string(5000, 'D'), "PEP\twith\ttabs and more than twenty"});
  company.add("OFI", {"", "OF9", "Oficio\r\nen dos lineas"});
  company.add("ARE", {"AR9", std::string(3000, ' ') + "Area"});
  const std::vector<Case> cases = {
      {"control characters become blanks",
       {{"APELLIDO", "Pe\trez\r\n"}, {"NOMBRE", "A\x01na\x7f"}},
       {{"NMBEMP", "Pe rez   A na "}}},
      {"characters outside Windows-1252 become '?', those inside their byte",
       {{"APELLIDO",
         "N\xc3\xba\xc3\xb1"
         "ez"},
        {"NOMBRE", "\xe2\x82\xac \xce\xa9 \xf0\x9f\x98\x80 \xc2\x85"}},
       {{"NMBEMP",
         "N\xfa\xf1"
         "ez \x80 ? ? ?"}}},
      {"NULL names give a blank name",
       {{"APELLIDO", std::monostate{}}, {"NOMBRE", std::monostate{}}},
       {{"NMBEMP", ""}}},
      {"a name far longer than its column keeps its first 40 characters",
       {{"APELLIDO", std::string(5000, 'X')}, {"NOMBRE", "Y"}},
       {{"NMBEMP", std::string(40, 'X')}}},
      // Texts are cut while they are read: what is past the cut must still count as it does
      // whole, blanks at the end of the surname included.
      {"a surname of letters, thousands of blanks, letters: all one surname",
       {{"APELLIDO", "Perez" + std::string(5000, ' ') + "Lopez"}, {"NOMBRE", "Ana"}},
       {{"NMBEMP", "Perez"}}},
      {"a surname of letters and thousands of blanks: the first name follows",
       {{"APELLIDO", "Perez" + std::string(5000, ' ')}, {"NOMBRE", "Ana"}},
       {{"NMBEMP", "Perez Ana"}}},
      {"blanks past the cut, then a letter, then blanks",
       {{"APELLIDO", "P" + std::string(1100, ' ') + "x" + std::string(900, ' ')},
        {"NOMBRE", "Ana"}},
       {{"NMBEMP", "P"}}},
      {"a first name of thousands of two-byte characters, cut inside one",
       {{"APELLIDO", "Perez"}, {"NOMBRE", "N" + repeated("\xc3\xb1", 3000)}},
       {{"NMBEMP", "Perez N" + std::string(33, '\xf1')}}},
      {"long and broken descriptions are cut and blanked",
       {{"CCOSTO", "CC9"}, {"OFICIO", "OF9"}, {"AREA", "AR9"}},
       {{"DSCCCO", std::string(30, 'D')},
        {"DSCARE", ""},
        {"PEP", "PEP with tabs and mo"},
        {"DSCOFC", "Oficio  en dos lineas"}}},
      {"SQL in a text is only text",
       {{"APELLIDO", "'; DROP TABLE EMP; --"}, {"NOMBRE", "\\' OR 1=1"}},
       {{"NMBEMP", "'; DROP TABLE EMP; -- \\' OR 1=1"}}},
  };
  // The CC9, OF9 and AR9 rows matter to the one case that names them. AR9's description comes out
  // blank because its 3000 leading blanks fill the column before "Area" is reached.
  expectColumns(company, cases);
}

// The leading numeric part is read and rounded with halves going up, so "2.5" gives 3, while
// "1e10" stops at the letter and gives 1. The result is set to the right in 12 places; a negative
// number or one of 13 digits fills them with '#'. "-0.4" rounds to 0 and shows no sign.
TEST_P(HostileValues, IdentityNumbersThatAreNoNumbersOrDoNotFit) {
  const std::vector<std::pair<std::string, std::string>> identities = {
      {"1234567", "     1234567"},
      {"abc", "           0"},
      {"12abc", "          12"},
      {"-5", "############"},
      {"-0.4", "           0"},
      {"0.5", "           1"},
      {"2.5", "           3"},
      {"999999999999", "999999999999"},
      {"9999999999999", "############"},
      {"99999999999999999999", "############"},
      {"  42", "          42"},
      {"1e10", "           1"},
      {"+7", "           0"},
      {".5", "           1"},
      {"1.2.3", "           1"},
      {"\xd9\xa3\xd9\xa4", "           0"},
      {"", "           0"},
  };
  std::vector<Case> cases;
  for (const auto& [identity, expected] : identities) {
    // The expected texts carry their leading blanks themselves, as the comparison pads on the
    // right.
    cases.push_back({"CEDULA '" + identity + "'", {{"CEDULA", identity}}, {{"CDLEMP", expected}}});
  }
  expectColumns(Company::basic(), cases);
}

// An age is two digits of years and two of months. From 2024-02-29 to the cut-off is 1037 days
// with both ends counted; divided by 365.25 that is 2.84 years, so "0210". Years that need more
// than two digits show as "##", and a date after the cut-off gives "####". FCHULTAUM is year x 100
// + month without leading zeros: January of year 1 is 101.
TEST_P(HostileValues, DatesBeforeYearOneAfter9999AndMalformed) {
  // Cut-off 2026-12-31. Without a date the day count is the cut-off's own day number.
  std::vector<Case> cases = {
      {"no date (NULL)",
       {{"F_NACIMIENTO", std::monostate{}},
        {"F_INGRESO", std::monostate{}},
        {"F_ULT_AUMENTO", std::monostate{}}},
       {{"FCHNAC", ""}, {"FCHING", ""}, {"FCHULTAUM", ""}, {"EDAEMP", "##11"}, {"SRVEMP", "##11"}}},
      {"the first day of year 1",
       {{"F_NACIMIENTO", "0001-01-01"}, {"F_ULT_AUMENTO", "0001-01-01"}},
       {{"FCHNAC", "00010101"}, {"FCHULTAUM", "101"}, {"EDAEMP", "##11"}}},
      {"the last day of 9999, after the cut-off",
       {{"F_NACIMIENTO", "9999-12-31"}, {"F_ULT_AUMENTO", "9999-12-31"}},
       {{"FCHNAC", "99991231"}, {"FCHULTAUM", "999912"}, {"EDAEMP", "####"}}},
      {"after 9999: no four-digit year",
       {{"F_NACIMIENTO", "10000-01-01"}, {"F_ULT_AUMENTO", "10000-01-01"}},
       {{"FCHNAC", "########"}, {"FCHULTAUM", "1000001"}, {"EDAEMP", "####"}}},
      {"a leap day", {{"F_INGRESO", "2024-02-29"}}, {{"FCHING", "20240229"}, {"SRVEMP", "0210"}}},
  };
  // The engines can hold different odd dates, so each gets its own cases.
  if (kind() == EngineKind::SQLite) {
    // A SQLite date is text, and text can be anything.
    for (const char* malformed :
         {"garbage", "", "2023-02-29", "2024-13-01", "0000-01-01", "-001-01-01", "2024-1-1",
          " 2024-01-01", "2024-01-01 12:00:00", "20240101"}) {
      // A malformed date must count as no date at all, giving the same columns as NULL. Near
      // misses are refused too: a leading blank, a time of day, single-digit months, and 29
      // February of 2023, which is no leap year.
      cases.push_back({fmt::format("malformed '{}'", malformed),
                       {{"F_NACIMIENTO", malformed}, {"F_ULT_AUMENTO", malformed}},
                       {{"FCHNAC", ""}, {"FCHULTAUM", ""}, {"EDAEMP", "##11"}}});
    }
  } else {
    // "0001-12-31 BC" is the day before 0001-01-01, which a case above accepts, so the pair fixes
    // the lower edge of the dates that are shown.
    for (const char* noDate : {"0044-03-15 BC", "0001-12-31 BC", "infinity", "-infinity"}) {
      cases.push_back({fmt::format("'{}' is no date of the calendar the columns use", noDate),
                       {{"F_NACIMIENTO", noDate}, {"F_ULT_AUMENTO", noDate}},
                       {{"FCHNAC", ""}, {"FCHULTAUM", ""}, {"EDAEMP", "##11"}}});
    }
    // The year has seven digits: the four-digit picture of FCHNAC overflows, while FCHULTAUM still
    // has room for 5874897 x 100 + 12 = 587489712.
    cases.push_back({"the last day PostgreSQL holds",
                     {{"F_NACIMIENTO", "5874897-12-31"}, {"F_ULT_AUMENTO", "5874897-12-31"}},
                     {{"FCHNAC", "########"}, {"FCHULTAUM", "587489712"}, {"EDAEMP", "####"}}});
  }
  expectColumns(Company::basic(), cases);
}

TEST_P(HostileValues, NonFiniteHugeAndNegativeAmounts) {
  // Monthly payroll (30 / 1 / 30): the monthly salary is the history's amount; no band.
  struct Amount {
    std::string what;
    // Stored twice, as the salary in the history and as the amount of the pair LEAS:0001.
    double salary;
    // The text expected in both columns, in thousands.
    std::string thousands;
  };
  // Thousands are cut, not rounded: 999999.995 / 1000 is just under 1000 and shows 999. Infinite
  // values give 0, and minus zero shows no sign.
  std::vector<Amount> amounts = {
      {"negative", -1e6, "-1000"},
      {"enormous: the 10-character column keeps the first digits", 1e300, "1000000"},
      {"enormous and negative", -1e300, "-100000"},
      {"tiny", 1e-300, "0"},
      {"halves of a unit", 999999.995, "999"},
      {"infinite", kInf, "0"},
      {"minus infinite", -kInf, "0"},
      {"minus zero", -0.0, "0"},
  };
  // SQLite cannot store NaN (it becomes NULL); PostgreSQL DOUBLE PRECISION holds it.
  if (kind() == EngineKind::PostgreSQL) amounts.push_back({"NaN", kNaN, "0"});
  Company company = Company::basic();
  std::vector<Case> cases;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    // Must be the code withCases gives the case at this index, or the amounts would belong to
    // another employee.
    const std::string code = fmt::format("E{:03}", i);
    company.salary(code, "2025-01-01", amounts[i].salary);
    company.amount(code, "LEAS", "0001", amounts[i].salary);
    // The employee is the default one; the odd value sits in the two rows added above.
    cases.push_back({amounts[i].what,
                     {},
                     {{"SLRMESACT", amounts[i].thousands}, {"VLRASCLEA", amounts[i].thousands}}});
  }
  // Without this pair set, the run would not look for the LEAS:0001 rows and VLRASCLEA would go
  // unchecked.
  expectColumns(company, cases, [](Loc& loc) {
    loc.ASCLEA.store("LEAS");
    loc.CPTLEA.store("0001");
  });
}

TEST_P(HostileValues, BandsAndLevelsThatAreNoNumbers) {
  // Table 01; the level comes from the employee variable NIVEL; a salary of 1,000,000.
  Company company = Company::basic();
  struct Band {
    double level, minimum, maximum;
  };
  // One band for each way the percentage, salary / maximum x 100, can go wrong. Level 8 divides
  // 1e6 by 1e-305, which is 1e311 and more than a double can hold; level 10 gives 100,000,000 %,
  // too wide for its picture.
  const std::vector<Band> bands = {
      {0, 500000, 2000000},  // a level that reads as 0
      {1, -999999, 1e300},   // level "1e3": the leading numeric part
      {7, 1e300, kInf},      // an infinite maximum: the percentage is 0
      {8, -kInf, 1e-305},    // a quotient beyond any double: 0
      {9, 600000, -5},       // a negative maximum: no percentage
      {10, 600000, 1},       // a percentage no "N_6.2" can show
  };
  for (const Band& b : bands) company.band("01", b.level, b.minimum, b.maximum);
  struct Level {
    std::string what;
    // The text is shown as it stands in CDGESCNIV, but its leading number picks the band.
    Value variable;  // EMV VALOR of NIVEL; NULL: no row
    std::map<std::string, std::string> expected;
  };
  // With level 0 the percentage is 1,000,000 / 2,000,000 = 50.00. A percentage worked out as zero
  // shows "  0.00"; where there is no band, or its maximum is negative, none is worked out and the
  // column shows "0". Limits are cut towards zero, so -999999 shows -999.
  const std::vector<Level> levels = {
      {"no level row: level 0",
       std::monostate{},
       {{"CDGESCNIV", ""}, {"PRCESCNIV", " 50.00"}, {"VLRMINESC", "500"}, {"VLRMAXESC", "2000"}}},
      {"'NaN' reads as 0",
       "NaN",
       {{"CDGESCNIV", "NaN"}, {"PRCESCNIV", " 50.00"}, {"VLRMAXESC", "2000"}}},
      {"'1e3' reads as 1",
       "1e3",
       {{"CDGESCNIV", "1e3"},
        {"PRCESCNIV", "  0.00"},
        {"VLRMINESC", "-999"},
        {"VLRMAXESC", "1000000000"}}},
      {"an infinite maximum",
       "  7",
       {{"PRCESCNIV", "  0.00"}, {"VLRMINESC", "1000000000"}, {"VLRMAXESC", "0"}}},
      {"a quotient beyond any double",
       "8",
       {{"PRCESCNIV", "  0.00"}, {"VLRMINESC", "0"}, {"VLRMAXESC", "0"}}},
      {"a negative maximum", "9", {{"PRCESCNIV", "0"}, {"VLRMINESC", "600"}, {"VLRMAXESC", "0"}}},
      {"a percentage too wide for its picture", "10", {{"PRCESCNIV", "######"}}},
      {"a level of 20 digits: the column keeps 12, no band has them",
       "99999999999999999999",
       {{"CDGESCNIV", "999999999999"}, {"PRCESCNIV", "0"}, {"VLRMINESC", "0"}}},
      {"a level text with a line break", "7\nx", {{"CDGESCNIV", "7 x"}, {"PRCESCNIV", "  0.00"}}},
  };
  std::vector<Case> cases;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::string code = fmt::format("E{:03}", i);
    // The salary is the same throughout, so differences between the percentages come from the
    // bands.
    company.salary(code, "2025-01-01", 1e6);
    // monostate here means that no EMV row is added, which is not the same as a row holding NULL.
    if (!std::holds_alternative<std::monostate>(levels[i].variable)) {
      company.add("EMV", {code, "NIVEL", levels[i].variable});
    }
    cases.push_back({levels[i].what, {}, levels[i].expected});
  }
  expectColumns(company, cases);
}

TEST_P(HostileValues, NonFiniteFactorsAndPercentagesGiveZero) {
  // Does not start from basic(), so the percentage and payroll rows the cases rely on are the ones
  // added here.
  Company company;
  // SQLite would turn NaN into NULL, so infinity stands in as its non-finite percentage.
  company.add("VSY", {kind() == EngineKind::PostgreSQL ? kNaN : kInf, "INT"});
  company.add("TNM", {"ZERO", "Divisor cero", 30.0, 0.0, 30.0});
  company.add("TNM", {"HUGE", "Divisor enorme", 1e308, 1e-308, 1e-308});
  // Ordinary factors, so the zero in the integral case can come only from the percentage; the "I"
  // mark must still appear.
  company.add("TNM", {"MENS", "Mensual", 30.0, 1.0, 30.0});
  const std::vector<Case> cases = {
      {"a dividing factor of 0", {{"TIPO_NOMINA", "ZERO"}}, {{"SLRMESACT", "0"}}},
      {"factors that overflow", {{"TIPO_NOMINA", "HUGE"}}, {{"SLRMESACT", "0"}}},
      {"an integral salary with a non-finite percentage",
       {{"TIPO_NOMINA", "MENS"}, {"TIPO_SALARIO", "INT"}},
       {{"SLRMESACT", "0"}, {"IDFSLRITG", "I"}}},
  };
  // Each case has a real salary; without one, a zero would say nothing about the factors.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    company.salary(fmt::format("E{:03}", i), "2025-01-01", 3e6);
  }
  expectColumns(company, cases);
}

INSTANTIATE_ENGINE_CASES(HostileValues);

// What only SQLite can hold: invalid UTF-8, NUL inside a text, integers and blobs where texts
// belong, texts and numbers beyond the double range where reals belong.
class SqliteOnlyValues : public EngineCase {};
// The rows are loaded in ordinary form first and then damaged by direct updates, which put in
// types the loader's typed values would not give.
TEST_P(SqliteOnlyValues, BytesAndTypesNoOtherEngineWouldStore) {
  // The updates below name employees by code, so the order here is fixed: the case at index 2 is
  // E002, and so on to E007. A new case belongs at the end.
  const std::vector<Case> cases = {
      {"invalid UTF-8: one '?' per byte",
       {{"APELLIDO",
         "\xff\xfe"
         "AB"},
        {"NOMBRE", "cut \xc3"}},
       {{"NMBEMP", "??AB cut ?"}}},
      {"a NUL inside a text is a control character",
       {{"NOMBRE", std::string("A\0B", 3)}},
       {{"NMBEMP", "Perez A B"}}},
      {"an identity number stored as an integer of 18 digits", {}, {{"CDLEMP", "############"}}},
      {"a blob as the surname", {}, {{"NMBEMP", " ?A Ana"}}},
      {"a number as a date", {}, {{"FCHNAC", ""}, {"EDAEMP", "##11"}}},
      {"a text as the salary", {}, {{"SLRMESACT", "0"}}},
      {"a salary beyond the double range", {}, {{"SLRMESACT", "0"}}},
      {"a band maximum that is a blob", {}, {{"PRCESCNIV", "0"}, {"VLRMAXESC", "0"}}},
  };
  Company company = withCases(Company::basic(), cases);
  // E005 and E006 need a history row for the updates to change; E007 needs a salary so that its
  // zero percentage comes from the band.
  for (const char* employee : {"E005", "E006", "E007"}) company.salary(employee, "2025-01-01", 1e6);
  // Before its maximum is replaced by a blob, this band would give E007 1,000,000 / 900,000 =
  // 111.11 %.
  company.band("01", 7, 500000, 900000).add("EMV", {"E007", "NIVEL", "7"});
  // loadedUrl builds no harness, which leaves room to change the rows before the run.
  const std::string url = loadedUrl(company);
  // In the blob x'00ff41', byte 00 becomes a blank, ff is invalid UTF-8 and becomes '?', and 41 is
  // 'A': hence " ?A" before the first name.
  suite::connect(url, suite::OpenMode::ReadWrite)
      ->run(
          "UPDATE EMP SET CEDULA = 123456789012345678 WHERE EMPLEADO = 'E002';"
          "UPDATE EMP SET APELLIDO = x'00ff41' WHERE EMPLEADO = 'E003';"
          "UPDATE EMP SET F_NACIMIENTO = 20240101 WHERE EMPLEADO = 'E004';"
          "UPDATE HSL SET SALARIO = 'abc' WHERE EMPLEADO = 'E005';"
          "UPDATE HSL SET SALARIO = '1e999' WHERE EMPLEADO = 'E006';"
          "UPDATE TIM SET MAXIMO = x'0102' WHERE TABLA = '01'");
  // loadedUrl does not reset the thread's buffers, record and file as harness() does, so it is
  // done here.
  freshThreadState();
  Harness h(url, folder() / "raw.txt");
  expectCaseLines(h, cases);
}
// Instantiated by hand because INSTANTIATE_ENGINE_CASES would add PostgreSQL, whose typed columns
// refuse these updates.
INSTANTIATE_TEST_SUITE_P(SQLite, SqliteOnlyValues, ::testing::Values(EngineKind::SQLite),
                         engineName);

}  // namespace
}  // namespace dorka::testing
