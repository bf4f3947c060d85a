/*
 * Rewrites the '?' placeholders of a statement as PostgreSQL's $1, $2, ... in one pass from left
 * to right. At each position the scan copies a whole quoted text, quoted name, comment or
 * dollar-quoted body untouched, numbers a '?', or copies one character. A '?' inside a copied
 * stretch therefore stays as written and takes no number.
 */
#include "suite/placeholders.h"

#include <algorithm>
#include <cstddef>

namespace dorka::suite {

namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names stay whole; the cast matters where char is
// signed and such bytes would compare as negative.
bool isIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isIdentifierPart(char c) {
  return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// The dollar-quote tag ("$tag$" or "$$") that starts at `at`, or empty when there is none.
std::string_view dollarTag(std::string_view sql, std::size_t at) {
  std::size_t end = at + 1;
  // A tag cannot begin with a digit, so "$1$" gives none.
  if (end < sql.size() && isIdentifierStart(sql[end])) {
    ++end;
    while (end < sql.size() && isIdentifierPart(sql[end]) && sql[end] != '$') ++end;
  }
  if (end < sql.size() && sql[end] == '$') return sql.substr(at, end - at + 1);
  return {};
}

}  // namespace

// "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
std::string numberedPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int number = 0;
  std::size_t i = 0;
  auto copyThrough = [&](std::size_t end) {  // copies sql[i, end) and moves on
    out.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    const char following = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'') {
      // E'...' takes backslash escapes; '' is a quote in either form.
      const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !isIdentifierPart(sql[i - 2]));
      std::size_t end = i + 1;
      while (end < sql.size()) {
        if (escapes && sql[end] == '\\') {
          // The escaped character goes too, so \' does not end the text; this can step past the
          // end of the statement, hence the min below.
          end += 2;
        } else if (sql[end] == '\'') {
          if (end + 1 < sql.size() && sql[end + 1] == '\'') {
            end += 2;
          } else {
            ++end;
            break;
          }
        } else {
          ++end;
        }
      }
      copyThrough(std::min(end, sql.size()));
    } else if (c == '"') {
      std::size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == '"') {
          if (end + 1 < sql.size() && sql[end + 1] == '"') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      copyThrough(std::min(end, sql.size()));
    } else if (c == '-' && following == '-') {
      const std::size_t end = sql.find('\n', i);
      copyThrough(end == std::string_view::npos ? sql.size() : end);
    } else if (c == '/' && following == '*') {
      // Block comments nest in PostgreSQL.
      int depth = 0;
      std::size_t end = i;
      while (end < sql.size()) {
        if (sql.compare(end, 2, "/*") == 0) {
          ++depth, end += 2;
        } else if (sql.compare(end, 2, "*/") == 0) {
          end += 2;
          if (--depth == 0) break;
        } else {
          ++end;
        }
      }
      copyThrough(std::min(end, sql.size()));
    } else if (c == '$' && (i == 0 || !isIdentifierPart(sql[i - 1])) &&
               !dollarTag(sql, i).empty()) {
      const std::string_view tag = dollarTag(sql, i);
      // Only the same tag closes the body; without one, the rest of the statement is copied as it
      // is.
      const std::size_t close = sql.find(tag, i + tag.size());
      copyThrough(close == std::string_view::npos ? sql.size() : close + tag.size());
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++number);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace dorka::suite
