#pragma once
// A randomised suite database for tests, the same for the same seed: a few employees and the
// rows of every table the run reads, mixed with hostile values (NULLs, quotes and SQL in codes,
// texts far longer than their columns, control characters and characters outside Windows-1252,
// identity numbers and levels that are no numbers or huge ones, NaN and infinite reals, dates
// before year 1, after 9999 and malformed, negative and enormous amounts), and run parameters
// that mix the codes the company holds with hostile ones.
//
// Each engine gets what it can hold: SQLite takes anything (its columns have no fixed types:
// invalid UTF-8, NUL, malformed dates, integers and blobs where texts belong, and sometimes
// tables without any types or constraints); PostgreSQL takes valid UTF-8 without NUL, codes
// within their CHAR widths, real dates (BC, after 9999, infinity) and NaN. A "portable"
// company holds only values both engines store alike, so both must give the same bytes.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "suite/engine.h"
#include "suite/schema.h"

namespace dorka::testing {

struct RandomCompanyOptions {
  suite::EngineKind engine = suite::EngineKind::SQLite;
  std::uint64_t seed = 1;
  bool portable = false;  // only values that both engines hold alike
};

// The run's parameters, as the dialog's variables would be given them.
struct RandomParameters {
  std::string from, to, levelTable, levelVariable, hayVariable, workplace;
  std::array<std::pair<std::string, std::string>, 5> pairs;  // leasing .. motorcycle
  std::uint16_t first = 1;
  std::string cutoff;  // YYYY-MM-DD
  bool headers = false;
};

class RandomCompany {
 public:
  explicit RandomCompany(const RandomCompanyOptions& options);

  // Creates the tables (the suite's schema, or on SQLite sometimes tables without types or
  // constraints) and writes every row; the engine must be empty and open for writing.
  void load(suite::Engine& engine) const;

  const RandomParameters& parameters() const { return parameters_; }
  std::size_t employees() const { return employees_; }
  // "seed 17 (SQLite, loose tables)": for failure messages.
  std::string describe() const;

 private:
  struct Row {
    std::string table;
    std::vector<suite::Value> values;
  };
  RandomCompanyOptions options_;
  bool looseTables_ = false;
  std::vector<Row> rows_;
  std::vector<std::string> rawStatements_;  // SQLite: values no bound parameter can give
  RandomParameters parameters_;
  std::size_t employees_ = 0;

  friend class RandomCompanyBuilder;
};

}  // namespace dorka::testing
