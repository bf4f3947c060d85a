/*
 * Converts run parameters to and from "key = value" text through one table, built once from
 * runOptions(), in which each key carries a checking setter and a getter. Parsing, writing and
 * access to a single key all go through that table, so they share names, order and checks. When
 * text is parsed, inih pulls lines from readLine and hands each pair to takeKey, which stores the
 * value or files a fault under its line. Faults are gathered and sorted by line at the end, so one
 * bad value does not hide the next. Reading from disk adds checks on the file itself before its
 * text is parsed.
 */
#include "generate/parameters_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "generate/run_options.h"
#include "generate/text.h"
#include "suite/database_url.h"
#include "suite/reasons.h"

namespace dorka {

namespace {

constexpr std::size_t kLargestFile = 64 * 1024;
constexpr const char* kYes = "si";
constexpr const char* kNo = "no";

// How one key reads its value into the parameters and writes it back.
struct Key {
  std::string name;
  // Returns false with the reason in the last argument, and then leaves the parameters as they
  // were.
  std::function<bool(RunParameters&, const std::string&, std::string&)> set;
  std::function<std::string(const RunParameters&)> get;
};

// A code or a text of a field `width` characters wide.
Key textKey(std::string name, std::string RunParameters::*member, std::size_t width) {
  return {std::move(name),
          [member, width](RunParameters& p, const std::string& value, std::string& why) {
            // A value that is too long is refused, not cut to the width.
            if (text::length(value) > width) {
              why = fmt::format("tiene {} caracteres y el campo admite {}", text::length(value),
                                width);
              return false;
            }
            p.*member = value;
            return true;
          },
          [member](const RunParameters& p) { return p.*member; }};
}

// A file path or a URL: any text.
Key anyTextKey(std::string name, std::string RunParameters::*member) {
  return {std::move(name),
          [member](RunParameters& p, const std::string& value, std::string&) {
            p.*member = value;
            return true;
          },
          [member](const RunParameters& p) { return p.*member; }};
}

// Case is ignored and an empty value means no. What is written back is the plain form, so "SI" or
// "1" comes out as "si".
Key yesNoKey(std::string name, bool RunParameters::*member) {
  return {std::move(name),
          [member](RunParameters& p, const std::string& value, std::string& why) {
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower == kYes || lower == "1") {
              p.*member = true;
            } else if (lower == kNo || lower == "0" || lower.empty()) {
              p.*member = false;
            } else {
              why = "escriba si o no";
              return false;
            }
            return true;
          },
          [member](const RunParameters& p) { return std::string(p.*member ? kYes : kNo); }};
}

Key pairKey(std::string name, std::size_t index) {
  const AssociationPair& pair = kAssociationPairs[index];
  // Built only to ask its fields for their widths. The setter outlives it, so the widths are
  // captured by value.
  const Loc loc;
  const std::size_t associationWidth = (loc.*pair.association).width();
  const std::size_t conceptWidth = (loc.*pair.conceptCode).width();
  return {std::move(name),
          [index, associationWidth, conceptWidth](RunParameters& p, const std::string& value,
                                                  std::string& why) {
            const auto colon = value.find(':');
            if (!value.empty() && colon == std::string::npos) {
              why = "escriba ASOCIACION:CONCEPTO (por ejemplo LEAS:0001)";
              return false;
            }
            // The split is at the first colon: "LEAS:0001" is checked as 4 characters and 4
            // characters, and a second colon would count towards the concept. An empty value skips
            // both checks and clears the pair.
            if (!value.empty() && (text::length(value.substr(0, colon)) > associationWidth ||
                                   text::length(value.substr(colon + 1)) > conceptWidth)) {
              why = fmt::format("la asociacion admite {} caracteres y el concepto {}",
                                associationWidth, conceptWidth);
              return false;
            }
            p.pairs[index] = value;
            return true;
          },
          [index](const RunParameters& p) { return p.pairs[index]; }};
}

Key cutoffKey(std::string name, std::string RunParameters::*member) {
  return {std::move(name),
          [member](RunParameters& p, const std::string& value, std::string& why) {
            // The date is read only to check it; the text is kept as typed. Empty is accepted as
            // no date given.
            if (!value.empty() && !readCutoff(value)) {
              why = fmt::format("no es una fecha (escriba {})", kCutoffForms);
              return false;
            }
            p.*member = value;
            return true;
          },
          [member](const RunParameters& p) { return p.*member; }};
}

Key firstKey(std::string name, std::int64_t RunParameters::*member) {
  return {std::move(name),
          [member](RunParameters& p, const std::string& value, std::string& why) {
            // The length is tested before std::stol runs, so the conversion cannot overflow, and
            // the digit test rules out signs and blanks. "70000" passes both and is refused by the
            // limit; "00042" is taken and later written as "42".
            if (value.empty() || value.size() > 5 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(value) > 65535) {
              why = "el consecutivo inicial va de 0 a 65535";
              return false;
            }
            p.*member = std::stol(value);
            return true;
          },
          [member](const RunParameters& p) { return std::to_string(p.*member); }};
}

// A key for each option of the run but the negations, in their order.
const std::vector<Key>& keys() {
  // Built on the first call and never changed afterwards, so the pointers findKey returns into it
  // stay valid.
  static const std::vector<Key> table = [] {
    using Kind = RunOption::Kind;
    const Loc loc;
    std::vector<Key> k;
    for (const RunOption& option : runOptions()) {
      switch (option.kind) {
        case Kind::Text:
          // Without a positive width the text may have any length.
          k.push_back(option.width > 0 ? textKey(option.name, option.text, option.width)
                                       : anyTextKey(option.name, option.text));
          break;
        case Kind::Field:
          k.push_back(textKey(option.name, option.text, (loc.*option.field).width()));
          break;
        case Kind::Date:
          k.push_back(cutoffKey(option.name, option.text));
          break;
        case Kind::Number:
          k.push_back(firstKey(option.name, option.number));
          break;
        case Kind::YesNo:
          k.push_back(yesNoKey(option.name, option.flag));
          break;
        case Kind::Pair:
          k.push_back(pairKey(option.name, option.pair));
          break;
        case Kind::No:
          break;  // the command line's only
      }
    }
    return k;
  }();
  return table;
}

// An exact match, case included; nullptr when there is no such key.
const Key* findKey(const std::string& name) {
  for (const Key& key : keys()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// The text handed to inih line by line, counted, so that every fault names its line. A line
// longer than inih's buffer is cut there and the cut is remembered: its value is not taken.
struct LineReader {
  // A view of the text being parsed, which must outlive the reader.
  std::string_view rest;
  // Counted from 1. takeKey reads it while inih is still handling that line.
  int line = 0;
  bool tooLong = false;  // the line just read
  // The most characters a line may have, kept for the message about long lines.
  std::size_t longest = 0;
};

// Stands in for fgets as inih's line source: fills the buffer with one line and returns nullptr
// when the text is used up.
char* readLine(char* buffer, int size, void* stream) {
  auto& reader = *static_cast<LineReader*>(stream);
  if (reader.rest.empty() || size < 2) return nullptr;
  ++reader.line;
  const std::size_t room = static_cast<std::size_t>(size) - 2;  // a line break, the NUL
  reader.longest = room;
  // For " a=1" and a line break, lineLength is 4 and end becomes 5, past the break; dropping the
  // leading blank then leaves 3 characters to copy. A last line without a break ends where the
  // text does.
  std::size_t end = reader.rest.find('\n');
  std::size_t lineLength = end == std::string_view::npos ? reader.rest.size() : end;
  end = end == std::string_view::npos ? reader.rest.size() : end + 1;
  // Without its leading blanks: an indented line is a line of its own, never the
  // continuation of the value above it.
  std::size_t start = 0;
  while (start < lineLength && (reader.rest[start] == ' ' || reader.rest[start] == '\t')) ++start;
  lineLength -= start;
  const std::size_t taken = std::min(lineLength, room);
  // Measured after the leading blanks are gone, so indentation does not use up the room.
  reader.tooLong = lineLength > room;
  std::memcpy(buffer, reader.rest.data() + start, taken);
  buffer[taken] = '\n';
  buffer[taken + 1] = '\0';
  // Drops the whole line even when only part of it was copied. Otherwise the remainder would come
  // back as another line and shift the count.
  reader.rest.remove_prefix(end);
  return buffer;
}

struct Parsing {
  ParametersFile file;
  LineReader reader;
  // Holds keys whose value was refused too, unlike file.given.
  std::map<std::string, int> lineOf;    // of each key given
  // Ordered by line, so faults found after the parse, such as long lines, still come out in their
  // place.
  std::multimap<int, std::string> bad;  // what is wrong, by line
};

std::string atLine(int line, const std::string& what) {
  return fmt::format("linea {}: {}", line, what);
}

// Without the double quotes around it, if it has them.
std::string unquoted(std::string value) {
  // Takes off one pair only, and only when both ends have a quote; a single '"' stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Returns 1 on every path, even after a fault. To inih a 0 means a bad line, and parseParameters
// would then report the line a second time as not being "key = value".
int takeKey(void* user, const char* section, const char* name, const char* value) {
  auto& parsing = *static_cast<Parsing*>(user);
  const int line = parsing.reader.line;
  if (parsing.reader.tooLong) return 1;  // said once the file is read
  // Lets the checks below add a message without repeating the line it belongs to.
  struct {
    Parsing& parsing;
    int line;
    void push_back(std::string what) { parsing.bad.emplace(line, std::move(what)); }
  } errors{parsing, line};
  // inih passes an empty section name for keys that come before any section line.
  if (section && *section) {
    errors.push_back(
        fmt::format("'{}' esta en la seccion [{}]: este archivo no "
                    "usa secciones, quite la linea [{}]",
                    name, section, section));
    return 1;
  }
  const Key* key = findKey(name);
  if (!key) {
    std::string known;
    for (const Key& k : keys()) known += (known.empty() ? "" : ", ") + k.name;
    errors.push_back(fmt::format("la clave '{}' no existe (las claves son: {})", name, known));
    return 1;
  }
  if (const auto earlier = parsing.lineOf.find(name); earlier != parsing.lineOf.end()) {
    errors.push_back(fmt::format("la clave '{}' ya se dio en la linea {}", name, earlier->second));
    return 1;
  }
  // Noted before the value is checked, so a repeated key is reported even when its first value was
  // refused.
  parsing.lineOf[name] = line;
  const std::string text = unquoted(value);
  std::string why;
  if (!key->set(parsing.file.parameters, text, why)) {
    errors.push_back(fmt::format("{} '{}': {}", name, text, why));
    return 1;
  }
  parsing.file.given.insert(name);
  return 1;
}

// Needs quotes to read back as it is.
bool needsQuotes(const std::string& value) {
  // A quote only at the end is harmless, since unquoted wants one at both ends. A value "x" that
  // has its own quotes is written as ""x"" and loses just the outer pair when read.
  return !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                            value.back() == '\t' || value.front() == '"');
}

}  // namespace

const std::vector<std::string>& parameterKeys() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Key& key : keys()) n.push_back(key.name);
    return n;
  }();
  return names;
}

// An unknown key gives an empty string, the same as a key whose value is empty.
std::string parameterValue(const RunParameters& parameters, const std::string& key) {
  const Key* found = findKey(key);
  return found ? found->get(parameters) : std::string();
}

// Applies the same checks as a file does, but takes the value literally: quotes around it are not
// removed.
bool setParameter(RunParameters& parameters, const std::string& key, const std::string& value,
                  std::string& why) {
  const Key* found = findKey(key);
  if (!found) {
    why = fmt::format("la clave '{}' no existe", key);
    return false;
  }
  return found->set(parameters, value, why);
}

ParametersFile parseParameters(const std::string& text) {
  Parsing parsing;
  // inih works on C strings, so a NUL would silently hide the rest of its line.
  if (text.find('\0') != std::string::npos) {
    parsing.file.errors.push_back("tiene un caracter nulo: no es un archivo de texto");
    return parsing.file;
  }
  parsing.reader.rest = text;
  // The reader's tooLong flag lasts only until the next line is read, so the numbers of the long
  // lines are collected as they go by.
  std::vector<int> longLines;
  struct Counting {
    LineReader& reader;
    std::vector<int>& longLines;
  } counting{parsing.reader, longLines};
  const auto countingRead = [](char* buffer, int size, void* stream) -> char* {
    auto& c = *static_cast<Counting*>(stream);
    char* line = readLine(buffer, size, &c.reader);
    if (line && c.reader.tooLong) c.longLines.push_back(c.reader.line);
    return line;
  };
  // As takeKey never returns 0, a positive result is the first line whose syntax inih could not
  // accept.
  const int firstBad = ini_parse_stream(countingRead, &counting, takeKey, &parsing);
  for (const int line : longLines) {
    parsing.bad.emplace(
        line, fmt::format("la linea es mas larga que {} caracteres", parsing.reader.longest));
  }
  // A long line that was cut may also fail to parse; it is already named for its length and gets
  // no second message.
  if (firstBad > 0 && std::find(longLines.begin(), longLines.end(), firstBad) == longLines.end()) {
    parsing.bad.emplace(firstBad,
                        "no es 'clave = valor', un comentario (# o ;) ni una linea en blanco");
  } else if (firstBad < 0) {
    // Belongs to no line, so it goes straight into the list, ahead of the numbered faults.
    parsing.file.errors.push_back("no hay memoria suficiente para leerlo");
  }
  for (const auto& [line, what] : parsing.bad) parsing.file.errors.push_back(atLine(line, what));
  return parsing.file;
}

ParametersFile readParametersFile(const std::string& path) {
  ParametersFile file;
  // Not blocking on a FIFO; what it is is checked before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.errors.push_back("no se puede abrir: " + suite::systemReason(errno));
    return file;
  }
  struct stat info {};
  std::string text;
  // Asks the open descriptor, not the path, so the file examined is the one that gets read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    file.errors.push_back("no se puede examinar: " + suite::systemReason(errno));
  } else if (!S_ISREG(info.st_mode)) {
    file.errors.push_back("no es un archivo comun");
  } else if (static_cast<std::size_t>(info.st_size) > kLargestFile) {
    file.errors.push_back(fmt::format("tiene {} bytes: un archivo de parametros tiene a lo sumo {}",
                                      info.st_size, kLargestFile));
  } else {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      // A signal interrupted the read before any data came; try again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.errors.push_back("no se puede leer: " + suite::systemReason(errno));
        break;
      }
      // The file shrank after its size was taken; the resize below keeps just the bytes that
      // arrived.
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);
  }
  ::close(fd);
  if (!file.errors.empty()) return file;
  return parseParameters(text);
}

std::string formatParameters(const RunParameters& parameters, bool keepPassword, std::string& why) {
  // These lines also keep a successful result from ever being empty, which is how a caller tells
  // it from a failure.
  std::string out =
      "# Parametros de dorka generate: una clave por opcion larga (dorka generate --help).\n"
      "# dorka generate --params ARCHIVO los lee; las opciones escritas en la orden ganan.\n";
  // What readLine can take from a 200-byte buffer once the line break and the NUL have their two
  // bytes.
  const std::size_t longest = 198;
  for (const Key& key : keys()) {
    std::string value = key.get(parameters);
    // Only the comment is written, so reading the file back leaves the database at its default and
    // out of the given keys.
    if (key.name == "database" && !keepPassword && !suite::urlSecrets(value).empty()) {
      out +=
          "# database: la URL lleva una contrasena y no se escribe aqui; use DORKA_DATABASE "
          "o ~/.pgpass\n";
      continue;
    }
    if (value.find_first_of("\n\r") != std::string::npos) {
      why = fmt::format("{}: el valor tiene un salto de linea y no se puede guardar", key.name);
      return {};
    }
    // Quotes would not help: inih cuts the comment off before unquoted sees the value.
    if (value.find(" ;") != std::string::npos || value.find("\t;") != std::string::npos) {
      why =
          fmt::format("{} '{}': un ';' tras un blanco se leeria como comentario", key.name, value);
      return {};
    }
    // Done before the length check, because the two quotes count towards the line.
    if (needsQuotes(value)) value = "\"" + value + "\"";
    std::string line = value.empty() ? key.name + " =" : key.name + " = " + value;
    if (line.size() > longest) {
      why = fmt::format("{}: la linea tendria {} caracteres y se leen {}", key.name, line.size(),
                        longest);
      return {};
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace dorka
