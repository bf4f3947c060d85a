#pragma once
// Database URLs: which engine a URL names, and keeping its password out of every text shown.
#include <string>
#include <string_view>
#include <vector>

namespace dorka::suite {

// "postgresql://..." or "postgres://..." (scheme case-insensitive).
bool isPostgresUrl(std::string_view url);

// The passwords a PostgreSQL URL carries (after "user:" and in a "password=" parameter), as
// written and percent-decoded. Empty for any other URL.
std::vector<std::string> urlSecrets(std::string_view url);

// The text with the value of every "password=" (as a libpq keyword/value connection string
// writes it, possibly quoted) replaced by "***": such a string given where a URL or a path was
// expected is shown as the name of a file, and must not show its password.
std::string withoutConninfoPassword(std::string_view text);

// The text with every occurrence of the secrets replaced by "***".
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace dorka::suite
