#include "generate/salary_file.h"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "generate/record_format.h"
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

std::string_view trimBlanks(std::string_view value) {
  const std::size_t first = value.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(kBlank) - first + 1);
}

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
  explicit LineChecker(CheckedLine& line) : line_(line) {}

  void fault(std::size_t offset, std::string text) {
    line_.line.sound = false;
    line_.faults.push_back({line_.line.number, offset + 1, columnNameAt(offset), std::move(text)});
  }
  void warning(std::size_t offset, std::string text) {
    line_.warnings.push_back(
        {line_.line.number, offset + 1, columnNameAt(offset), std::move(text)});
  }

  // `bytes` holds at least the line's first kKeptBytes bytes; `length` is the whole line's;
  // `record` is the line decoded, blank-padded to the record's length.
  void check(std::string_view bytes, std::size_t length, LineEnd end, const LineText& record,
             bool header) {
    checkLength(bytes, length, header);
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
    if (!header) checkNumbers(bytes, std::min(length, kTxnLength), record);
  }

 private:
  static bool printable(unsigned char byte) {
    return !windows1252::isControl(byte) && !windows1252::character(byte).empty();
  }

  // A line may end early only where every column it lacks is one the run may leave blank; a
  // column the line holds in part lacks only blanks when what it holds is in its form.
  void checkLength(std::string_view bytes, std::size_t length, bool header) {
    if (length == 0) {
      fault(0, fmt::format("linea vacia; un registro tiene {} caracteres", kTxnLength));
      return;
    }
    if (length > kTxnLength) {
      fault(kTxnLength,
            fmt::format("la linea tiene {} caracteres; un registro tiene {}", length, kTxnLength));
      return;
    }
    if (length == kTxnLength) return;
    std::vector<std::string_view> lacking;
    for (const TxnColumn& column : txnLayout()) {
      if (header || column.offset + column.width <= length || mayBeBlank(column)) continue;
      if (column.offset < length &&
          inRunForm(columnFormat(column), trimBlanks(bytes.substr(column.offset)))) {
        continue;
      }
      lacking.emplace_back(column.name);
    }
    if (lacking.empty()) {
      warning(length, fmt::format("la linea termina tras {} caracteres; se lee como si siguiera "
                                  "con blancos hasta el caracter {}",
                                  length, kTxnLength));
    } else {
      fault(length, fmt::format("la linea termina tras {} caracteres; le faltan columnas que la "
                                "corrida siempre escribe: {}",
                                length, fmt::join(lacking, ", ")));
    }
  }

  // Each numeric column the line holds whole: a number in the form the run writes it. The
  // bytes are looked at (one a character; what the run writes there is ASCII), the decoded text
  // only to name a fault. A column with a bad byte is already named for it.
  void checkNumbers(std::string_view bytes, std::size_t length, const LineText& record) {
    for (const TxnColumn* column : numericColumns()) {
      if (column->offset + column->width > length) continue;
      const ColumnFormat format = columnFormat(*column);
      const std::string_view raw = trimBlanks(bytes.substr(column->offset, column->width));
      if (inRunForm(format, raw)) continue;
      if (std::any_of(raw.begin(), raw.end(),
                      [](char c) { return !printable(static_cast<unsigned char>(c)); })) {
        continue;
      }
      fault(column->offset, formatFault(format, trimBlanks(record.column(*column))));
    }
  }

  static const std::vector<const TxnColumn*>& numericColumns() {
    static const std::vector<const TxnColumn*> columns = [] {
      std::vector<const TxnColumn*> numeric;
      for (const TxnColumn& column : txnLayout()) {
        if (columnFormat(column) != ColumnFormat::Text) numeric.push_back(&column);
      }
      return numeric;
    }();
    return columns;
  }

  void checkEnd(std::size_t length, LineEnd end) {
    if (end == LineEnd::LfOnly) {
      fault(length, "la linea termina con LF sin CR; se espera CR LF");
    } else if (end == LineEnd::None) {
      fault(length, "la ultima linea no termina con CR LF (archivo incompleto)");
    }
  }

  void checkByte(std::size_t offset, unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F) return;  // printable ASCII
    if (windows1252::isControl(byte)) {
      fault(offset, fmt::format("byte de control 0x{:02X}", byte));
    } else if (windows1252::character(byte).empty()) {
      fault(offset, fmt::format("el byte 0x{:02X} no es un caracter de Windows-1252", byte));
    }
  }

  CheckedLine& line_;
};

// Appends the bytes decoded; `wide(index, extraBytes)` hears of each byte that takes more than
// one byte in UTF-8 (all but printable ASCII).
template <class Wide>
void appendDecoded(std::string_view bytes, std::string& text, const Wide& wide) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    // Most of a line is printable ASCII, itself: taken in runs.
    std::size_t run = offset;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) >= 0x20 &&
           static_cast<unsigned char>(bytes[run]) < 0x7F) {
      ++run;
    }
    text.append(bytes.substr(offset, run - offset));
    if (run == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[run]);
    const std::string& character = windows1252::character(byte);
    const std::string_view shown =
        windows1252::isControl(byte) || character.empty() ? kReplacement : character;
    text.append(shown);
    if (shown.size() > 1) wide(run, shown.size() - 1);
    offset = run + 1;
  }
}

void decodeInto(std::string_view bytes, LineText& record) {
  record.decode(bytes.substr(0, std::min(bytes.size(), kTxnLength)));
}

bool isHeaderLine(const LineText& record) {
  const TxnColumn& sequence = txnColumn(&Txn::NROCNS);
  return trimmedColumn(record, &Txn::NROCNS) == text::trimRight(sequence.label);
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

std::size_t SalaryFile::employeeLines() const {
  std::size_t count = 0;
  for (const SalaryLine& line : lines) count += line.inFigures() ? 1 : 0;
  return count;
}

const TxnColumn& txnColumn(FixedText Txn::*member) {
  for (const TxnColumn& column : txnLayout()) {
    if (column.member == member) return column;
  }
  throw std::logic_error("columna fuera del registro TXN");
}

void LineText::assign(std::string utf8) {
  text_ = std::move(utf8);
  text_.shrink_to_fit();
  wide_ = 0;
  // Most lines are ASCII throughout.
  if (std::none_of(text_.begin(), text_.end(),
                   [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; })) {
    return;
  }
  std::size_t index = 0;
  for (std::size_t at = 0; at < text_.size(); ++index) {
    const auto lead = static_cast<unsigned char>(text_[at]);
    std::size_t bytes = 1;
    if (lead >= 0x80) {
      while (at + bytes < text_.size() &&
             (static_cast<unsigned char>(text_[at + bytes]) & 0xC0) == 0x80) {
        ++bytes;
      }
      if (wide_ == kWideKept) {
        wide_ = kWideKept + 1;
        break;
      }
      wideAt_[wide_] = static_cast<std::uint16_t>(std::min<std::size_t>(index, 0xFFFF));
      wideExtra_[wide_] = static_cast<std::uint8_t>(bytes - 1);
      ++wide_;
    }
    at += bytes;
  }
}

void LineText::noteWide(std::size_t index, std::size_t extraBytes) {
  if (wide_ > kWideKept) return;
  if (wide_ == kWideKept) {
    wide_ = kWideKept + 1;
    return;
  }
  wideAt_[wide_] = static_cast<std::uint16_t>(std::min<std::size_t>(index, 0xFFFF));
  wideExtra_[wide_] = static_cast<std::uint8_t>(extraBytes);
  ++wide_;
}

void LineText::decode(std::string_view bytes) {
  // Each byte is one character: its index is the character's.
  text_.clear();
  wide_ = 0;
  appendDecoded(bytes, text_,
                [this](std::size_t index, std::size_t extra) { noteWide(index, extra); });
  text_.append(kTxnLength - std::min(bytes.size(), kTxnLength), kBlank);
}

std::size_t LineText::byteOf(std::size_t index) const {
  if (wide_ <= kWideKept) {
    std::size_t at = index;
    for (std::size_t k = 0; k < wide_ && wideAt_[k] < index; ++k) at += wideExtra_[k];
    return std::min(at, text_.size());
  }
  // Every byte but 10xxxxxx starts a character.
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text_.size(); ++at) {
    if ((static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) continue;
    if (seen++ == index) break;
  }
  return at;
}

std::string_view LineText::wideColumn(const TxnColumn& column) const {
  const std::size_t start = byteOf(column.offset);
  const std::size_t end = byteOf(column.offset + column.width);
  return std::string_view(text_).substr(start, end - start);
}

std::string_view trimmedColumn(const LineText& record, FixedText Txn::*member) {
  return trimBlanks(record.column(txnColumn(member)));
}

std::string_view trimmedColumn(const LineText& record, const TxnColumn& column) {
  return trimBlanks(record.column(column));
}

std::string decodedColumn(std::string_view line, const TxnColumn& column) {
  std::string text;
  if (column.offset < line.size()) {
    appendDecoded(line.substr(column.offset, column.width), text, [](std::size_t, std::size_t) {});
  }
  return text;
}

std::string_view identityNumber(const LineText& record) {
  return identityNumber(trimmedColumn(record, &Txn::CDLEMP));
}

std::string_view identityNumber(std::string_view identity) {
  if (identity.find_first_not_of('0') == std::string_view::npos ||
      identity.find_first_not_of('#') == std::string_view::npos) {
    return {};
  }
  return identity;
}

namespace {

// Of a line longer than a record, only the bytes a check or the decoding looks at are kept:
// a damaged file is never held whole in one line.
constexpr std::size_t kKeptBytes = kTxnLength + 1;
// A line that has not ended after this many bytes is not a salary-curve line in any sense
// (a device such as /dev/zero never ends one): the file is read no further.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// Splits the bytes given to it, block after block, into lines, each given to `each` once it
// is checked; only the line being read is held.
class LineSplitter {
 public:
  explicit LineSplitter(const LineHandler& each) : each_(each) {}

  // False once the file is to be read no further.
  bool add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      const std::string_view part = bytes.substr(0, newline);
      keep(part);
      if (newline == std::string_view::npos) {
        if (length_ > kLongestLine) {
          CheckedLine& line = newLine();
          LineChecker(line).fault(kTxnLength,
                                  fmt::format("la linea pasa de {} caracteres sin terminar; el "
                                              "resto del archivo no se lee",
                                              kLongestLine));
          each_(line);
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

  CheckedLine& newLine() {
    checked_.line.sound = true;
    checked_.line.header = false;
    checked_.line.number = ++number_;
    checked_.faults.clear();
    checked_.warnings.clear();
    return checked_;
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
    CheckedLine& line = newLine();
    decodeInto(content, line.line.record);
    line.line.header = isHeaderLine(line.line.record);
    LineChecker(line).check(content, length, end, line.line.record, line.line.header);
    each_(line);
    current_.clear();
    length_ = 0;
    last_ = 0;
  }

  const LineHandler& each_;
  CheckedLine checked_;
  std::size_t number_ = 0;
  std::string current_;
  std::size_t length_ = 0;
  char last_ = 0;  // the current line's last byte so far
  bool stopped_ = false;
};

}  // namespace

namespace {

// A sink that keeps every line and its faults in the file.
LineHandler keepIn(SalaryFile& file) {
  return [&file](CheckedLine& line) {
    file.lines.push_back(line.line);
    for (LineFault& fault : line.faults) file.faults.push_back(std::move(fault));
    for (LineFault& warning : line.warnings) file.warnings.push_back(std::move(warning));
  };
}

}  // namespace

SalaryFile parseSalaryFile(std::string_view bytes, std::string path) {
  SalaryFile file;
  file.path = std::move(path);
  const LineHandler keep = keepIn(file);
  LineSplitter lines(keep);
  lines.add(bytes);
  lines.finish();
  return file;
}

bool readSalaryLines(const std::string& path, std::string& error, const LineHandler& each) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    error = suite::systemReason(EISDIR);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = suite::systemReason(errno);
    return false;
  }
  LineSplitter lines(each);
  // The file's start tells whether it is a salary-curve file at all: it is held until it holds
  // the lines that tell (or the longest line a file may have), and only then are lines given.
  std::string start;
  bool started = false;
  auto begin = [&]() {
    started = true;
    if (std::string why = notSalaryFile(start); !why.empty()) {
      error = std::move(why);
      return false;
    }
    return true;
  };
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const std::string_view bytes(block.data(), got);
    if (!started) {
      start.append(bytes);
      if (std::count(start.begin(), start.end(), '\n') < static_cast<long>(kShapeLines) &&
          start.size() < kLongestLine) {
        continue;
      }
      if (!begin()) return false;
      const bool more = lines.add(start);
      std::string().swap(start);
      if (!more) return true;
      continue;
    }
    if (!lines.add(bytes)) return true;
  }
  if (in.bad()) {
    error = suite::systemReason(errno);
    return false;
  }
  if (!started) {
    if (!begin()) return false;
    if (!lines.add(start)) return true;
  }
  lines.finish();
  return true;
}

std::optional<SalaryFile> readSalaryFile(const std::string& path, std::string& error) {
  SalaryFile file;
  file.path = path;
  if (!readSalaryLines(path, error, keepIn(file))) return std::nullopt;
  return file;
}

std::string describe(std::string_view path, const LineFault& fault) {
  if (fault.column.empty()) {
    return fmt::format("{}: linea {}, posicion {}: {}", path, fault.line, fault.position,
                       fault.text);
  }
  return fmt::format("{}: linea {}, columna {} (posicion {}): {}", path, fault.line, fault.column,
                     fault.position, fault.text);
}

std::string describe(const SalaryFile& file, const LineFault& fault) {
  return describe(file.path, fault);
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
