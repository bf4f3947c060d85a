#pragma once
// Statements are written with '?' placeholders for either engine; PostgreSQL numbers its own.
#include <string>
#include <string_view>

namespace dorka::suite {

// Each '?' that stands outside string literals (also E'...' and dollar-quoted), quoted
// identifiers and comments becomes $1, $2, ... in order.
std::string numberedPlaceholders(std::string_view sql);

}  // namespace dorka::suite
