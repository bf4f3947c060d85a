/*
 * Turns a salary-survey CSV into three market lines. readSurvey loads the bytes under a size cap
 * and hands them to parseSurvey, which checks them record by record; fitMarket then splits the
 * rows into columns and fits one line per percentile. A failing step returns an empty optional and
 * puts a Spanish message in error. readSurvey also judges its own reading by whether error is
 * empty, so callers must pass it in empty.
 */
#include "curve/policy_market.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "curve/policy.h"

namespace dorka::curve {

namespace {

// A survey lists tens of points; anything this size is no survey.
constexpr off_t kLargestSurvey = 16 << 20;

// The order is shared with at and targets in parseSurvey, which pair up by index. The names stay
// in lower case because headings are lowered before they are compared.
constexpr std::array<const char*, 4> kColumns = {"puntos", "p25", "p50", "p75"};

// Returns a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The fields of one record; a quoted field may hold the separator, its quotes doubled.
std::vector<std::string> fields(std::string_view record, char separator) {
  // Starting with one empty field makes a trailing separator count: "a,b," gives a, b and an empty
  // third field.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so the second is skipped; a lone quote
      // closes the quoted part. The caller has already cut the text at newlines, so a quoted field
      // cannot span lines.
      if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string lowered(std::string_view text) {
  std::string out(trimmed(text));
  // tolower is undefined for negative values, which a plain char can hold for accented letters;
  // hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Survey> parseSurvey(std::string_view text, const std::string& path,
                                  std::string& error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a spreadsheet's BOM
  Survey survey;
  survey.path = path;
  char separator = ',';
  std::array<std::size_t, 4> at{};
  bool header = false;
  std::size_t headerFields = 0;
  std::size_t number = 0;
  while (!text.empty()) {
    // A last line without a newline makes find return npos; the min turns that into the end of the
    // text, and the one below keeps remove_prefix within bounds.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view record = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank lines are skipped, so the row numbers in messages match the lines of
    // the file.
    ++number;
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    if (trimmed(record).empty()) continue;
    if (!header) {
      // Settled once, by the header: a single semicolon there makes semicolons the separator for
      // every row, and a decimal comma then needs no quotes.
      separator = record.find(';') != std::string_view::npos ? ';' : ',';
      const std::vector<std::string> names = fields(record, separator);
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        // Columns may come in any order and with others between them; at keeps each one's
        // position. Of two equal headings, the first counts.
        const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
          return lowered(name) == kColumns[c];
        });
        if (found == names.end()) {
          error = fmt::format(
              "{}: fila {}: el encabezado no tiene la columna {} (se esperan las columnas "
              "puntos,p25,p50,p75)",
              path, number, kColumns[c]);
          return std::nullopt;
        }
        at[c] = static_cast<std::size_t>(found - names.begin());
      }
      header = true;
      headerFields = names.size();
      continue;
    }
    const std::vector<std::string> values = fields(record, separator);
    // More fields than headings: most often a decimal comma between comma-separated fields,
    // which would shift every value after it.
    if (values.size() != headerFields) {
      error = fmt::format(
          "{}: fila {}: {} campos y el encabezado tiene {}; un decimal con coma va entre "
          "comillas, o separe las columnas con punto y coma",
          path, number, values.size(), headerFields);
      return std::nullopt;
    }
    SurveyRow row;
    row.row = number;
    std::array<double*, 4> targets = {&row.points, &row.p25, &row.p50, &row.p75};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      const std::string_view value =
          at[c] < values.size() ? trimmed(values[at[c]]) : std::string_view{};
      const std::optional<double> number_ = readPoints(value);
      // Written as a negated comparison so that a NaN is refused too.
      if (!number_ || !(*number_ > 0)) {
        error = fmt::format(
            "{}: fila {}, columna {}: '{}' no es un numero positivo (decimales con punto o con "
            "coma; con comas entre columnas, un decimal con coma va entre comillas)",
            path, number, kColumns[c], value);
        return std::nullopt;
      }
      *targets[c] = *number_;
    }
    // Equal percentiles pass: 900, 900, 1000 is accepted, 900, 800, 1000 is not.
    if (row.p25 > row.p50 || row.p50 > row.p75) {
      error = fmt::format(
          "{}: fila {}: los percentiles deben crecer (p25 {} <= p50 {} <= p75 {}); revise el "
          "orden de las columnas",
          path, number, significant(row.p25, 10), significant(row.p50, 10),
          significant(row.p75, 10));
      return std::nullopt;
    }
    survey.rows.push_back(row);
  }
  if (!header) {
    error = path +
            ": la encuesta esta vacia (se espera un encabezado puntos,p25,p50,p75 y una "
            "fila por puntaje)";
    return std::nullopt;
  }
  if (survey.rows.empty()) {
    error = path + ": la encuesta no tiene filas de datos bajo el encabezado";
    return std::nullopt;
  }
  return survey;
}

std::optional<Survey> readSurvey(const std::string& path, std::string& error, bool& unreadable) {
  // Set before any early return, and cleared once the bytes are in, so a failure in parseSurvey is
  // reported as one of content.
  unreadable = true;
  // Non-blocking: a FIFO nobody writes is refused below instead of waited for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error =
        fmt::format("no se puede abrir la encuesta {} (detalle: {})", path, std::strerror(errno));
    return std::nullopt;
  }
  struct stat status {};
  std::string bytes;
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // path changes meanwhile.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = fmt::format("la encuesta {} no es un archivo regular", path);
  } else if (status.st_size > kLargestSurvey) {
    error = fmt::format("la encuesta {} ocupa {} bytes; una encuesta es un CSV pequeno", path,
                        status.st_size);
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A signal may interrupt a read before any data arrives; that is a reason to retry, not an
      // error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = fmt::format("no se puede leer la encuesta {} (detalle: {})", path,
                            std::strerror(errno));
        break;
      }
      // The file may grow after fstat, so the loop bounds the memory itself, to at most one buffer
      // beyond the cap.
      if (n == 0 || bytes.size() > static_cast<std::size_t>(kLargestSurvey)) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;
  unreadable = false;
  return parseSurvey(bytes, path, error);
}

// The three fits share one points vector, so entry i of each percentile must come from the same
// row. The positive values parseSurvey insists on are what fitPolicyLine requires.
std::optional<MarketLines> fitMarket(PolicyModel model, const Survey& survey, std::string& error) {
  std::vector<double> points, p25, p50, p75;
  for (const SurveyRow& row : survey.rows) {
    points.push_back(row.points);
    p25.push_back(row.p25);
    p50.push_back(row.p50);
    p75.push_back(row.p75);
  }
  auto p25Line = fitPolicyLine(model, points, p25);
  auto p50Line = fitPolicyLine(model, points, p50);
  auto p75Line = fitPolicyLine(model, points, p75);
  if (!p25Line || !p50Line || !p75Line) {
    error = fmt::format(
        "{}: la encuesta necesita al menos dos puntajes distintos para trazar la linea del "
        "mercado",
        survey.path);
    return std::nullopt;
  }
  return MarketLines{*p25Line, *p50Line, *p75Line};
}

}  // namespace dorka::curve
