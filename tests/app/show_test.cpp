// dorka show: every line checked and named by line and column, the columns as a table or CSV.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/show.h"
#include "generate/salary_file.h"
#include "generate/text.h"
#include "tests/app/salary_fixture.h"

namespace dorka::app {
namespace {

using test::employeeRecord;
using test::fileLine;
using test::headerLine;
using test::offsetOf;
using test::ScaleColumns;
using test::ScratchDir;

// Builds salary files in memory, damages some of them, writes them to a scratch directory and
// checks what the reader and the show command report. Most tests start from soundFile or from
// single records made with this scale, and go through show, which captures the status and both
// streams. Tests that need the parsed lines or the individual faults call readSalaryFile
// themselves. Damage is placed by byte offset through at, which relies on the lines before the
// edited one keeping their full length.
const ScaleColumns kScale{"7", "750", "625", "937", " 80.00"};

// A header line and three employees; the first name has Windows-1252 letters (n and i with
// accents) so decoding shows.
std::string soundFile() {
  return headerLine() + fileLine(employeeRecord(1, "N\u00fa\u00f1ez Mar\u00eda", kScale)) +
         fileLine(employeeRecord(2, "Perez Juan", kScale)) +
         fileLine(employeeRecord(3, "Gomez Ana", kScale));
}

// The byte offset in the file of a character of the record in its 1-based line.
std::size_t at(std::size_t line, std::size_t offset) {
  // A line takes 521 bytes: the 519 characters of a record, then CR LF. So at(3, 100) is 2 * 521 +
  // 100 = 1142, and an offset of 519 is the CR. This holds only while the lines before it have
  // their full length, so compute the offset before an edit that changes a length.
  return (line - 1) * 521 + offset;
}

struct Output {
  int status;
  std::string out;
  std::string err;
};

// Calls the command's function directly, without a process or a command line, and gives it string
// streams, so the table or CSV and the messages can be checked apart.
Output show(const std::string& path, bool csv) {
  std::ostringstream out, err;
  const int status = showSalaryFile(path, csv, out, err);
  return {status, out.str(), err.str()};
}

// RFC 4180 records, written independently of the program's writer.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // A state machine over single characters: `field` collects the current value, `record` the
  // finished fields of the current line, and `quoted` says whether commas and line ends are plain
  // text.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // This test must come before the one for a single quote: inside quotes, two in a row are one
      // literal quote, and only a lone one closes the field. The text "O""Brien, Ana" gives
      // O"Brien, Ana as one field, its comma kept.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // collected in it.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The last field of a record has no comma after it, so the CR LF has to store it before the
      // record itself is stored.
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      // Steps over the LF, which would otherwise become the first character of the next record.
      ++i;
    } else {
      // A CR or LF on its own lands here as ordinary text, so output with bare LF line ends does
      // not split into records and fails the checks on the record count.
      field += c;
    }
  }
  // Text after the last CR LF is reported as a failure and is not in the result.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record is not ended by CR LF";
  return records;
}

// Splits at LF; a line end at the close of the text adds no empty entry, so the size is the number
// of printed lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(ShowSoundFile, ChecksEveryLineAndPrintsTheDataColumnsUnderTheirLabels) {
  ScratchDir dir;
  const Output o = show(dir.write("curva.txt", soundFile()), false);
  EXPECT_EQ(o.status, show_status::Sound) << o.err;
  EXPECT_NE(o.err.find("4 lineas correctas (3 de datos, 1 de encabezado)"), std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("error"), std::string::npos) << o.err;

  const auto rows = lines(o.out);
  // An ASSERT, because the code below indexes rows up to 4.
  ASSERT_EQ(rows.size(), 5u);  // headings, rule, three employees: the header line is not data
  const std::string& headings = rows[0];
  for (const char* label : {"Linea", "Secuencia", "Apellidos y Nombre", "Salario Mes", "Escala",
                            "Pct.Escala", "Min.Escala", "Max.Escala", "Pep"}) {
    EXPECT_NE(headings.find(label), std::string::npos) << label;
  }
  // Aligned: each value starts in the character column of its heading.
  const std::size_t nameColumn = text::length(headings.substr(0, headings.find("Apellidos")));
  const std::size_t levelColumn = text::length(headings.substr(0, headings.find("Escala ")));
  const char* names[] = {"N\u00fa\u00f1ez Mar\u00eda", "Perez Juan", "Gomez Ana"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& row = rows[2 + i];
    ASSERT_NE(row.find(names[i]), std::string::npos) << row;
    EXPECT_EQ(text::length(row.substr(0, row.find(names[i]))), nameColumn) << row;
    // The search includes the blanks around the 7 so that it cannot match a digit inside another
    // number such as 750; the + 1 steps over the leading blank to the digit itself.
    EXPECT_EQ(text::length(row.substr(0, row.find(" 7 ") + 1)), levelColumn) << row;
    EXPECT_EQ(row.substr(0, row.find(' ', row.find_first_not_of(' '))),
              std::string(4, ' ') + std::to_string(i + 2))
        << "the line number in the file comes first";
  }
}

TEST(ShowSoundFile, ReadsHeaderLinesWhereverAnAppendingRunWroteThem) {
  ScratchDir dir;
  // A header in the third line must be recognized by its content, not by its place at the top, and
  // must not count as data: four lines, two of them data.
  const std::string bytes = headerLine() + fileLine(employeeRecord(1, "Perez Juan", kScale)) +
                            headerLine() + fileLine(employeeRecord(2, "Gomez Ana", kScale));
  std::string error;
  const auto file = readSalaryFile(dir.write("curva.txt", bytes), error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->lines.size(), 4u);
  EXPECT_TRUE(file->lines[0].header);
  EXPECT_FALSE(file->lines[1].header);
  EXPECT_TRUE(file->lines[2].header);
  EXPECT_EQ(file->dataLines(), 2u);
  EXPECT_TRUE(file->sound());
}

TEST(ShowSoundFile, ReadsAnOlderFileWhoseLinesEndEarlyAsBlankPaddedWithAWarning) {
  ScratchDir dir;
  std::string line = fileLine(employeeRecord(1, "Perez Juan", kScale));
  const std::size_t pep = offsetOf(&Txn::PEP);
  // The offset is 0-based and the reported position 1-based: PEP starts at offset 499, so 499
  // characters remain and the warning names position 500.
  line = line.substr(0, pep) + "\r\n";  // no project element, trailing blanks not written
  const std::string path = dir.write("antiguo.txt", line);

  const Output o = show(path, false);
  EXPECT_EQ(o.status, show_status::Sound);
  EXPECT_NE(o.err.find("aviso: " + path +
                       ": linea 1, columna PEP (posicion 500): la linea "
                       "termina tras 499 caracteres"),
            std::string::npos)
      << o.err;

  std::string error;
  const auto file = readSalaryFile(path, error);
  ASSERT_TRUE(file);
  // The short line is handed on at the full record length: the 20 characters of PEP, 499 to 518,
  // come back as blanks, so columns can be taken from it as from any other line.
  const LineText& record = file->lines[0].record;
  EXPECT_EQ(record.column(txnColumn(&Txn::SRVEMP)), "1309      ");
  EXPECT_EQ(record.column(txnColumn(&Txn::PEP)), std::string(20, ' '));
  EXPECT_EQ(record.text().size(), kTxnLength);
}

// One way to spoil the sound file, with the single fault the reader must report for it.
struct Damage {
  const char* what;
  // Changes the bytes of the sound file.
  void (*apply)(std::string& bytes);
  std::size_t line;
  const char* column;  // "" past the record
  // 1-based within the line. A bad value is reported at the start of its column, a bad byte at its
  // own place: SLRMESACT starts at 332, so "abc" there gives 332, while a control byte in its
  // second character gives 333.
  std::size_t position;
  // Only a part of the fault's text, found by search, so an entry may stop before the end of the
  // message.
  const char* text;
};

// Each entry edits a fresh copy of soundFile, so offsets from at are exact for all of them. An
// entry must cause exactly one fault: for a cut line, the columns lost are named together in one
// message. The cut after 100 characters erases 519 - 100 = 419 bytes and leaves the CR LF, so the
// fault is at position 101.
const Damage kDamages[] = {
    {"a line one character too long", [](std::string& b) { b.insert(at(2, kTxnLength), "X"); }, 2,
     "", 520, "la linea tiene 520 caracteres; un registro tiene 519"},
    {"a line cut inside a column, then CR LF",
     [](std::string& b) { b.erase(at(3, 100), kTxnLength - 100); }, 3, "X05", 101,
     "la linea termina tras 100 caracteres; le faltan columnas que la corrida siempre escribe: "
     "CDLEMP, SLRMESACT, VLRASCLEA, VLRSLRTTL, VLRASCCMP, VLRASCVEH, PRCESCNIV, VLRMINESC, "
     "VLRMAXESC, EDAEMP, SRVEMP"},
    {"a line of six letters", [](std::string& b) { b.replace(at(2, 0), kTxnLength, "basura"); }, 2,
     "NROCNS", 7, "la linea termina tras 6 caracteres; le faltan columnas que la corrida"},
    {"a line cut inside the service, the last column that is never blank",
     [](std::string& b) {
       // Keeps two characters of the service: SRVEMP starts at offset 489, so 28 bytes go, 491
       // stay and the fault is at position 492. PEP is lost too but may be blank, so only SRVEMP
       // is named as missing.
       b.erase(at(4, offsetOf(&Txn::SRVEMP) + 2), kTxnLength - offsetOf(&Txn::SRVEMP) - 2);
     },
     4, "SRVEMP", 492, "le faltan columnas que la corrida siempre escribe: SRVEMP"},
    {"a salary that is not a number",
     [](std::string& b) { b.replace(at(2, offsetOf(&Txn::SLRMESACT)), 3, "abc"); }, 2, "SLRMESACT",
     332, "\"abc\" no es un numero entero de miles"},
    {"a salary with a letter of Windows-1252",
     [](std::string& b) { b[at(3, offsetOf(&Txn::SLRMESACT) + 1)] = '\xE9'; }, 3, "SLRMESACT", 332,
     "\"7\u00e90\" no es un numero entero de miles"},
    {"a control byte in a salary, named once",
     [](std::string& b) { b[at(3, offsetOf(&Txn::SLRMESACT) + 1)] = '\x01'; }, 3, "SLRMESACT", 333,
     "byte de control 0x01"},
    {"a blank band maximum",
     [](std::string& b) { b.replace(at(3, offsetOf(&Txn::VLRMAXESC)), 3, "   "); }, 3, "VLRMAXESC",
     435, "esta en blanco; se espera un numero entero de miles"},
    {"an amount with decimals",
     [](std::string& b) { b.replace(at(3, offsetOf(&Txn::VLRASCLEA)), 3, "0.5"); }, 3, "VLRASCLEA",
     343, "\"0.5\" no es un numero entero de miles"},
    {"a percentage with a letter",
     [](std::string& b) { b.replace(at(4, offsetOf(&Txn::PRCESCNIV)), 6, " 8O.00"); }, 4,
     "PRCESCNIV", 411, "\"8O.00\" no es un porcentaje"},
    {"a birth date of seven digits",
     [](std::string& b) { b.replace(at(2, offsetOf(&Txn::FCHNAC)), 8, "1980011 "); }, 2, "FCHNAC",
     457, "\"1980011\" no es una fecha AAAAMMDD"},
    {"a hire date with a slash",
     [](std::string& b) { b.replace(at(2, offsetOf(&Txn::FCHING)), 8, "2010/03/"); }, 2, "FCHING",
     468, "\"2010/03/\" no es una fecha"},
    {"a raise date with a letter",
     [](std::string& b) { b.replace(at(3, offsetOf(&Txn::FCHULTAUM)), 6, "2023O1"); }, 3,
     "FCHULTAUM", 319, "\"2023O1\" no es un ano y mes AAAAMM"},
    {"an age of three characters",
     [](std::string& b) { b.replace(at(4, offsetOf(&Txn::EDAEMP)), 4, "430 "); }, 4, "EDAEMP", 479,
     "\"430\" no es anos y meses AAMM"},
    {"a service with a sign",
     [](std::string& b) { b.replace(at(2, offsetOf(&Txn::SRVEMP)), 4, "-109"); }, 2, "SRVEMP", 490,
     "\"-109\" no es anos y meses"},
    {"a sequence number with a misplaced comma",
     [](std::string& b) { b.replace(at(3, offsetOf(&Txn::NROCNS)), 6, "  12,3"); }, 3, "NROCNS", 1,
     "\"12,3\" no es un numero de secuencia"},
    {"a separator that is not blank", [](std::string& b) { b[at(2, offsetOf(&Txn::X07))] = 'x'; },
     2, "X07", 173, "el separador X07 contiene \"x\" en lugar de un blanco"},
    {"the separator after the level holds a letter with an accent",
     [](std::string& b) { b[at(4, offsetOf(&Txn::X22))] = '\xE9'; }, 4, "X22", 410,
     "el separador X22 contiene \"\u00e9\""},
    {"a byte with no Windows-1252 character",
     [](std::string& b) { b[at(3, offsetOf(&Txn::NMBEMP) + 3)] = '\x81'; }, 3, "NMBEMP", 136,
     "el byte 0x81 no es un caracter de Windows-1252"},
    {"a control byte", [](std::string& b) { b[at(2, offsetOf(&Txn::DSCARE))] = '\t'; }, 2, "DSCARE",
     14, "byte de control 0x09"},
    {"a CR inside the line", [](std::string& b) { b[at(4, offsetOf(&Txn::PEP) + 2)] = '\r'; }, 4,
     "PEP", 502, "byte de control 0x0D"},
    {"a line ended by LF alone", [](std::string& b) { b.erase(at(2, kTxnLength), 1); }, 2, "", 520,
     "la linea termina con LF sin CR"},
    {"a last line without its line end", [](std::string& b) { b.resize(b.size() - 2); }, 4, "", 520,
     "la ultima linea no termina con CR LF"},
    {"an empty line", [](std::string& b) { b.insert(at(3, 0), "\r\n"); }, 3, "NROCNS", 1,
     "linea vacia"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Damage.
// A failing case is then printed by its description instead of the bytes of the struct.
void PrintTo(const Damage& value, std::ostream* os) {
  *os << value.what;
}

class ShowDamagedFile : public testing::TestWithParam<Damage> {};

// Checks each damage twice: first the fault as readSalaryFile returns it, then the same fault in
// the messages and status of the command.
TEST_P(ShowDamagedFile, NamesTheLineAndColumnOfTheFaultAndExitsWithOne) {
  const Damage& damage = GetParam();
  std::string bytes = soundFile();
  damage.apply(bytes);
  ScratchDir dir;
  const std::string path = dir.write("danado.txt", bytes);

  std::string error;
  const auto file = readSalaryFile(path, error);
  ASSERT_TRUE(file) << error;
  const bool isWarning =
      std::string_view(damage.text).find("se lee como si siguiera") != std::string_view::npos;
  const auto& found = isWarning ? file->warnings : file->faults;
  // Exactly one: a second message for the same damage fails the test as much as none, and found[0]
  // is read below.
  ASSERT_EQ(found.size(), 1u) << damage.what;
  EXPECT_EQ(found[0].line, damage.line);
  EXPECT_EQ(found[0].column, damage.column);
  EXPECT_EQ(found[0].position, damage.position);
  EXPECT_NE(found[0].text.find(damage.text), std::string::npos) << found[0].text;
  for (const SalaryLine& line : file->lines) {
    // Damage must stay confined to its line: the lines before and after it are still read as
    // sound, even when the damage changes the length of the file.
    EXPECT_EQ(line.sound, isWarning || line.number != damage.line) << "line " << line.number;
  }

  const Output o = show(path, false);
  EXPECT_EQ(o.status, isWarning ? show_status::Sound : show_status::Faults);
  EXPECT_NE(o.err.find(describe(*file, found[0])), std::string::npos) << o.err;
  if (!isWarning) {
    // A fault past the end of the record belongs to no column, so its message gives the position
    // alone.
    const std::string where =
        *damage.column == '\0' ? fmt::format("linea {}, posicion {}", damage.line, damage.position)
                               : fmt::format("linea {}, columna {} (posicion {})", damage.line,
                                             damage.column, damage.position);
    EXPECT_NE(o.err.find("error: " + path + ": " + where), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1 de "), std::string::npos) << o.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ShowDamagedFile, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and requires them to be unique, so the description goes through
                           // caseName and no two entries may share one.
                           return test::caseName(info.param.what);
                         });

// Every form the run itself writes in a numeric column is sound: the check follows the run.
TEST(ShowSoundFile, AcceptsEveryFormTheRunWritesInTheNumericColumns) {
  // The check is on form, not on meaning: 20230230 is accepted although February has no 30th day,
  // and so are fields filled with #. Blank dates are sound here, while a blank band maximum is a
  // fault in the table above.
  struct Form {
    FixedText Txn::*column;
    const char* value;
  } forms[] = {
      {&Txn::NROCNS, "65,535"},
      {&Txn::NROCNS, "     0"},
      {&Txn::SLRMESACT, "-12"},
      {&Txn::VLRASCVEH, "0"},
      {&Txn::VLRMINESC, "1000000000"},
      {&Txn::PRCESCNIV, "0"},
      {&Txn::PRCESCNIV, "######"},
      {&Txn::PRCESCNIV, "  0.50"},
      {&Txn::PRCESCNIV, "123.45"},
      {&Txn::FCHULTAUM, ""},
      {&Txn::FCHULTAUM, "202312"},
      {&Txn::FCHULTAUM, "1000001"},
      {&Txn::FCHNAC, ""},
      {&Txn::FCHNAC, "########"},
      {&Txn::FCHING, "20230230"},
      {&Txn::EDAEMP, "####"},
      {&Txn::SRVEMP, "##11"},
      {&Txn::CDLEMP, ""},
      {&Txn::CDGESCNIV, "A"},
      {&Txn::GAI, "x"},
  };
  ScratchDir dir;
  for (const Form& form : forms) {
    // A fresh record for each form, so only one column differs from a sound record and a failure
    // points to it.
    Txn record = employeeRecord(1, "Perez Juan", kScale);
    (record.*form.column).store(form.value);
    std::string error;
    const auto file = readSalaryFile(dir.write("curva.txt", fileLine(record)), error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->sound()) << txnColumn(form.column).name << " \"" << form.value
                               << "\": " << (file->faults.empty() ? "" : file->faults[0].text);
  }
}

TEST(ShowDamagedFile, ADamagedLineIsStillShownWithoutItsBadBytes) {
  std::string bytes = soundFile();
  bytes[at(3, offsetOf(&Txn::NMBEMP))] = '\x1B';  // ESC would reach the terminal
  ScratchDir dir;
  const Output o = show(dir.write("danado.txt", bytes), false);
  EXPECT_EQ(o.status, show_status::Faults);
  EXPECT_EQ(o.out.find('\x1B'), std::string::npos);
  EXPECT_NE(o.out.find("\uFFFDerez Juan"), std::string::npos) << o.out;
}

TEST(ShowCsv, ParsesBackToTheColumnNamesAndTheTrimmedColumnTexts) {
  // The first name holds both a quote and a comma, the characters that force a CSV field to be
  // quoted.
  const char* names[] = {"O\"Brien, Ana", "N\u00fa\u00f1ez Mar\u00eda", "Perez Juan"};
  std::string bytes = headerLine();
  std::vector<Txn> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(employeeRecord(i + 1, names[i], kScale));
    bytes += fileLine(records.back());
  }
  ScratchDir dir;
  const Output o = show(dir.write("curva.txt", bytes), true);
  ASSERT_EQ(o.status, show_status::Sound) << o.err;

  const auto csv = parseCsv(o.out);
  ASSERT_EQ(csv.size(), 4u);  // the column names, then one record per employee
  std::vector<std::string> expectedNames;
  // The expected names come from the record layout in its own order, so a column that is renamed
  // or moved there is followed here; separators are not part of the CSV.
  for (const TxnColumn& column : txnLayout()) {
    if (!column.separator) expectedNames.emplace_back(column.name);
  }
  EXPECT_EQ(csv[0], expectedNames);
  // The count is fixed separately from the layout, here and for each record below, so adding or
  // removing a data column means changing both.
  ASSERT_EQ(expectedNames.size(), 31u);
  for (std::size_t r = 0; r < records.size(); ++r) {
    ASSERT_EQ(csv[r + 1].size(), 31u);
    std::size_t field = 0;
    for (const TxnColumn& column : txnLayout()) {
      // Skipped without advancing `field`, which counts only the data columns and so stays in step
      // with the CSV record.
      if (column.separator) continue;
      const std::string& stored = (records[r].*column.member).text();
      // A blank column has no such character; it is handled apart because substr throws when it
      // starts at npos. For "  12,3" the first is 2 and the last 5, which gives a length of 4.
      const std::size_t first = stored.find_first_not_of(' ');
      const std::string trimmed =
          first == std::string::npos
              ? ""
              : stored.substr(first, stored.find_last_not_of(' ') - first + 1);
      EXPECT_EQ(csv[r + 1][field++], trimmed) << column.name << " of record " << r;
    }
  }
  // Looks at the raw output as well, since the parsed fields alone do not show how the quote was
  // written.
  EXPECT_NE(o.out.find("\"O\"\"Brien, Ana\""), std::string::npos) << "quoted, quote doubled";
  EXPECT_NE(o.out.find("N\u00fa\u00f1ez Mar\u00eda"), std::string::npos) << "UTF-8";
}

TEST(ShowUnreadable, AFileThatCannotBeReadExitsWithTwoAndIsNamed) {
  ScratchDir dir;
  for (const std::string& path : {dir.file("falta.txt"), dir.file("")}) {
    const Output o = show(path, false);
    EXPECT_EQ(o.status, show_status::Unreadable);
    EXPECT_NE(o.err.find("no se puede leer " + path + ": "), std::string::npos) << o.err;
    // Nothing on standard output, not even headings, so a caller that redirects it gets no
    // half-made table.
    EXPECT_TRUE(o.out.empty());
  }
}

TEST(ShowUnreadable, AnEmptyFileIsOneSentenceAndStatusOne) {
  ScratchDir dir;
  const std::string path = dir.write("vacio.txt", "");
  for (const bool csv : {true, false}) {
    const Output o = show(path, csv);
    EXPECT_EQ(o.status, show_status::Faults);
    // Compared whole, not searched: the sentence must be the only message, with no count of lines
    // after it. An empty file can be read, so its status is Faults and not Unreadable.
    EXPECT_EQ(o.err, path + ": el archivo esta vacio; no tiene ninguna linea que mostrar\n");
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

// The command line wires the file and --csv to the reader and returns its status.
TEST(ShowCommandLine, RunsTheSubcommandWithItsOptions) {
  ScratchDir dir;
  std::string damaged = soundFile();
  damaged[at(2, offsetOf(&Txn::X01))] = '#';
  const std::string soundPath = dir.write("bien.txt", soundFile());
  const std::string damagedPath = dir.write("mal.txt", damaged);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* inOutput;
  } cases[] = {
      {{"show", soundPath, "--csv"}, show_status::Sound, "NROCNS,DSCARE,"},
      {{"show", soundPath}, show_status::Sound, "Apellidos y Nombre"},
      {{"show", damagedPath}, show_status::Faults, "Apellidos y Nombre"},
      {{"show", dir.file("falta.txt")}, show_status::Unreadable, ""},
  };
  for (const Case& c : cases) {
    CLI::App app;
    // A value that none of the cases expects, so a subcommand that does not run or does not set
    // its status fails the check.
    int status = -1;
    addShowCommand(app, status);
    // CLI11 takes the arguments of a vector from its end, so they are passed last first.
    std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
    std::ostringstream out, err;
    // The command writes to the global streams, so their buffers are swapped for local ones during
    // the parse. They must be put back before `out` and `err` go out of scope, or cout and cerr
    // would keep pointers to destroyed buffers.
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    app.parse(reversed);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    EXPECT_EQ(status, c.status) << c.args[1] << "\n" << err.str();
    EXPECT_NE(out.str().find(c.inOutput), std::string::npos) << c.args[1];
  }
}

}  // namespace
}  // namespace dorka::app
