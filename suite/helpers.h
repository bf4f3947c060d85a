#pragma once
// Helper procedures of the suite that the module calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "suite/suite.h"

namespace dorka::suite {

// One complete SQL string literal for the value: enclosed in single quotes, each single quote
// inside written twice, trailing blanks kept. (NUL characters, which no SQL literal can hold,
// are dropped.)
std::string FNSQLFMT(std::string_view value);

// The salary-history helper: places in the HSL buffer the employee's (EMP buffer) HSL row with
// the latest FECHA (a NULL FECHA is older than any date) and returns 0; 1 when there is none.
// Leaves the EMP, TNM and VSY buffers untouched.
std::uint8_t O_CNSHSL(Suite& suite);

}  // namespace dorka::suite
