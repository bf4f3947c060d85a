#pragma once
// A realistic demo company in a suite database, for any number of employees and a seed.
#include <cstdint>
#include <string>

#include "suite/engine.h"

namespace dorka::suite {

struct DemoOptions {
  std::int64_t employees = 400;
  std::uint64_t seed = 20261222;
};

struct DemoSummary {
  std::int64_t employees = 0;        // rows of EMP
  std::int64_t activeEmployees = 0;  // of them with a blank status
  std::int64_t salaryHistoryRows = 0;
  std::int64_t associationRows = 0;
  std::int64_t variableRows = 0;
  std::int64_t bandRows = 0;
};

// The parameters under which the demo company makes sense (dorka demo uses them).
namespace demo {
// The union-relation range that covers every employee ("09" is missing from RSI).
inline constexpr const char* RangeFrom = "01";
inline constexpr const char* RangeTo = "09";
inline constexpr const char* LevelTable = "01";
inline constexpr const char* LevelVariable = "NIVEL";
inline constexpr const char* HayVariable = "HAY";
inline constexpr const char* Leasing[2] = {"LEAS", "0001"};
inline constexpr const char* FieldPayroll[2] = {"PCAM", "0010"};
inline constexpr const char* FieldWorks[2] = {"PCAM", "0020"};
inline constexpr const char* Vehicle[2] = {"SVEH", "0030"};
inline constexpr const char* Motorcycle[2] = {"SVEH", "0040"};
inline constexpr const char* Workplace = "Planta Principal Bogota";
inline constexpr const char* Cutoff = "2026-12-31";
}  // namespace demo

// A salary survey of the demo company's market (thousands, as the file holds salaries): the
// market's P25, P50 and P75 at the points of every other level's job evaluation, as the CSV
// that `dorka curve --policy --market` reads.
std::string demoSurveyCsv();

// Creates the schema and fills it in one transaction (prepared inserts); deterministic for a
// seed, on either engine. The engine must be open for writing and hold no tables yet.
DemoSummary buildDemoDatabase(Engine& engine, const DemoOptions& options);

}  // namespace dorka::suite
