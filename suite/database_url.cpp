/*
 * Recognises PostgreSQL URLs and masks the passwords in texts that will be shown. secretSpans
 * finds where the passwords stand in a URL; redactUrl masks those ranges in the URL itself, while
 * urlSecrets extracts them so that withoutSecrets can mask them in other texts.
 * withoutConninfoPassword works apart from these, on keyword/value strings that are not URLs.
 */
#include "suite/database_url.h"

#include <algorithm>
#include <cstddef>

#include "suite/code_text.h"
#include "suite/engine.h"

namespace dorka::suite {

namespace {

constexpr std::string_view kMask = "***";

// The length doubles as the answer: 0 means that the text is not a PostgreSQL URL, otherwise it is
// where the user information or host begins.
std::size_t schemeLength(std::string_view url) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (url.size() >= scheme.size() && sameIdentifier(url.substr(0, scheme.size()), scheme)) {
      return scheme.size();
    }
  }
  return 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "p%40ss" becomes "p@ss". A '%' without two hexadecimal digits after it is kept as it stands.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Where the secrets of a PostgreSQL URL stand: [begin, end) ranges of the URL.
struct Span {
  std::size_t begin, end;
};

std::vector<Span> secretSpans(std::string_view url) {
  std::vector<Span> spans;
  const std::size_t start = schemeLength(url);
  if (start == 0) return spans;
  // As libpq reads it: user information ends at the first '@' before any '/'.
  std::size_t at = start;
  while (at < url.size() && url[at] != '@' && url[at] != '/') ++at;
  if (at < url.size() && url[at] == '@') {
    const std::size_t colon = url.find(':', start);
    if (colon != std::string_view::npos && colon < at) spans.push_back({colon + 1, at});
  }
  const std::size_t query = url.find('?', start);
  if (query == std::string_view::npos) return spans;
  std::size_t begin = query + 1;
  while (begin <= url.size()) {
    std::size_t end = url.find('&', begin);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view pair = url.substr(begin, end - begin);
    const std::size_t equals = pair.find('=');
    // The name is decoded before it is compared, so "pass%77ord=" is found too.
    if (equals != std::string_view::npos &&
        sameIdentifier(percentDecoded(pair.substr(0, equals)), "password")) {
      spans.push_back({begin + equals + 1, end});
    }
    begin = end + 1;
  }
  return spans;
}

}  // namespace

bool isPostgresUrl(std::string_view url) {
  return schemeLength(url) != 0;
}

// Both forms are returned because a message may quote the password as the URL writes it or as it
// reads once decoded.
std::vector<std::string> urlSecrets(std::string_view url) {
  std::vector<std::string> secrets;
  for (const Span& span : secretSpans(url)) {
    const std::string_view raw = url.substr(span.begin, span.end - span.begin);
    if (raw.empty()) continue;
    secrets.emplace_back(raw);
    std::string decoded = percentDecoded(raw);
    if (!decoded.empty() && decoded != raw) secrets.push_back(std::move(decoded));
  }
  return secrets;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
  // Longest first, so a decoded form inside the raw one leaves no piece behind.
  std::vector<std::string> ordered = secrets;
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : ordered) {
    if (secret.empty()) continue;
    // The search goes on after the mask just written; a secret such as "*" would otherwise be
    // found inside it without end.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMask.size())) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

// "host=a password='x y' port=1" becomes "host=a password=*** port=1". The keyword is matched at
// any position, so "sslpassword=" is masked as well; without an '=' after it the word is copied
// unchanged.
std::string withoutConninfoPassword(std::string_view text) {
  constexpr std::string_view kKeyword = "password";
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at < kKeyword.size() ||
        !sameIdentifier(text.substr(at, kKeyword.size()), kKeyword)) {
      out += text[at++];
      continue;
    }
    std::size_t equals = at + kKeyword.size();
    while (equals < text.size() && text[equals] == ' ') ++equals;
    if (equals >= text.size() || text[equals] != '=') {
      out += text[at++];
      continue;
    }
    std::size_t value = equals + 1;
    while (value < text.size() && text[value] == ' ') ++value;
    std::size_t end = value;
    if (end < text.size() && text[end] == '\'') {
      for (++end; end < text.size() && text[end] != '\''; ++end) {
        if (text[end] == '\\') ++end;  // an escaped character inside the quotes
      }
      if (end < text.size()) ++end;
    } else {
      while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') ++end;
    }
    out += text.substr(at, value - at);
    out += kMask;
    // A backslash as the last character of an unclosed quoted value carries `end` one past the
    // text, hence the limit.
    at = std::min(end, text.size());
  }
  return out;
}

std::string redactUrl(std::string_view url) {
  std::string out(url);
  const std::vector<Span> spans = secretSpans(url);
  // From the back, so earlier offsets stay valid.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    out.replace(it->begin, it->end - it->begin, kMask);
  }
  return out;
}

}  // namespace dorka::suite
