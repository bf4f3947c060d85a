#pragma once
// Reading a salary-curve file back: its lines, each checked (length, line end, blank
// separators, Windows-1252 bytes) and decoded to UTF-8, every column reached by its name. A fault
// names the line and the column where it stands.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/txn.h"

namespace dorka {

// Something wrong in one line. A fault makes the line unsound: a byte or a separator out of
// place, a wrong length (a line may end early only where every column it lacks may be blank:
// record_format.h), a numeric column that holds no number in the run's form. A warning (a line
// that ends early, read as if blanks followed) does not.
struct LineFault {
  std::size_t line = 0;      // 1 = the file's first line
  std::size_t position = 0;  // character position in the line, 1 = its first character
  std::string column;        // the column's name ("X07", "NMBEMP"); empty past the record
  std::string text;          // what is wrong, in the program's words
};

// A line's first 519 characters in UTF-8, blank-padded when it ends early: one string, each
// column found by its character offset. A TXN record of the line would take several times the
// line's size, and a file's lines are held by the commands that need all of them.
class LineText {
 public:
  void assign(std::string utf8);
  // A line's bytes in Windows-1252, at most a record's: decoded as readSalaryLines() decodes
  // them, blank-padded to a record, in the buffer the text already has.
  void decode(std::string_view windows1252);
  // The column's characters.
  std::string_view column(const TxnColumn& column) const {
    if (wide_ == 0)
      return std::string_view(text_).substr(std::min(column.offset, text_.size()), column.width);
    return wideColumn(column);
  }
  const std::string& text() const { return text_; }

 private:
  // The byte where the character at `index` starts.
  std::size_t byteOf(std::size_t index) const;
  std::string_view wideColumn(const TxnColumn& column) const;
  void noteWide(std::size_t index, std::size_t extraBytes);

  std::string text_;
  // The characters of more than one byte, by character index, with their extra bytes: a name
  // holds a few, so a column is found without walking the line. Past kWideKept the line is
  // walked.
  static constexpr std::size_t kWideKept = 8;
  std::array<std::uint16_t, kWideKept> wideAt_{};
  std::array<std::uint8_t, kWideKept> wideExtra_{};
  std::uint8_t wide_ = 0;  // how many, kWideKept + 1 for more
};

struct SalaryLine {
  std::size_t number = 0;  // 1 = the file's first line
  bool header = false;     // a header line ("Secuencia" in TXN:NROCNS)
  bool sound = true;
  LineText record;

  // A sound data line: what every figure (summary, chart, workbook, comparison) is made of.
  bool inFigures() const { return sound && !header; }
};

struct SalaryFile {
  std::string path;
  std::vector<SalaryLine> lines;
  std::vector<LineFault> faults;
  std::vector<LineFault> warnings;

  bool sound() const { return faults.empty(); }
  std::size_t dataLines() const;      // the lines that are not header lines
  std::size_t employeeLines() const;  // the lines in the figures (SalaryLine::inFigures)
};

// One line as it is read, with what is wrong in it.
struct CheckedLine {
  SalaryLine line;
  std::vector<LineFault> faults;
  std::vector<LineFault> warnings;
};
using LineHandler = std::function<void(CheckedLine&)>;

// Reads the file at `path` line by line, giving each line to `each` as soon as it is checked:
// memory stays the same whatever the file's size. False, with `error` set to the reason, when
// it cannot be read or is no salary-curve file at all (told before any line is given).
bool readSalaryLines(const std::string& path, std::string& error, const LineHandler& each);

// Checks and decodes the bytes of a file; `path` only names it in messages.
SalaryFile parseSalaryFile(std::string_view bytes, std::string path);

// Reads the file at `path`; empty, with `error` set to the reason, when it cannot be read or is
// no salary-curve file at all (binary, or none of its first lines shaped like a record).
std::optional<SalaryFile> readSalaryFile(const std::string& path, std::string& error);

// The layout entry of a column.
const TxnColumn& txnColumn(FixedText Txn::*member);

// A column's text without the blanks around it.
std::string_view trimmedColumn(const LineText& record, FixedText Txn::*member);
std::string_view trimmedColumn(const LineText& record, const TxnColumn& column);

// TXN:CDLEMP without the blanks around it; empty when it names nobody: blank, all zeros (the
// run writes a blank identity number as 0) or all '#' (a number the picture cannot show).
std::string_view identityNumber(const LineText& record);
// The same of the column's text without the blanks around it.
std::string_view identityNumber(std::string_view identity);

// A column of a line's bytes (its line end taken off) decoded as the reader decodes the line,
// without the blanks a line that ends early lacks: for a column read again from a file whose
// lines were already checked.
std::string decodedColumn(std::string_view line, const TxnColumn& column);

// "FILE: linea 3, columna X07 (posicion 173): ..." for messages.
std::string describe(std::string_view path, const LineFault& fault);
std::string describe(const SalaryFile& file, const LineFault& fault);

// Writes the file's faults and then its warnings, at most `limit` of each, with a count of
// those left out.
void reportFaults(const SalaryFile& file, std::ostream& err,
                  std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace dorka
