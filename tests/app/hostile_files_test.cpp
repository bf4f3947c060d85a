// Hostile salary-curve files through every reader: `dorka show`, `curve --summary --csv`,
// `curve -o .xlsx` and `curve --compare`, each row with the status and the words it must give;
// the figures checked against Python's statistics, the workbooks recalculated by LibreOffice
// and compared cell by cell, the CSV read back by LibreOffice's own import.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/curve.h"
#include "app/show.h"
#include "curve/text_table.h"
#include "tests/app/curve_command_run.h"
#include "tests/app/salary_fixture.h"
#include "tests/app/spreadsheet_tools.h"

namespace dorka::app {
namespace {

using test::offsetOf;
using test::ScratchDir;
using test::textLines;

// One employee, amounts in thousands; the band is the level's.
struct Staff {
  const char* level;
  int salary;
};

int bandMin(const Staff& s) {
  return std::string_view(s.level) == "3" ? 400 : 600;
}
int bandMax(const Staff& s) {
  return std::string_view(s.level) == "3" ? 600 : 900;
}

const Staff kStaff[] = {{"3", 390}, {"3", 480}, {"3", 540}, {"3", 630},
                        {"5", 700}, {"5", 820}, {"5", 910}};

Txn staffRecord(std::size_t i, const Staff& s) {
  return test::employeeRecord(
      static_cast<int>(i + 1), fmt::format("Empleado {}", i + 1),
      {s.level, std::to_string(s.salary), std::to_string(bandMin(s)), std::to_string(bandMax(s)),
       fmt::format("{:6.2f}", s.salary * 100.0 / bandMax(s))});
}

// The file's bytes, and the employees every figure is to be made of.
struct HostileFile {
  std::string bytes;
  std::vector<Staff> figures;
};

// A header line, then one line per employee, each record changed by `change` first.
template <typename Change>
HostileFile staffFile(Change change) {
  HostileFile file{test::headerLine(), {}};
  for (std::size_t i = 0; i < std::size(kStaff); ++i) {
    Staff s = kStaff[i];
    Txn record = staffRecord(i, s);
    change(i, record, s);
    file.bytes += test::fileLine(record);
    file.figures.push_back(s);
  }
  return file;
}

HostileFile soundFile() {
  return staffFile([](std::size_t, Txn&, Staff&) {});
}

// The byte offset in the file of a character of its 1-based line.
std::size_t at(std::size_t line, std::size_t offset) {
  return (line - 1) * (kTxnLength + 2) + offset;
}

// The file with one employee's line (kStaff[i], file line i + 2) damaged by `damage`.
template <typename Damage>
HostileFile damaged(std::size_t i, Damage damage) {
  HostileFile file = soundFile();
  damage(file.bytes, i + 2);
  file.figures.erase(file.figures.begin() + static_cast<long>(i));
  return file;
}

const char* const kFormulaNames[] = {
    "=1+1", "=HYPERLINK(\"http://x.example/\",\"clic\")", "+cmd|' /C calc'!A0", "-2+3", "@SUM(1+1)",
};

struct Hostile {
  const char* what;
  HostileFile (*build)();
  int status;               // of show and of every curve command
  const char* showSays;     // on show's standard error
  const char* curveSays;    // on the standard error of every curve command
  const char* bookSays;     // besides, on the standard error of -o .xlsx
  const char* compareSays;  // besides, on the standard error of --compare
};

const Hostile kHostile[] = {
    {"a line cut after 100 characters",
     [] {
       return damaged(
           1, [](std::string& b, std::size_t line) { b.erase(at(line, 100), kTxnLength - 100); });
     },
     1,
     "linea 3, columna X05 (posicion 101): la linea termina tras 100 caracteres; le faltan "
     "columnas que la corrida siempre escribe: CDLEMP, SLRMESACT",
     "1 lineas con errores quedan fuera de todas las cifras; se usan las otras 6", "", ""},
    {"a line of six letters",
     [] {
       return damaged(2, [](std::string& b, std::size_t line) {
         b.replace(at(line, 0), kTxnLength, "basura");
       });
     },
     1, "linea 4, columna NROCNS (posicion 7): la linea termina tras 6 caracteres",
     "1 lineas con errores quedan fuera de todas las cifras", "", ""},
    {"a salary that is not a number",
     [] {
       return damaged(4, [](std::string& b, std::size_t line) {
         b.replace(at(line, offsetOf(&Txn::SLRMESACT)), 3, "abc");
       });
     },
     1,
     "linea 6, columna SLRMESACT (posicion 332): \"abc\" no es un numero entero de miles (cifras, "
     "con - delante si es negativo)",
     "linea 6, columna SLRMESACT (posicion 332): \"abc\" no es un numero", "", ""},
    {"a band maximum with a letter",
     [] {
       return damaged(6, [](std::string& b, std::size_t line) {
         b.replace(at(line, offsetOf(&Txn::VLRMAXESC)), 3, "9O0");
       });
     },
     1, "linea 8, columna VLRMAXESC (posicion 435): \"9O0\" no es un numero entero de miles",
     "1 lineas con errores quedan fuera de todas las cifras", "", ""},
    {"identity numbers 0, blank, all zeros and repeated",
     [] {
       return staffFile([](std::size_t i, Txn& r, Staff&) {
         const char* identities[] = {"           0", "", "000000000000", "     1000005"};
         if (i < std::size(identities)) r.CDLEMP.store(identities[i]);
       });
     },
     0, "8 lineas correctas (7 de datos, 1 de encabezado)", "", "",
     "aviso: 1 lineas repiten la cedula de otra del mismo periodo"},
    {"names with formula characters",
     [] {
       return staffFile([](std::size_t i, Txn& r, Staff& s) {
         if (i < std::size(kFormulaNames)) r.NMBEMP.store(kFormulaNames[i]);
         if (i == 0) {  // a cut: the comparison holds negative changes
           s.salary = 350;
           r.SLRMESACT.store("350");
         }
       });
     },
     0, "8 lineas correctas", "", "", "Comparacion: 7 empleados en ambos periodos"},
    {"dates that name no day",
     [] {
       return staffFile([](std::size_t i, Txn& r, Staff&) {
         if (i == 0) r.FCHNAC.store("20230230");
         if (i == 1) r.FCHING.store("20231301");
         if (i == 2) r.FCHULTAUM.store("202313");
       });
     },
     0, "8 lineas correctas", "",
     "aviso: 3 fechas que no existen (o anteriores a 1900) quedan como texto en la hoja "
     "Empleados",
     ""},
    {"an empty file", [] { return HostileFile{}; }, 1,
     "el archivo esta vacio; no tiene ninguna linea que mostrar", "el archivo esta vacio", "", ""},
};

void PrintTo(const Hostile& value, std::ostream* os) {
  *os << value.what;
}

// The summary per level of `figures`, as Python's statistics computes it: one row of numbers
// per level, in the columns of `curve --summary --csv`.
std::vector<std::vector<double>> referenceSummary(const std::vector<Staff>& figures,
                                                  const ScratchDir& dir) {
  std::string input;
  for (const Staff& s : figures) {
    input += fmt::format("{} {} {} {}\n", s.level, s.salary, bandMin(s), bandMax(s));
  }
  const std::string path = dir.write("figuras.txt", input);
  const auto out =
      test::runTool("/usr/bin/python3 " + test::quoted(test::toolScript("summary_reference.py")) +
                    " < " + test::quoted(path));
  std::vector<std::vector<double>> rows;
  for (const std::string& line : textLines(out.value_or(""))) {
    std::vector<double> row;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> fields(const std::string& record) {
  std::vector<std::string> result;
  std::istringstream in(record);
  for (std::string field; std::getline(in, field, ',');) result.push_back(field);
  return result;
}

// The summary prints medians, means, percentiles and quartiles with one decimal, positions and
// compa-ratios with two; counts and bands whole.
void expectSummary(const std::string& csv, const std::vector<std::vector<double>>& want) {
  const auto records = textLines(csv);
  ASSERT_EQ(records.size(), want.size() + 1) << csv;
  for (std::size_t r = 0; r < want.size(); ++r) {
    const auto got = fields(records[r + 1]);
    ASSERT_EQ(got.size(), want[r].size()) << records[r + 1];
    for (std::size_t c = 0; c < got.size(); ++c) {
      const double tolerance = c == 5 || c == 6 || c >= 11 ? 0.05 : c == 7 || c == 8 ? 0.005 : 0;
      EXPECT_NEAR(std::stod(got[c]), want[r][c], tolerance + 1e-9)
          << "level row " << r << ", column " << c;
    }
  }
}

class HostileFiles : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFiles, EveryReaderGivesTheStatusTheWordsAndTheIndependentFigures) {
  const Hostile& h = GetParam();
  ScratchDir dir;
  const HostileFile file = h.build();
  const std::string path = dir.write("hostil.txt", file.bytes);
  const std::string base = dir.write("base.txt", soundFile().bytes);
  const auto expectSays = [](const test::CommandRun& run, const char* words) {
    EXPECT_NE(run.err.find(words), std::string::npos) << "missing \"" << words << "\":\n"
                                                      << run.err;
  };

  std::ostringstream shown, showErr;
  EXPECT_EQ(showSalaryFile(path, true, shown, showErr), h.status);
  EXPECT_NE(showErr.str().find(h.showSays), std::string::npos) << showErr.str();

  const auto summary = test::runCurveCommand({"curve", path, "--summary", "--csv"});
  EXPECT_EQ(summary.status, h.status) << summary.err;
  expectSays(summary, h.curveSays);
  if (file.figures.empty()) {
    EXPECT_TRUE(summary.out.empty()) << summary.out;
  } else {
    expectSummary(summary.out, referenceSummary(file.figures, dir));
  }

  const std::string book = dir.file("libro.xlsx");
  const auto written = test::runCurveCommand({"curve", path, "-o", book});
  EXPECT_EQ(written.status, h.status) << written.err;
  expectSays(written, h.curveSays);
  expectSays(written, h.bookSays);
  EXPECT_EQ(std::filesystem::exists(book), !file.figures.empty());

  const auto compared =
      test::runCurveCommand({"curve", path, "--compare", base, "--summary", "--csv"});
  EXPECT_EQ(compared.status, h.status) << compared.err;
  expectSays(compared, h.curveSays);
  expectSays(compared, h.compareSays);
  if (!file.figures.empty()) {
    // The level table: the employees and the median of now, as Python counts them.
    const auto want = referenceSummary(file.figures, dir);
    const auto records = textLines(compared.out);
    ASSERT_GT(records.size(), want.size());
    for (std::size_t r = 0; r < want.size(); ++r) {
      const auto got = fields(records[r + 1]);
      ASSERT_GE(got.size(), 5u);
      EXPECT_DOUBLE_EQ(std::stod(got[0]), want[r][0]);
      EXPECT_DOUBLE_EQ(std::stod(got[2]), want[r][1]) << "employees now";
      EXPECT_NEAR(std::stod(got[4]), want[r][5], 0.05 + 1e-9) << "median now";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return test::caseName(info.param.what);
                         });

// Every hostile file that has figures, written as a workbook with its comparison: the values
// cached in "Niveles" and "Comparacion" are those LibreOffice computes itself from a copy that
// has none (openpyxl keeps the formulas and drops their results), cell by cell.
TEST(HostileWorkbooks, LibreOfficeRecalculatesEveryCellOfNivelesAndComparacionAsCached) {
  ScratchDir dir;
  const std::string base = dir.write("base.txt", soundFile().bytes);
  std::vector<std::string> books, copies;
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    const HostileFile file = kHostile[i].build();
    if (file.figures.empty()) continue;
    const std::string path = dir.write(fmt::format("hostil{}.txt", i), file.bytes);
    const std::string book = dir.file(fmt::format("libro{}.xlsx", i));
    const auto run = test::runCurveCommand({"curve", path, "--compare", base, "-o", book});
    ASSERT_EQ(run.status, kHostile[i].status) << kHostile[i].what << "\n" << run.err;
    books.push_back(book);
    copies.push_back(dir.file(fmt::format("copia{}.xlsx", i)));
    ASSERT_TRUE(test::runTool("/usr/bin/python3 " + test::quoted(test::readerScript()) + " copy " +
                              test::quoted(book) + " " + test::quoted(copies.back())));
  }
  const std::string out = dir.file("recalculado");
  ASSERT_TRUE(test::libreOfficeConvert(dir.file("perfil"), "xlsx", out, copies));
  for (std::size_t b = 0; b < books.size(); ++b) {
    SCOPED_TRACE(books[b]);
    const test::BookDump cached = test::readBook(books[b], "values");
    const test::BookDump again =
        test::readBook(out + "/" + std::filesystem::path(copies[b]).filename().string(), "values");
    for (const char* sheet : {"Niveles", "Comparacion"}) {
      ASSERT_TRUE(cached.cells.contains(sheet) && again.cells.contains(sheet)) << sheet;
      const auto& mine = cached.cells.at(sheet);
      const auto& theirs = again.cells.at(sheet);
      EXPECT_EQ(mine.size(), theirs.size()) << sheet;
      std::size_t formulas = 0;
      for (const auto& [place, cell] : mine) {
        SCOPED_TRACE(fmt::format("{} row {} column {}", sheet, place.first, place.second));
        ASSERT_TRUE(theirs.contains(place));
        const test::Cell& other = theirs.at(place);
        ASSERT_NE(cell.kind, 'o') << "a formula without a cached value";
        ASSERT_EQ(cell.kind, other.kind) << cell.value << " against " << other.value;
        if (cell.kind == 'n') {
          const double a = std::stod(cell.value), z = std::stod(other.value);
          EXPECT_NEAR(a, z, 1e-9 * std::max(1.0, std::fabs(z)));
        } else {
          EXPECT_EQ(cell.value, other.value);
        }
        formulas += 1;
      }
      EXPECT_GT(formulas, 10u) << sheet;
    }
  }
  // A date that names no day is its text, never another day (20230230 is not 2023-03-02).
  const test::BookDump dates = test::dumpWithOpenpyxl(books[6]);
  ASSERT_STREQ(kHostile[6].what, "dates that name no day");
  std::size_t textDates = 0;
  for (const auto& [place, cell] : dates.cells.at("Empleados")) {
    if (cell.value == "20230230" || cell.value == "20231301" || cell.value == "202313") {
      EXPECT_EQ(cell.kind, 's') << cell.value;
      ++textDates;
    }
    EXPECT_NE(cell.value, "2023-03-02");
  }
  EXPECT_EQ(textDates, 3u);
  // The names that look like formulas are text in the workbook, as written.
  const test::BookDump names = test::dumpWithOpenpyxl(books[5]);
  std::vector<std::string> found;
  for (const auto& [place, cell] : names.cells.at("Empleados")) {
    EXPECT_NE(cell.kind, 'f') << cell.value;
    found.push_back(cell.value);
  }
  for (const char* name : kFormulaNames) {
    EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
  }
}

// Every CSV the program writes, opened by LibreOffice's own CSV import: no cell of a name that
// looks like a formula becomes one, every number stays a number; --csv-raw gives the bytes as
// they are (and LibreOffice then runs them, which is why the escaping is the default).
TEST(HostileCsv, LibreOfficeImportsNoFormulaAndKeepsEveryNumber) {
  ScratchDir dir;
  const HostileFile file = kHostile[5].build();
  ASSERT_STREQ(kHostile[5].what, "names with formula characters");
  const std::string path = dir.write("nombres.txt", file.bytes);
  const std::string base = dir.write("base.txt", soundFile().bytes);
  std::ostringstream shown, raw, err;
  ASSERT_EQ(showSalaryFile(path, true, shown, err), show_status::Sound) << err.str();
  ASSERT_EQ(showSalaryFile(path, true, raw, err, curve::CsvCells::Raw), show_status::Sound);
  const auto compared =
      test::runCurveCommand({"curve", path, "--compare", base, "--summary", "--csv"});
  ASSERT_EQ(compared.status, curve_status::Done) << compared.err;
  EXPECT_NE(compared.out.find(",-40,-10.26,"), std::string::npos)
      << "390 to 350: a change of -40, -10.26 %, numbers as they are\n"
      << compared.out;
  const std::vector<std::string> csvs{dir.write("show.csv", shown.str()),
                                      dir.write("comparacion.csv", compared.out),
                                      dir.write("crudo.csv", raw.str())};
  const std::string out = dir.file("importado");
  ASSERT_TRUE(test::libreOfficeConvert(dir.file("perfil"), "xlsx", out, csvs));
  auto cellsOf = [&out](const std::string& csv) {
    const std::string book = out + "/" + std::filesystem::path(csv).stem().string() + ".xlsx";
    const test::BookDump dump = test::dumpWithOpenpyxl(book);
    EXPECT_EQ(dump.cells.size(), 1u);
    return dump.cells.empty() ? std::map<std::pair<int, int>, test::Cell>{}
                              : dump.cells.begin()->second;
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(csvs[i]);
    std::size_t numbers = 0, negative = 0;
    std::vector<std::string> texts;
    for (const auto& [place, cell] : cellsOf(csvs[i])) {
      EXPECT_NE(cell.kind, 'f') << "row " << place.first << ": " << cell.value;
      numbers += cell.kind == 'n' ? 1 : 0;
      negative += cell.kind == 'n' && cell.value.starts_with('-') ? 1 : 0;
      texts.push_back(cell.value);
    }
    EXPECT_GT(numbers, 20u);
    if (i == 1) {
      EXPECT_EQ(negative, 2u) << "the change and its percentage";
    }
    for (const char* name : kFormulaNames) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("'") + name), texts.end())
          << name << " is kept as text with its apostrophe";
    }
  }
  std::size_t ran = 0;
  for (const auto& [place, cell] : cellsOf(csvs[2])) ran += cell.kind == 'f' ? 1 : 0;
  EXPECT_GE(ran, 2u) << "the raw CSV holds what a spreadsheet runs";
}

TEST(HostileCsv, EscapesExactlyTheCellsASpreadsheetWouldRun) {
  using curve::CsvCells;
  using curve::csvField;
  const std::pair<const char*, const char*> cells[] = {
      {"=1+1", "\"'=1+1\""},
      {"+5", "\"'+5\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"=a,\"b\"", "\"'=a,\"\"b\"\"\""},
      {"-534", "-534"},
      {"-21.07", "-21.07"},
      {"-", "-"},
      {"a=b", "a=b"},
      {"Perez, Ana", "\"Perez, Ana\""},
      {"", ""},
  };
  for (const auto& [cell, written] : cells) {
    EXPECT_EQ(csvField(cell), written) << cell;
  }
  EXPECT_EQ(csvField("=1+1", CsvCells::Raw), "=1+1");
  EXPECT_EQ(csvField("=a,b", CsvCells::Raw), "\"=a,b\"");
}

#ifdef DORKA_HAS_QT
// What keeps an output from being written is said in Spanish, for every kind of output.
TEST(HostileOutputs, AnOutputThatCannotBeWrittenIsToldInSpanishWithStatusThree) {
  ScratchDir dir;
  const std::string input = dir.write("curva.txt", soundFile().bytes);
  const std::string notAFolder = dir.write("archivo", "x");
  for (const char* extension : {"svg", "png", "xlsx"}) {
    const std::pair<std::string, const char*> cases[] = {
        {dir.file(fmt::format("falta/curva.{}", extension)), "no existe el archivo o la carpeta"},
        {notAFolder + "/curva." + extension, "una parte de la ruta no es una carpeta"},
    };
    for (const auto& [out, reason] : cases) {
      const auto run = test::runCurveCommand({"curve", input, "-o", out});
      EXPECT_EQ(run.status, curve_status::Output) << out;
      EXPECT_EQ(run.err, "dorka curve: no se puede escribir " + out + ": " + reason + "\n");
    }
  }
}
#endif

}  // namespace
}  // namespace dorka::app
