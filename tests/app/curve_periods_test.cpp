// dorka curve -o BOOK.xlsx and --compare: the workbook read back by programs no one here wrote
// (openpyxl, LibreOffice), and the period comparison of a known pair of files whose answers
// are written out by hand below.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/curve.h"
#include "app/show.h"
#include "curve/compare.h"
#include "curve/summary.h"
#include "curve/workbook.h"
#include "tests/app/curve_command_run.h"
#include "tests/app/salary_fixture.h"
#include "tests/app/spreadsheet_tools.h"
#ifdef DORKA_HAS_QT
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QXYSeries>

#include "curve/chart.h"
#include "curve/compare_chart.h"
#endif

namespace dorka::app {
namespace {

using namespace curve;

using test::load;
using test::Loaded;
using test::ScratchDir;

// One employee in one period, amounts in thousands.
struct Employee {
  // Matching depends on this value. Lines that carry a number pair by it, while a blank one pairs
  // by name among the lines that also lack a number.
  const char* identity;  // TXN:CDLEMP; "" for one known by name only
  const char* name;
  // Written to the file exactly as given here, so a leading zero is kept: Fuentes has "07" in 2026
  // and must still land in level 7.
  const char* level;
  int salary;
};

// Bands per level: 2025, and 2026 raised by 5 %.
struct Band {
  const char* level;
  int min, max;
};
// The band midpoints expected further down come from these pairs: (400 + 600) / 2 = 500, then 750
// and 1100 for 2025. The next table gives 525, 787.5 and 1155.
const Band kBands2025[] = {{"3", 400, 600}, {"5", 600, 900}, {"7", 900, 1300}};
const Band kBands2026[] = {{"3", 420, 630}, {"5", 630, 945}, {"7", 945, 1365}};

// Raises; Fuentes promoted from 5 to 7; Arias crosses the minimum (380 below 400, then 450
// inside 420 to 630); Ibanez leaves; Lopez enters; Jaramillo has no identity number and is
// found by name; Keller stays above the maximum.
const Employee k2025[] = {
    {"101", "Arias Ana", "3", 380},     {"102", "Bernal Bruno", "3", 500},
    {"103", "Castro Carla", "3", 560},  {"104", "Duarte Diego", "5", 700},
    {"105", "Escobar Elena", "5", 820}, {"106", "Fuentes Felipe", "5", 880},
    {"107", "Gomez Gloria", "7", 1100}, {"108", "Herrera Hugo", "7", 1250},
    {"109", "Ibanez Ines", "3", 450},   {"", "Jaramillo Jose", "5", 650},
    {"111", "Keller Karl", "7", 1400},
};
// The order matters to the tests below. Employee n stands on line n + 1 of the file and on row n +
// 1 of the sheet "Empleados", so Bernal is on row 3 and Lopez, the eleventh, on row 12.
const Employee k2026[] = {
    {"101", "Arias Ana", "3", 450},     {"102", "Bernal Bruno", "3", 525},
    {"103", "Castro Carla", "3", 590},  {"104", "Duarte Diego", "5", 735},
    {"105", "Escobar Elena", "5", 861}, {"106", "Fuentes Felipe", "07", 1000},
    {"107", "Gomez Gloria", "7", 1155}, {"108", "Herrera Hugo", "7", 1300},
    {"", "Jaramillo Jose", "5", 680},   {"111", "Keller Karl", "7", 1400},
    {"112", "Lopez Luis", "3", 430},
};

// Builds the bytes of one salary file: the header line, then one line per employee in table order.
// The array sizes are deduced from the arguments, so a table may grow without any change here.
// Each employee's level must have an entry in the band table, because the band found is used
// without a further check.
template <std::size_t N, std::size_t B>
std::string periodFile(const Employee (&employees)[N], const Band (&bands)[B]) {
  std::string bytes = test::headerLine();
  int sequence = 0;
  for (const Employee& e : employees) {
    // The band is looked up by the level's label and not by its raw text, so that "07" finds the
    // band of "7".
    const std::string level = levelLabel(e.level);
    const Band* band = nullptr;
    // Keeps the last entry that matches and otherwise leaves the pointer as it was. The labels
    // within each table are distinct, so the order of the bands does not matter.
    for (const Band& b : bands) band = level == b.level ? &b : band;
    // The salary as a percentage of the band's maximum: Arias in 2025 gives 380 * 100 / 600 =
    // 63.33, and Keller gives 1400 * 100 / 1300 = 107.69, which fills the six characters of the
    // format below.
    const double percent = e.salary * 100.0 / band->max;
    Txn record = test::employeeRecord(++sequence, e.name,
                                      {e.level, std::to_string(e.salary), std::to_string(band->min),
                                       std::to_string(band->max), fmt::format("{:6.2f}", percent)});
    // Stored once the record is built, so the number on the line is the table's own, or blank for
    // Jaramillo.
    record.CDLEMP.store(e.identity);
    bytes += test::fileLine(record);
  }
  return bytes;
}

// The known pair written to disk, fresh for each test that declares one. The members are
// initialised in the order they are declared, and both files are written through the directory, so
// the directory has to stay first.
struct Periods {
  ScratchDir dir;
  std::string earlier = dir.write("curva_2025.txt", periodFile(k2025, kBands2025));
  std::string later = dir.write("curva_2026.txt", periodFile(k2026, kBands2026));
};

// The argument order sets the direction: someone found only in the first is an exit, someone found
// only in the second an entry. Several tests pass temporaries from load and use the result after
// these are gone, so the result must not refer back to its arguments.
CurveComparison compare(const Loaded& earlier, const Loaded& later) {
  return compareCurves(earlier.files, earlier.curve, later.files, later.curve);
}

// The answers, worked out by hand from the tables above.
struct ExpectedLevel {
  // The label as the comparison gives it, without a leading zero.
  const char* level;
  std::size_t before, after;
  // Medians and midpoints are in the same thousands as the salaries. The change is a percentage of
  // the earlier median, so a fall is negative.
  double medianBefore, medianAfter, changePercent, midBefore, midAfter;
};
// In the order in which the comparison lists the levels, because the test pairs the rows by index.
// The last change is (1227.5 - 1250) / 1250 * 100 = -1.8. Fuentes counts in level 5 before and in
// level 7 after, which moves both medians.
const ExpectedLevel kLevels[] = {
    // 380 450 500 560 -> 475; 430 450 525 590 -> 487.5
    {"3", 4, 4, 475, 487.5, 12.5 / 475 * 100, 500, 525},
    // 650 700 820 880 -> 760; 680 735 861 -> 735
    {"5", 4, 3, 760, 735, -25.0 / 760 * 100, 750, 787.5},
    // 1100 1250 1400 -> 1250; 1000 1155 1300 1400 -> 1227.5
    {"7", 3, 4, 1250, 1227.5, -1.8, 1100, 1155},
};

// cedula, nombre, movimiento, nivel antes, ahora, salario antes, ahora, cambio, cambio %,
// banda antes, ahora: the CSV records of the employee table.
const char* const kEmployeeCsv[] = {
    "101,Arias Ana,permanece,3,3,380,450,70,18.42,bajo el minimo,dentro",
    "102,Bernal Bruno,permanece,3,3,500,525,25,5.00,dentro,dentro",
    "103,Castro Carla,permanece,3,3,560,590,30,5.36,dentro,dentro",
    "104,Duarte Diego,permanece,5,5,700,735,35,5.00,dentro,dentro",
    "105,Escobar Elena,permanece,5,5,820,861,41,5.00,dentro,dentro",
    "106,Fuentes Felipe,permanece,5,7,880,1000,120,13.64,dentro,dentro",
    "107,Gomez Gloria,permanece,7,7,1100,1155,55,5.00,dentro,dentro",
    "108,Herrera Hugo,permanece,7,7,1250,1300,50,4.00,dentro,dentro",
    ",Jaramillo Jose,permanece,5,5,650,680,30,4.62,dentro,dentro",
    "111,Keller Karl,permanece,7,7,1400,1400,0,0.00,sobre el maximo,sobre el maximo",
    "112,Lopez Luis,ingreso,-,3,-,430,-,-,-,dentro",
    "109,Ibanez Ines,retiro,3,-,450,-,-,-,dentro,-",
};

// An empty line stays as an empty record. The row indexes used below count on that, since one such
// line separates the level table from the employee table.
std::vector<std::string> records(const std::string& text) {
  return test::textLines(text);
}

TEST(CurveCompare, GivesTheHandWrittenAnswersOfTheKnownPair) {
  Periods p;
  const CurveComparison c = compare(load(p.earlier), load(p.later));
  // Stops the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(c.levels.size(), std::size(kLevels));
  for (std::size_t i = 0; i < c.levels.size(); ++i) {
    const ExpectedLevel& e = kLevels[i];
    const LevelChange& l = c.levels[i];
    SCOPED_TRACE(e.level);
    EXPECT_EQ(l.level, e.level);
    EXPECT_EQ(l.employeesBefore, e.before);
    EXPECT_EQ(l.employeesAfter, e.after);
    EXPECT_DOUBLE_EQ(l.medianBefore, e.medianBefore);
    EXPECT_DOUBLE_EQ(l.medianAfter, e.medianAfter);
    // The percentage goes through a division and a multiplication whose rounding may differ
    // between the two sides, hence a tolerance here and not on the medians.
    EXPECT_NEAR(l.medianChangePercent(), e.changePercent, 1e-9);
    EXPECT_DOUBLE_EQ(l.bandMidBefore, e.midBefore);
    EXPECT_DOUBLE_EQ(l.bandMidAfter, e.midAfter);
  }
  // Eleven lines in each period: ten people are in both, Ibanez is only in the first and Lopez
  // only in the second. Jaramillo is one of the ten although his lines have no number.
  EXPECT_EQ(c.matched, 10u);
  EXPECT_EQ(c.count(Movement::Entry), 1u);
  EXPECT_EQ(c.count(Movement::Exit), 1u);
  // A crossing is a change of side with respect to the band of one's own level and period. Keller
  // is above both maximums (1300, then 1365) and Fuentes is inside both of his bands, so neither
  // counts.
  EXPECT_EQ(c.crossings(), 1u) << "only Arias crosses, into the band";
  std::ostringstream err;
  reportComparison(c, err);
  EXPECT_EQ(err.str(),
            "Comparacion: 10 empleados en ambos periodos, 1 ingresos, 1 retiros, 1 cambian de "
            "nivel, 1 cruzan su banda\n");
}

TEST(CurveCompare, PrintsBothTablesAsCsvAndAsAlignedTables) {
  Periods p;
  const CurveComparison c = compare(load(p.earlier), load(p.later));
  std::ostringstream csv, table;
  // The flag chooses the form: true for CSV records, false for the aligned tables with their
  // titles.
  printComparison(c, true, csv);
  printComparison(c, false, table);
  const auto rows = records(csv.str());
  const std::vector<std::string> expected = {
      "nivel,empleados_antes,empleados_ahora,mediana_antes,mediana_ahora,cambio_pct_mediana,"
      "medio_banda_antes,medio_banda_ahora",
      "3,4,4,475.0,487.5,2.63,500,525",
      "5,4,3,760.0,735.0,-3.29,750,787.5",
      "7,3,4,1250.0,1227.5,-1.80,1100,1155",
      "",
      "cedula,nombre,movimiento,nivel_antes,nivel_ahora,salario_antes,salario_ahora,cambio,"
      "cambio_pct,banda_antes,banda_ahora"};
  // Six records come before the employees: the names of the columns, three levels, the empty
  // record and the second row of names. With the twelve employees that makes 18.
  ASSERT_EQ(rows.size(), expected.size() + std::size(kEmployeeCsv));
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]);
  // Employees come in the order of the later file, and those who left follow at the end. That is
  // why Ibanez, number 109, stands after Lopez, number 112.
  for (std::size_t i = 0; i < std::size(kEmployeeCsv); ++i) {
    EXPECT_EQ(rows[expected.size() + i], kEmployeeCsv[i]);
  }
  EXPECT_NE(table.str().find("Comparacion por nivel"), std::string::npos);
  EXPECT_NE(table.str().find("Comparacion por empleado"), std::string::npos);
  EXPECT_NE(table.str().find("bajo el minimo"), std::string::npos);
}

TEST(CurveCompare, FilesWithNoCommonEmployeeCompareAsTwoListsAndSaySo) {
  ScratchDir dir;
  // Neither the numbers nor the names occur in the later table. The names matter too, because
  // Jaramillo has no number there and is looked up by name.
  const Employee others[] = {{"901", "Otro Uno", "3", 500}, {"902", "Otro Dos", "5", 700}};
  const Loaded earlier = load(dir.write("a.txt", periodFile(others, kBands2025)));
  const Loaded later = load(dir.write("b.txt", periodFile(k2026, kBands2026)));
  const CurveComparison c = compare(earlier, later);
  EXPECT_EQ(c.matched, 0u);
  // With no pair found, each line of the later file is an entry and each line of the earlier one
  // an exit: 11 and 2.
  EXPECT_EQ(c.count(Movement::Entry), std::size(k2026));
  EXPECT_EQ(c.count(Movement::Exit), 2u);
  std::ostringstream err;
  reportComparison(c, err);
  // The message names both files by the paths they were loaded from, so the user can see which two
  // were set side by side.
  EXPECT_NE(err.str().find("ningun empleado de " + dir.file("a.txt") + " aparece en " +
                           dir.file("b.txt")),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("se comparan como dos listas: 11 ingresos y 2 retiros"),
            std::string::npos)
      << err.str();
}

TEST(CurveCompare, ARepeatedIdentityPairsInOrderAndALevelOfOnePeriodShowsNoFiguresOfTheOther) {
  ScratchDir dir;
  // One table serves both files, yet level 9 has an employee only in the later one. Its earlier
  // midpoint must therefore show as "-": a level's band is known from the lines that carry it.
  const Band bands[] = {{"3", 400, 600}, {"9", 700, 900}};
  // Number 101 stands twice here and once in the later file, so one of the two lines has to remain
  // without a partner.
  const Employee earlier[] = {{"101", "Arias Ana", "3", 500}, {"101", "Arias Ana", "3", 520}};
  const Employee later[] = {{"101", "Arias Ana", "3", 530}, {"201", "Nuevo Nivel", "9", 800}};
  const CurveComparison c = compare(load(dir.write("a.txt", periodFile(earlier, bands))),
                                    load(dir.write("b.txt", periodFile(later, bands))));
  std::ostringstream csv, err;
  printComparison(c, true, csv);
  reportComparison(c, err);
  const auto rows = records(csv.str());
  // Names, two levels, the empty record, names again and three employees: the levels are at
  // indexes 1 and 2, the employees at 5 to 7.
  ASSERT_EQ(rows.size(), 8u);
  // The median before is (500 + 520) / 2 = 510, and 20 / 510 gives 3.92 %. Both lines with the
  // repeated number count in the level's figures, although only one of them finds a partner.
  EXPECT_EQ(rows[1], "3,2,1,510.0,530.0,3.92,500,500");
  // With no employee before, there is neither a median nor a change to give, and these fields are
  // "-" rather than 0, which would read as a real figure.
  EXPECT_EQ(rows[2], "9,0,1,-,800.0,-,-,800");
  EXPECT_EQ(rows[5], "101,Arias Ana,permanece,3,3,500,530,30,6.00,dentro,dentro")
      << "the first line of the earlier period pairs with the first of the later";
  EXPECT_EQ(rows[6], "201,Nuevo Nivel,ingreso,-,9,-,800,-,-,-,dentro");
  // The second line of 101 has no partner left and becomes an exit, although the same number goes
  // on in the later period.
  EXPECT_EQ(rows[7], "101,Arias Ana,retiro,3,-,520,-,-,-,dentro,-");
  EXPECT_NE(err.str().find("aviso: 1 lineas repiten la cedula"), std::string::npos) << err.str();
}

// The run writes a blank identity number as 0: such lines are no identity and are matched by
// name, among the lines without one; a name shared within a period by name and level; lines
// that even so cannot be told apart are not matched, and said so. Answers worked out by hand.
TEST(CurveCompare, LinesWithoutAnIdentityNumberAreMatchedByNameNeverByTheirZero) {
  ScratchDir dir;
  const char* zero = "           0";  // as picture N_12 shows a blank number
  // Used for both periods, and each salary below lies inside its level's band, so the report must
  // count no crossings. Diaz at 400 stands exactly on the minimum of level 3, which counts as
  // inside.
  const Band bands[] = {
      {"2", 300, 500}, {"3", 400, 600}, {"4", 500, 700}, {"5", 600, 900}, {"6", 700, 1000}};
  // The cases mix the three ways in which a missing number can be written: blank, a single 0 after
  // spaces, and "000". None of them may pair two different people, as Aaron and Zoe would be
  // paired if their zeros were taken for a number.
  const Employee earlier[] = {
      {"1001", "Alba Ruiz", "3", 500},
      {zero, "Aaron Primero Sin Cedula", "3", 450},  // leaves
      {"", "Bruno Blanco", "4", 600},                // blank now, 0 later
      {"1003", "Lopez Ana", "5", 700},               // shares her name with one without number
      {zero, "Lopez Ana", "5", 650},
      {zero, "Diaz Eva", "3", 400},  // two without number: told apart by level
      {"000", "Diaz Eva", "4", 550},
      {zero, "Mora Luis", "6", 800},  // two without number at one level: not matched
      {zero, "Mora Luis", "6", 850},
      {"1005", "Gil Pio", "2", 400},  // a real repeated number
      {"1005", "Gil Pio", "2", 410},
  };
  // The order differs from the earlier file on purpose where Diaz is concerned: level 4 comes
  // before level 3 here, so pairing her lines by position alone would swap the two salaries.
  const Employee later[] = {
      {"1001", "Alba Ruiz", "3", 520},  {zero, "Zoe Segunda Sin Cedula", "2", 350},  // arrives
      {zero, "Bruno Blanco", "4", 610}, {"1003", "Lopez Ana", "6", 800},
      {"", "Lopez Ana", "5", 660},      {zero, "Diaz Eva", "4", 570},
      {zero, "Diaz Eva", "3", 430},     {zero, "Mora Luis", "6", 900},
      {"1005", "Gil Pio", "2", 420},
  };
  const CurveComparison c = compare(load(dir.write("a.txt", periodFile(earlier, bands))),
                                    load(dir.write("b.txt", periodFile(later, bands))));
  std::ostringstream csv, err;
  printComparison(c, true, csv);
  reportComparison(c, err);
  const auto rows = records(csv.str());
  // Only the first seven fields of each row, up to the later salary, since these already show who
  // was paired with whom. The two lines of Lopez Ana show both rules at once: 1003 pairs by
  // number, the other by name among the lines without one.
  const std::vector<std::string> expected{
      "1001,Alba Ruiz,permanece,3,3,500,520", ",Zoe Segunda Sin Cedula,ingreso,-,2,-,350",
      ",Bruno Blanco,permanece,4,4,600,610",  "1003,Lopez Ana,permanece,5,6,700,800",
      ",Lopez Ana,permanece,5,5,650,660",     ",Diaz Eva,permanece,4,4,550,570",
      ",Diaz Eva,permanece,3,3,400,430",      ",Mora Luis,ingreso,-,6,-,900",
      "1005,Gil Pio,permanece,2,2,400,420",   ",Aaron Primero Sin Cedula,retiro,3,-,450,-",
      ",Mora Luis,retiro,6,-,800,-",          ",Mora Luis,retiro,6,-,850,-",
      "1005,Gil Pio,retiro,2,-,410,-",
  };
  const std::size_t first = 1 + std::size(bands) + 2;  // the level table, an empty record, names
  // 8 records before the employees and 13 employee rows, 21 in total. The full text is printed on
  // failure because one wrong pairing changes the number of rows.
  ASSERT_EQ(rows.size(), first + expected.size()) << csv.str();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& row = rows[first + i];
    // Finds the seventh comma, and what stands before it is compared. The first search starts at 0
    // and not after it, because a row without a number begins with its comma; each later search
    // starts one past the comma found. A row with fewer commas ends the loop with npos and is then
    // compared whole.
    std::size_t cut = 0;
    for (int field = 0; field < 7 && cut != std::string::npos; ++field) {
      cut = row.find(',', cut + (field == 0 ? 0 : 1));
    }
    EXPECT_EQ(row.substr(0, cut), expected[i]) << "employee row " << i;
  }
  // The totals must account for each line: 7 pairs and 4 exits make the 11 earlier lines, 7 pairs
  // and 2 entries the 9 later ones. The one change of level is Lopez Ana with number 1003, from 5
  // to 6.
  EXPECT_NE(err.str().find("Comparacion: 7 empleados en ambos periodos, 2 ingresos, 4 retiros, "
                           "1 cambian de nivel, 0 cruzan su banda"),
            std::string::npos)
      << err.str();
  // The second line of 1005 is the repeated one. The zeros stand on several lines too, but are not
  // counted as a repeated number.
  EXPECT_NE(err.str().find("aviso: 1 lineas repiten la cedula de otra del mismo periodo"),
            std::string::npos)
      << err.str();
  // Three lines are meant: the two of Mora Luis before and the one after. The later line is alone
  // in its period, but it cannot be told which of the two it continues, so it is left unpaired as
  // well.
  EXPECT_NE(err.str().find("aviso: 3 lineas sin cedula comparten el nombre con otra del mismo "
                           "periodo y el nivel no las distingue; no se emparejan y cuentan como "
                           "ingreso o retiro: Mora Luis\n"),
            std::string::npos)
      << err.str();
}

// --- The workbook, read back -------------------------------------------------------------

using test::BookDump;
using test::dumpWithOpenpyxl;
using test::quoted;
using test::readerScript;

// The callers test only whether a value came back, so a command that succeeds without printing
// anything, and gives an empty string, still passes.
std::optional<std::string> run(const std::string& command) {
  return test::runTool(command);
}

// Writes the workbook of the later period and returns its path. The earlier period enters only
// through the comparison, which is passed as a null pointer when the sheet "Comparacion" is not
// wanted.
std::string writeBook(const Periods& p, const std::string& name, bool withComparison) {
  const Loaded earlier = load(p.earlier);
  const Loaded later = load(p.later);
  const CurveComparison c = compare(earlier, later);
  const std::string book = p.dir.file(name);
  const std::string error =
      writeWorkbook(later.files, later.curve, withComparison ? &c : nullptr, book);
  // An empty string means success. The check is an EXPECT because the fatal ASSERT macros can be
  // used only in functions that return void.
  EXPECT_EQ(error, "");
  return book;
}

// "dorka show --csv" of the file: the column names, then each data line's cells.
std::vector<std::vector<std::string>> showCsv(const std::string& path) {
  // Splits at each comma without regard to quotes, so the names in the tables above must hold no
  // commas.
  std::ostringstream out, err;
  EXPECT_EQ(showSalaryFile(path, true, out, err), show_status::Sound) << err.str();
  std::vector<std::vector<std::string>> rows;
  for (const std::string& record : records(out.str())) {
    std::vector<std::string> fields;
    std::istringstream in(record);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // getline gives no last field when the record ends in a comma: "a,b," would yield two fields
    // instead of three. The empty one is added so that each row stays aligned with the row of
    // names.
    if (!record.empty() && record.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// Needs all eight digits: "19800215" becomes "1980-02-15", the form in which the dump gives a date
// cell.
std::string isoDate(const std::string& yyyymmdd) {
  return yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6, 2);
}

TEST(CurveWorkbook, OpenpyxlReadsBackEveryLineTypedAsDorkaShowGivesIt) {
  Periods p;
  const BookDump dump = dumpWithOpenpyxl(writeBook(p, "curva.xlsx", true));
  // "Empleados", "Niveles", "Curva" and, because the comparison was asked for, "Comparacion".
  ASSERT_EQ(dump.sheets.size(), 4u);
  // The filter covers the row of names and the eleven employees, hence row 12.
  EXPECT_NE(dump.sheets.at("Empleados").find("freeze=A2\tfilter=A1:AI12\trules=2"),
            std::string::npos)
      << dump.sheets.at("Empleados");
  EXPECT_NE(dump.sheets.at("Curva").find("charts=1"), std::string::npos);
  ASSERT_TRUE(dump.sheets.count("Comparacion"));
  // The chart draws from the cells, so that it follows them: each level's band as a bar of
  // its own, the midpoints and medians of the three levels, the eleven employees' points.
  EXPECT_EQ(dump.series, (std::vector<std::string>{
                             "Banda (minimo a maximo) Curva!$D$2:$D$3 Curva!$E$2:$E$3 line",
                             "Banda (minimo a maximo) Curva!$D$4:$D$5 Curva!$E$4:$E$5 line",
                             "Banda (minimo a maximo) Curva!$D$6:$D$7 Curva!$E$6:$E$7 line",
                             "Punto medio de la banda Niveles!$A$2:$A$4 Niveles!$D$2:$D$4 line",
                             "Empleados Curva!$A$2:$A$12 Curva!$B$2:$B$12 points",
                             "Mediana del nivel Niveles!$A$2:$A$4 Niveles!$F$2:$F$4 points"}));
  // A band's bar runs from the level's minimum to its maximum on "Niveles".
  const auto& curva = dump.cells.at("Curva");
  // Cells are keyed by row and column, both counted from 1, so {2, 5} is E2. Rows 2 and 3 hold the
  // two ends of the bar of level 3, and both point at row 2 of "Niveles", where that level stands.
  EXPECT_EQ(curva.at({2, 5}).value, "=Niveles!$C$2");
  EXPECT_EQ(curva.at({3, 5}).value, "=Niveles!$E$2");

  const auto shown = showCsv(p.later);
  // Stops here on a mismatch, since the loop below reads the sheet at the row that follows from
  // this index.
  ASSERT_EQ(shown.size(), 1 + std::size(k2026));
  const auto& sheet = dump.cells.at("Empleados");
  EXPECT_EQ(sheet.at({1, 1}).value, "Archivo");
  EXPECT_EQ(sheet.at({1, 3}).value, "Secuencia");
  EXPECT_EQ(sheet.at({1, 18}).value, "Salario Mes") << "the whole label, not the cut one";
  for (std::size_t row = 1; row < shown.size(); ++row) {
    SCOPED_TRACE(row);
    const int sheetRow = static_cast<int>(row) + 1;
    EXPECT_EQ(sheet.at({sheetRow, 1}).value, p.later);
    EXPECT_EQ(std::stod(sheet.at({sheetRow, 2}).value), static_cast<double>(row + 1));  // line
    // The first two columns hold the file and the line number. From here on the sheet's column is
    // counted apart from the field's index, because some fields take two columns.
    int col = 3;
    for (std::size_t i = 0; i < shown[0].size(); ++i, ++col) {
      const std::string& name = shown[0][i];
      const std::string& value = shown[row][i];
      // Searched with find and not with at, because a blank field has no entry in the dump and at
      // would throw.
      const auto cell = sheet.find({sheetRow, col});
      SCOPED_TRACE(name);
      if (name == "EDAEMP" || name == "SRVEMP") {  // years, then months, as numbers
        ASSERT_NE(cell, sheet.end());
        EXPECT_EQ(cell->second.kind, 'n');
        // The four digits are split in two cells: a value of "4507" would give 45 in this column
        // and 7 in the next. The extra step of col two lines down keeps the fields after it
        // aligned.
        EXPECT_EQ(std::stod(cell->second.value), std::stod(value.substr(0, 2)));
        EXPECT_EQ(std::stod(sheet.at({sheetRow, ++col}).value), std::stod(value.substr(2, 2)));
        continue;
      }
      // Tested before the kinds, since an empty text can be read neither as a date nor as a
      // number.
      if (value.empty()) {
        EXPECT_EQ(cell, sheet.end()) << "a blank column leaves its cell empty";
        continue;
      }
      ASSERT_NE(cell, sheet.end());
      if (name == "FCHNAC" || name == "FCHING") {
        EXPECT_EQ(cell->second.kind, 'd');
        EXPECT_EQ(cell->second.value, isoDate(value));
      } else if (name == "NROCNS" || name == "SLRMESACT" || name == "VLRASCLEA" ||
                 name == "VLRSLRTTL" || name == "VLRASCCMP" || name == "VLRASCVEH" ||
                 name == "CDGESCNIV" || name == "PRCESCNIV" || name == "VLRMINESC" ||
                 name == "VLRMAXESC") {
        EXPECT_EQ(cell->second.kind, 'n');
        EXPECT_DOUBLE_EQ(std::stod(cell->second.value), std::stod(value));
      } else {
        // The remaining fields must stay text with exactly the characters shown. A numeric cell
        // would drop the leading zero of a level such as "07".
        EXPECT_EQ(cell->second.kind, 's');
        EXPECT_EQ(cell->second.value, value);
      }
    }
  }
  // The level summary is formulas over "Empleados"; the comparison holds the hand's numbers.
  EXPECT_EQ(dump.cells.at("Niveles").at({2, 2}).kind, 'f');
  // F2 is the median of the first level. In AGGREGATE, 16 asks for an inclusive percentile and 6
  // leaves out error values.
  EXPECT_NE(dump.cells.at("Niveles").at({2, 6}).value.find("AGGREGATE(16,6,"), std::string::npos);
  // This sheet has its level names on row 3, the levels on rows 4 to 6 and the employees from row
  // 9. The twelve rows end at row 20 with Ibanez, who left. The columns follow the order of the
  // CSV fields.
  const auto& comparison = dump.cells.at("Comparacion");
  EXPECT_EQ(comparison.at({3, 1}).value, "Nivel");
  EXPECT_DOUBLE_EQ(std::stod(comparison.at({4, 5}).value), 487.5);  // level 3, median now
  // Level 7: the change of its median a formula over the row's medians; the level and its
  // counts numbers, so a sum or a maximum over them works.
  EXPECT_EQ(comparison.at({6, 6}).kind, 'f');
  EXPECT_EQ(comparison.at({6, 6}).value, "=(E6-D6)/D6*100");
  EXPECT_EQ(comparison.at({6, 1}).kind, 'n');
  EXPECT_DOUBLE_EQ(std::stod(comparison.at({6, 1}).value), 7);
  EXPECT_EQ(comparison.at({6, 2}).kind, 'n');
  EXPECT_DOUBLE_EQ(std::stod(comparison.at({6, 2}).value), 3);
  EXPECT_EQ(comparison.at({9, 2}).value, "Arias Ana");
  EXPECT_EQ(comparison.at({9, 10}).value, "bajo el minimo");
  EXPECT_EQ(comparison.at({20, 3}).value, "retiro");
}

TEST(CurveWorkbook, SeveralFilesGiveOneSheetOfEmployeesNamingEachLinesFile) {
  Periods p;
  const Loaded earlier = load(p.earlier);
  const Loaded later = load(p.later);
  // The curve of either file alone would not cover the other's lines, so the two are put in one
  // list and placed again as a whole.
  std::vector<SalaryFile> both{earlier.files[0], later.files[0]};
  std::ostringstream err;
  int status = -1;
  const auto curve = placeCurve(both, err, status);
  ASSERT_TRUE(curve) << err.str();
  const std::string book = p.dir.file("dos.xlsx");
  ASSERT_EQ(writeWorkbook(both, *curve, nullptr, book), "");
  const BookDump dump = dumpWithOpenpyxl(book);
  const auto& sheet = dump.cells.at("Empleados");
  // 11 + 11 = 22 employees on rows 2 to 23. Rows 2 to 12 name the earlier file, rows 13 to 23 the
  // later one, in the order in which the files were given.
  const int rows = static_cast<int>(std::size(k2025) + std::size(k2026));
  for (int row = 2; row <= rows + 1; ++row) {
    const bool first = row - 2 < static_cast<int>(std::size(k2025));
    EXPECT_EQ(sheet.at({row, 1}).value, first ? p.earlier : p.later) << row;
  }
  // Row 24 must be empty: nothing follows the last employee of the second file.
  EXPECT_FALSE(sheet.count({rows + 2, 1}));
  EXPECT_EQ(sheet.at({rows + 1, 9}).value, "Lopez Luis");
}

// Reads a CSV file as rows of numbers. What is not a number becomes NaN, so the row of names keeps
// its place at index 0. A file that cannot be opened gives no rows, which the size checks of the
// callers catch.
std::vector<std::vector<double>> numbersOf(const std::string& csvPath) {
  std::ifstream in(csvPath);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::vector<double>> rows;
  for (const std::string& record : records(text.str())) {
    // Empty records are skipped, so an index counts only the rows that hold something.
    if (record.empty()) continue;
    std::vector<double> row;
    std::istringstream fields(record);
    for (std::string field; std::getline(fields, field, ',');) {
      char* end = nullptr;
      const double value = std::strtod(field.c_str(), &end);
      // The whole field has to be a number. An empty field fails the first condition, and one such
      // as "12 x" fails the second, because the conversion stops before its end.
      row.push_back(end != field.c_str() && *end == '\0' ? value : NAN);
    }
    rows.push_back(row);
  }
  return rows;
}

void expectSameFigures(const std::vector<std::vector<double>>& got,
                       const std::vector<std::vector<double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  // Starts at 1 because the names at index 0 are NaN. A NaN compares near to nothing, so a figure
  // missing on either side below that row is reported as a difference.
  for (std::size_t r = 1; r < got.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
    for (std::size_t c = 0; c < got[r].size(); ++c) {
      // The summary prints medians, means, quartiles and percentiles with one decimal,
      // positions and compa-ratios with two; counts and bands whole.
      const double tolerance = c == 5 || c == 6 || c >= 11 ? 0.051 : c == 7 || c == 8 ? 0.0051 : 0;
      EXPECT_NEAR(got[r][c], want[r][c], tolerance) << "row " << r << ", column " << c;
    }
  }
}

// One LibreOffice run for the group: it opens two copies whose formulas openpyxl kept without
// their cached results, so LibreOffice computes every figure itself.
TEST(CurveWorkbook, LibreOfficeRecalculatesTheSummaryAndFollowsAnEditedSalary) {
  Periods p;
  const std::string book = writeBook(p, "curva.xlsx", false);
  // An untouched copy to check against the program's own summary, and an edited one to show that
  // the formulas really depend on the cells.
  const std::string plain = p.dir.file("recalculado.xlsx");
  const std::string edited = p.dir.file("editado.xlsx");
  ASSERT_TRUE(run("/usr/bin/python3 " + quoted(readerScript()) + " copy " + quoted(book) + " " +
                  quoted(plain)));
  // Bernal (row 3) from 525 to 700: above the maximum of level 3 (630).
  ASSERT_TRUE(run("/usr/bin/python3 " + quoted(readerScript()) + " copy " + quoted(book) + " " +
                  quoted(edited) + " Empleados!R3=700"));
  const std::string out = p.dir.file("csv");
  // In the filter's options 44 and 34 are the character codes of the comma and the double quote,
  // and the final -1 writes each sheet to a file of its own. That gives the names with "-Niveles"
  // and "-Curva" read below.
  ASSERT_TRUE(test::libreOfficeConvert(
      p.dir.file("perfil"),
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", out,
      {plain, edited}));

  std::ostringstream summary, err;
  // The same file summarised by the program itself, so the two sets of figures come from separate
  // calculations: C++ code here, spreadsheet formulas there.
  ASSERT_EQ(printSummary({p.later}, true, summary, err), curve_status::Done) << err.str();
  const std::string summaryPath = p.dir.write("resumen.csv", summary.str());
  expectSameFigures(numbersOf(out + "/recalculado-Niveles.csv"), numbersOf(summaryPath));

  // 430 450 590 700: median 520, mean 542.5, one above the maximum.
  const auto editedLevels = numbersOf(out + "/editado-Niveles.csv");
  // Row 1 is level 3, the first level after the names.
  ASSERT_GE(editedLevels.size(), 2u);
  EXPECT_DOUBLE_EQ(editedLevels[1][5], 520);
  EXPECT_DOUBLE_EQ(editedLevels[1][6], 542.5);
  EXPECT_DOUBLE_EQ(editedLevels[1][10], 1);
  // The position and the compa-ratio follow the edited salary too: 430, 450, 590 and 700 of a
  // maximum of 630 (68.25, 71.43, 93.65, 111.11 %) and of a midpoint of 525.
  EXPECT_NEAR(editedLevels[1][7], (450.0 + 590.0) / 2 / 630 * 100, 0.0051);
  EXPECT_NEAR(editedLevels[1][8], (450.0 + 590.0) / 2 / 525, 0.0051);
  const auto points = numbersOf(out + "/editado-Curva.csv");
  ASSERT_GE(points.size(), 5u);
  // Bernal alone earns 525 in the later table and no one earns 700, so these two counts show that
  // one point moved and no copy of the old value stayed behind.
  int moved = 0, left = 0;
  for (std::size_t r = 1; r < points.size(); ++r) {
    // The size is tested first because a row may have fewer than two fields. Names are NaN and
    // equal neither number.
    moved += points[r].size() > 1 && points[r][1] == 700 ? 1 : 0;
    left += points[r].size() > 1 && points[r][1] == 525 ? 1 : 0;
  }
  EXPECT_EQ(moved, 1) << "the chart's point follows the salary";
  EXPECT_EQ(left, 0);
}

TEST(CurveWorkbook, AnUnwritableOutputLeavesNoPartialWorkbook) {
  Periods p;
  const Loaded later = load(p.later);
  std::filesystem::create_directory(p.dir.file("carpeta.xlsx"));
  // The link points to a file that does not exist. If the writer followed it, that file would
  // appear, which the last check of the test looks for.
  std::filesystem::create_symlink(p.dir.file("otro.xlsx"), p.dir.file("enlace.xlsx"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {p.dir.file("no/existe/curva.xlsx"), "no existe el archivo o la carpeta"},
      {p.dir.file("carpeta.xlsx"), "no es un archivo regular"},
      {p.dir.file("enlace.xlsx"), "es un enlace simbolico; no se sigue"},
  };
  // Counted after the folder and the link have been made and before the first attempt, so a
  // difference at the end can come only from the writer.
  const auto before = std::distance(std::filesystem::directory_iterator(p.dir.file("")),
                                    std::filesystem::directory_iterator());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_NE(writeWorkbook(later.files, later.curve, nullptr, c.path).find(c.reason),
              std::string::npos);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.file("")),
                          std::filesystem::directory_iterator()),
            before)
      << "no temporary file is left behind";
  EXPECT_FALSE(std::filesystem::exists(p.dir.file("otro.xlsx"))) << "the link was not followed";
}

#ifdef DORKA_HAS_QT

TEST(CurveCompareChart, NamesBothPeriodsAndDrawsEachPeriodsBandsMidpointsAndMedians) {
  Periods p;
  CurveComparison c = compare(load(p.earlier), load(p.later));
  // Short names in place of those the comparison was given, so that the series can be looked up as
  // "Banda 2025" and the like.
  c.earlierName = "2025";
  c.laterName = "2026";
  // Declared before both charts and so destroyed after them. A QChart is a graphics widget, and Qt
  // needs its application object for as long as one exists.
  ChartSession session;
  const auto chart = buildComparisonChart(c, "Titulo");
  // Each mark by its name: the y of its first point; a curve's points at the levels' steps;
  // a median (a line across its box, under the box's name) by itself.
  std::map<std::string, std::vector<double>> values;
  for (QAbstractSeries* series : chart->series()) {
    const auto* area = qobject_cast<QAreaSeries*>(series);
    // A box and its median line carry the same name and differ only in the kind of series. The
    // prefix added here keeps them apart in the map; otherwise the medians would be mixed with the
    // tops of the boxes.
    if (area == nullptr && series->name().startsWith(compare_chart_texts::Spread)) {
      values["median " + series->name().toStdString()].push_back(
          qobject_cast<QXYSeries*>(series)->at(0).y());
      continue;
    }
    // An area is read by its upper edge. For bands and boxes one value is kept per series, so the
    // number of values tells how many were drawn.
    const QXYSeries* xy = area ? static_cast<const QXYSeries*>(area->upperSeries())
                               : qobject_cast<QXYSeries*>(series);
    ASSERT_NE(xy, nullptr);
    const std::string name = series->name().toStdString();
    // rfind with position 0 tests whether the name begins with the text, whatever period follows
    // it.
    if (name.rfind(compare_chart_texts::Midpoint, 0) == 0) {
      for (int i = 0; i < xy->count(); ++i) {
        EXPECT_DOUBLE_EQ(xy->at(i).x(), i) << "levels stand at equal steps in their order";
        values[name].push_back(xy->at(i).y());
      }
    } else {
      values[name].push_back(xy->at(0).y());
    }
  }
  using V = std::vector<double>;
  // Every band moved: each period has its own bands and midpoint curve.
  EXPECT_EQ(values["Punto medio 2025"], (V{500, 750, 1100}));
  EXPECT_EQ(values["Punto medio 2026"], (V{525, 787.5, 1155}));
  EXPECT_EQ(values["median Cuartiles y mediana 2025"], (V{475, 760, 1250}));
  EXPECT_EQ(values["median Cuartiles y mediana 2026"], (V{487.5, 735, 1227.5}));
  EXPECT_EQ(values["Banda 2025"].size(), 3u);
  EXPECT_EQ(values["Banda 2026"].size(), 3u);
  EXPECT_EQ(values["Cuartiles y mediana 2026"].size(), 3u);
  // Asked with count, since the square brackets would insert the name. Each band rose by 5 %, so
  // none may be drawn as shared by both periods.
  EXPECT_FALSE(values.count(compare_chart_texts::SameBand));

  // The same period against itself: each band once, and said so.
  const CurveComparison same = compare(load(p.later), load(p.later));
  const auto again = buildComparisonChart(same, "Titulo");
  std::map<std::string, int> kinds;
  for (QAbstractSeries* series : again->series()) ++kinds[series->name().toStdString()];
  EXPECT_EQ(kinds[compare_chart_texts::SameBand], 3);
  EXPECT_EQ(kinds[compare_chart_texts::SameMidpoint], 1);
  for (const auto& [name, count] : kinds) {
    // The shared band is the only name beginning with "Banda " that is allowed here. A band with
    // the name of one period would be drawn on top of an equal one.
    EXPECT_NE(name.rfind("Banda ", 0) == 0 && name != compare_chart_texts::SameBand, true) << name;
  }
}

TEST(CurveCompareCommandLine, WritesTheSummaryTheWorkbookAndTheChartOfTheComparison) {
  Periods p;
  // The file given first is the current period, and the one after --compare is the earlier.
  // Swapping them would turn Lopez into an exit and Ibanez into an entry.
  auto run =
      test::runCurveCommand({"curve", p.later, "--compare", p.earlier, "--summary", "--csv"});
  EXPECT_EQ(run.status, curve_status::Done) << run.err;
  const auto rows = records(run.out);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "3,4,4,475.0,487.5,2.63,500,525");
  // Exits are listed last, so the final record is that of Ibanez.
  EXPECT_EQ(rows.back(), kEmployeeCsv[std::size(kEmployeeCsv) - 1]);
  EXPECT_NE(run.err.find("Comparacion: 10 empleados en ambos periodos"), std::string::npos)
      << run.err;

  const std::string book = p.dir.file("comparacion.xlsx");
  // The ending of the output name selects what is written: .xlsx gives the workbook, and .svg
  // further down gives the chart, from otherwise equal arguments.
  run = test::runCurveCommand({"curve", p.later, "--compare", p.earlier, "-o", book});
  EXPECT_EQ(run.status, curve_status::Done) << run.err;
  EXPECT_NE(run.out.find("Libro escrito: " + book +
                         " (11 lineas de empleados, 3 niveles, con la hoja Comparacion)"),
            std::string::npos)
      << run.out;
  EXPECT_GT(std::filesystem::file_size(book), 0u);

  const std::string svg = p.dir.file("comparacion.svg");
  run = test::runCurveCommand({"curve", p.later, "--compare", p.earlier, "-o", svg});
  EXPECT_EQ(run.status, curve_status::Done) << run.err;
  EXPECT_GT(std::filesystem::file_size(svg), 0u);

  // Two kinds of refusal with different statuses: a well-formed name in a folder that does not
  // exist is an output error, an ending that is not supported is a usage error.
  const struct {
    std::string out;
    int status;
    const char* message;
  } refused[] = {
      {p.dir.file("no/existe/curva.xlsx"), curve_status::Output, "no se puede escribir"},
      {p.dir.file("curva.pdf"), curve_status::Usage, "un grafico .svg o .png, o un libro .xlsx"},
  };
  for (const auto& r : refused) {
    run = test::runCurveCommand({"curve", p.later, "-o", r.out});
    EXPECT_EQ(run.status, r.status) << r.out;
    EXPECT_NE(run.err.find(r.out + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    // Nothing may appear on the standard output, so that no message there suggests a file was
    // written.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(r.out));
  }
}

// A damaged line in either period takes no part in the comparison: named, counted in a
// warning, status 1; the other lines are compared and written.
TEST(CurveCompareCommandLine, ADamagedLineInEitherPeriodIsLeftOutWithTheLineNamed) {
  Periods p;
  for (const bool damageEarlier : {true, false}) {
    // The damaged file holds the 2025 data in both passes, so in the second pass two versions of
    // the same period are compared. That is enough, because only the handling of the bad line is
    // checked.
    std::string bytes = periodFile(k2025, kBands2025);
    // Each line takes kTxnLength bytes and two for its ending, so three of them skip the header,
    // Arias and Bernal. The altered byte is in the line of Castro, the fourth of the file.
    bytes[3 * (kTxnLength + 2) + test::offsetOf(&Txn::X16)] = '7';  // line 4
    const std::string damaged = p.dir.write("danado.txt", bytes);
    const std::string book = p.dir.file("curva.xlsx");
    // Removed before each run, or the workbook of the first pass would satisfy the check at the
    // end of the second.
    std::filesystem::remove(book);
    const auto run =
        test::runCurveCommand({"curve", damageEarlier ? p.later : damaged, "--compare",
                               damageEarlier ? damaged : p.earlier, "--summary", "-o", book});
    // The status reports the bad line even though the tables and the workbook are produced, so a
    // script that calls the command can notice that the result is incomplete.
    EXPECT_EQ(run.status, curve_status::BadInput);
    EXPECT_NE(run.err.find(damaged + ": linea 4, columna X16"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("aviso: " + damaged + ": 1 lineas con errores quedan fuera"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Comparacion por empleado"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(book));
  }
}

#endif  // DORKA_HAS_QT

}  // namespace
}  // namespace dorka::app
