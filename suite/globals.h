#pragma once
// The suite's globals, shared by whatever the suite runs.
#include <cstdint>
#include <string>

namespace dorka::suite {

namespace GLO {
// Output file path: terminated text of capacity 255 (stored by the terminated-text rule).
extern std::string INPUT;
inline constexpr int INPUT_CAPACITY = 255;
}  // namespace GLO

// Hand-over with the selection browsers: request 4 = let the user select a row;
// response 1 = completed, 2 = cancelled.
extern std::uint8_t GLOBALREQUEST;
extern std::uint8_t GLOBALRESPONSE;

inline constexpr std::uint8_t RequestSelect = 4;
inline constexpr std::uint8_t ResponseCompleted = 1;
inline constexpr std::uint8_t ResponseCancelled = 2;

}  // namespace dorka::suite
