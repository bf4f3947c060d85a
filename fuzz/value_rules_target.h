#pragma once
// The fuzz target of the value rules, the pictures, the day numbers and the line encoding.
// The same entry runs under libFuzzer (fuzz/run.sh) and in the replay of the committed corpus
// (tests/values/fuzz_replay_test.cpp).
//
// An input is a selector byte, which picks one area of the rules, then that area's data.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace dorka::fuzz {

enum class Area : std::uint8_t {
  Texts,         // fixed, terminated, equal, compare, length on any bytes
  Decimals,      // exact decimals read from text: text, doubles, arithmetic, rounding, pictures
  Doubles,       // doubles from their bit patterns: number-to-text, exact value, pictures
  WholeNumbers,  // 64-bit whole numbers under the numeric pictures, "n6" read back
  DayNumbers,    // day numbers: calendar, "D12", "D6." and ISO text, round trips
  TypedText,     // "n6", "D6.", ISO dates and numbers read from any text
  CivilDates,    // year, month, day to day number and back
  Records,       // TXN records and 519-character lines encoded for the file
};
inline constexpr std::size_t kAreaCount = 8;

// The area an input exercises (the selector byte); Texts for an empty input.
Area areaOf(const std::uint8_t* data, std::size_t size);

// Called with a description of the rule an input broke. Without a handler the description goes
// to standard error and the process aborts, which makes libFuzzer keep the input as a crash
// artifact; the replay test installs one that throws, to name the input and go on.
using BrokenRuleHandler = void (*)(const std::string& description);
void setBrokenRuleHandler(BrokenRuleHandler handler);

}  // namespace dorka::fuzz
