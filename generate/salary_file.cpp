#include "generate/salary_file.h"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "generate/text.h"
#include "generate/windows1252.h"
#include "suite/reasons.h"

namespace dorka {

namespace {

constexpr char kBlank = ' ';
// Stands for a byte that has no character, or a control byte, so a damaged line can still be
// shown without reaching the terminal as it stands.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class LineEnd { CrLf, LfOnly, None };

// The column that holds each character position of the record.
const TxnColumn* columnAt(std::size_t offset) {
  for (const TxnColumn& column : txnLayout()) {
    if (offset >= column.offset && offset < column.offset + column.width) return &column;
  }
  return nullptr;
}

std::string columnNameAt(std::size_t offset) {
  const TxnColumn* column = columnAt(offset);
  return column != nullptr ? column->name : std::string{};
}

class LineChecker {
 public:
  LineChecker(SalaryFile& file, SalaryLine& line) : file_(file), line_(line) {}

  void fault(std::size_t offset, std::string text) {
    line_.sound = false;
    file_.faults.push_back({line_.number, offset + 1, columnNameAt(offset), std::move(text)});
  }
  void warning(std::size_t offset, std::string text) {
    file_.warnings.push_back({line_.number, offset + 1, columnNameAt(offset), std::move(text)});
  }

  // `bytes` holds at least the line's first kKeptBytes bytes; `length` is the whole line's.
  void check(std::string_view bytes, std::size_t length, LineEnd end) {
    checkLength(length);
    checkEnd(length, end);
    const std::size_t inRecord = std::min(bytes.size(), kTxnLength);
    for (std::size_t offset = 0; offset < inRecord; ++offset) {
      checkByte(offset, static_cast<unsigned char>(bytes[offset]));
    }
    for (const TxnColumn& column : txnLayout()) {
      if (!column.separator || column.offset >= inRecord) continue;
      const auto byte = static_cast<unsigned char>(bytes[column.offset]);
      if (byte == kBlank || !printable(byte)) continue;  // a bad byte is reported once
      fault(column.offset, fmt::format("el separador {} contiene \"{}\" en lugar de un blanco",
                                       column.name, windows1252::character(byte)));
    }
  }

 private:
  static bool printable(unsigned char byte) {
    return !windows1252::isControl(byte) && !windows1252::character(byte).empty();
  }

  void checkLength(std::size_t length) {
    if (length == 0) {
      fault(0, fmt::format("linea vacia; un registro tiene {} caracteres", kTxnLength));
    } else if (length > kTxnLength) {
      fault(kTxnLength,
            fmt::format("la linea tiene {} caracteres; un registro tiene {}", length, kTxnLength));
    } else if (length < kTxnLength) {
      warning(length, fmt::format("la linea termina tras {} caracteres; se lee como si siguiera "
                                  "con blancos hasta el caracter {}",
                                  length, kTxnLength));
    }
  }

  void checkEnd(std::size_t length, LineEnd end) {
    if (end == LineEnd::LfOnly) {
      fault(length, "la linea termina con LF sin CR; se espera CR LF");
    } else if (end == LineEnd::None) {
      fault(length, "la ultima linea no termina con CR LF (archivo incompleto)");
    }
  }

  void checkByte(std::size_t offset, unsigned char byte) {
    if (windows1252::isControl(byte)) {
      fault(offset, fmt::format("byte de control 0x{:02X}", byte));
    } else if (windows1252::character(byte).empty()) {
      fault(offset, fmt::format("el byte 0x{:02X} no es un caracter de Windows-1252", byte));
    }
  }

  SalaryFile& file_;
  SalaryLine& line_;
};

void decodeInto(std::string_view bytes, Txn& record) {
  for (const TxnColumn& column : txnLayout()) {
    std::string text;
    for (std::size_t offset = column.offset; offset < column.offset + column.width; ++offset) {
      if (offset >= bytes.size()) {
        text += kBlank;
        continue;
      }
      const auto byte = static_cast<unsigned char>(bytes[offset]);
      const std::string& character = windows1252::character(byte);
      if (windows1252::isControl(byte) || character.empty()) {
        text += kReplacement;
      } else {
        text += character;
      }
    }
    (record.*column.member).store(text);
  }
}

bool isHeaderLine(const Txn& record) {
  const TxnColumn& sequence = txnColumn(&Txn::NROCNS);
  return trimmedColumn(record, &Txn::NROCNS) == text::trimRight(sequence.label);
}

std::string_view trimBlanks(std::string_view value) {
  const std::size_t first = value.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(kBlank) - first + 1);
}

// How far into a file its shape is looked for.
constexpr std::size_t kShapeLines = 20;
constexpr std::size_t kShapeBytes = kShapeLines * (kTxnLength + 2);

// A line shaped like a record, damaged or not: it reaches the last separator, and every
// separator in it is a blank. Older files end their lines early, after the last separator.
bool hasRecordShape(std::string_view line) {
  std::size_t lastSeparator = 0;
  for (const TxnColumn& column : txnLayout()) {
    if (!column.separator) continue;
    lastSeparator = std::max(lastSeparator, column.offset);
    if (column.offset < line.size() && line[column.offset] != kBlank) return false;
  }
  return line.size() > lastSeparator;
}

// Why the bytes are no salary-curve file at all (none of the first lines shaped like a record),
// so one sentence says so instead of a fault per line; empty when they may be one.
std::string notSalaryFile(std::string_view bytes) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < bytes.size() && lines < kShapeLines; ++lines) {
    const std::size_t newline = bytes.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (hasRecordShape(line)) return {};
    at = end + 1;
  }
  if (lines == 0) return {};  // an empty file is told as such
  // A damaged record may hold a NUL; a file with no record in its first lines and NULs in them
  // is a program, a picture, a workbook...
  if (bytes.substr(0, kShapeBytes).find('\0') != std::string_view::npos) {
    return "no es un archivo de curva salarial: es un archivo binario";
  }
  return fmt::format(
      "no es un archivo de curva salarial: ninguna de sus primeras {} lineas tiene la forma de un "
      "registro ({} caracteres con separadores en blanco)",
      lines, kTxnLength);
}

}  // namespace

std::size_t SalaryFile::dataLines() const {
  std::size_t count = 0;
  for (const SalaryLine& line : lines) count += line.header ? 0 : 1;
  return count;
}

const TxnColumn& txnColumn(FixedText Txn::*member) {
  for (const TxnColumn& column : txnLayout()) {
    if (column.member == member) return column;
  }
  throw std::logic_error("columna fuera del registro TXN");
}

std::string_view trimmedColumn(const Txn& record, FixedText Txn::*member) {
  return trimBlanks((record.*member).text());
}

namespace {

// Of a line longer than a record, only the bytes a check or the decoding looks at are kept:
// a damaged file is never held whole in one line.
constexpr std::size_t kKeptBytes = kTxnLength + 1;
// A line that has not ended after this many bytes is not a salary-curve line in any sense
// (a device such as /dev/zero never ends one): the file is read no further.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// Splits the bytes given to it, block after block, into lines for the file.
class LineSplitter {
 public:
  explicit LineSplitter(SalaryFile& file) : file_(file) {}

  // False once the file is to be read no further.
  bool add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      const std::string_view part = bytes.substr(0, newline);
      keep(part);
      if (newline == std::string_view::npos) {
        if (length_ > kLongestLine) {
          LineChecker(file_, newLine())
              .fault(kTxnLength,
                     fmt::format("la linea pasa de {} caracteres sin terminar; el resto del "
                                 "archivo no se lee",
                                 kLongestLine));
          stopped_ = true;
          return false;
        }
        return true;
      }
      endLine(true);
      bytes.remove_prefix(newline + 1);
    }
    return true;
  }

  void finish() {
    if (!stopped_ && length_ > 0) endLine(false);
  }

 private:
  void keep(std::string_view part) {
    if (current_.size() < kKeptBytes + 1) {
      current_.append(part.substr(0, kKeptBytes + 1 - current_.size()));
    }
    if (!part.empty()) last_ = part.back();
    length_ += part.size();
  }

  SalaryLine& newLine() {
    SalaryLine& line = file_.lines.emplace_back();
    line.number = file_.lines.size();
    return line;
  }

  void endLine(bool newline) {
    LineEnd end = newline ? LineEnd::LfOnly : LineEnd::None;
    std::size_t length = length_;
    if (newline && length > 0 && last_ == '\r') {
      --length;
      end = LineEnd::CrLf;
    }
    const std::string_view content =
        std::string_view(current_).substr(0, std::min(current_.size(), length));
    SalaryLine& line = newLine();
    LineChecker(file_, line).check(content, length, end);
    decodeInto(content, line.record);
    line.header = isHeaderLine(line.record);
    current_.clear();
    length_ = 0;
    last_ = 0;
  }

  SalaryFile& file_;
  std::string current_;
  std::size_t length_ = 0;
  char last_ = 0;  // the current line's last byte so far
  bool stopped_ = false;
};

}  // namespace

SalaryFile parseSalaryFile(std::string_view bytes, std::string path) {
  SalaryFile file;
  file.path = std::move(path);
  LineSplitter lines(file);
  lines.add(bytes);
  lines.finish();
  return file;
}

std::optional<SalaryFile> readSalaryFile(const std::string& path, std::string& error) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    error = suite::systemReason(EISDIR);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = suite::systemReason(errno);
    return std::nullopt;
  }
  SalaryFile file;
  file.path = path;
  LineSplitter lines(file);
  // The file's start tells whether it is a salary-curve file at all; a bounded part of it is
  // kept for that, never the whole file.
  std::string start;
  std::vector<char> block(1 << 16);
  bool whole = true;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const std::string_view bytes(block.data(), got);
    if (start.size() < kLongestLine) start.append(bytes.substr(0, kLongestLine - start.size()));
    if (!lines.add(bytes)) {
      whole = false;
      break;
    }
  }
  if (in.bad()) {
    error = suite::systemReason(errno);
    return std::nullopt;
  }
  if (std::string why = notSalaryFile(start); !why.empty()) {
    error = std::move(why);
    return std::nullopt;
  }
  if (!whole) return file;
  lines.finish();
  return file;
}

std::string describe(const SalaryFile& file, const LineFault& fault) {
  if (fault.column.empty()) {
    return fmt::format("{}: linea {}, posicion {}: {}", file.path, fault.line, fault.position,
                       fault.text);
  }
  return fmt::format("{}: linea {}, columna {} (posicion {}): {}", file.path, fault.line,
                     fault.column, fault.position, fault.text);
}

void reportFaults(const SalaryFile& file, std::ostream& err, std::size_t limit) {
  auto report = [&](const std::vector<LineFault>& list, std::string_view kind) {
    for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
      err << kind << describe(file, list[i]) << "\n";
    }
    if (list.size() > limit) {
      err << kind << file.path << ": " << list.size() - limit << " mas sin mostrar (" << list.size()
          << " en total)\n";
    }
  };
  report(file.faults, "error: ");
  report(file.warnings, "aviso: ");
}

}  // namespace dorka
