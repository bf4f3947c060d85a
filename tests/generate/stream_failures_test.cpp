// A stream that fails in the middle of a run (the employees' query, or a per-employee table
// read in bulk) stops the run as a database failure, after the whole lines before it, and never
// reads as the end of the rows. On SQLite the streams are read on connections of their own: the
// failure reads exactly as when every stream is read on the run's connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "suite/sqlite_stream_connections.h"
#include "suite/tables.h"
#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

constexpr int kEmployees = 600;
constexpr int kFailingEmployee = 400;  // past the first batches read ahead
constexpr const char* kFirstFailing = "E0400";

Company companyWithRows() {
  Company c = Company::basic();
  c.band("01", 1.0, 1000000, 2500000);
  for (int i = 0; i < kEmployees; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "E%04d", i);
    Employee e;
    e.EMPLEADO = code;
    c.employee(e);
    c.salary(code, "2024-01-01", 1500000.0 + i);
    c.amount(code, "LEAS", "0001", 1000.0 + i);
    c.variable(code, "NIVEL", "1");
  }
  return c;
}

// The table becomes a view whose column `failing` cannot be computed from kFirstFailing on
// (integer overflow on SQLite, bigint out of range on PostgreSQL); the rows before read as they
// are, and counting the rows computes no column.
std::string failingView(const char* table, std::string_view failing) {
  std::string columns;
  for (const suite::ColumnDef& column : suite::tableDef(table).columns) {
    if (!columns.empty()) columns += ", ";
    if (column.name != failing) {
      columns += column.name;
      continue;
    }
    const std::string overflow =
        fmt::format("abs(-9223372036854775807 - 1 + 0 * length(EMPLEADO))");
    columns += fmt::format(
        "CASE WHEN EMPLEADO >= '{}' THEN {} ELSE {} END AS {}", kFirstFailing,
        column.kind == suite::ColumnKind::Real ? overflow : "CAST(" + overflow + " AS TEXT)",
        column.name, column.name);
  }
  return fmt::format(
      "ALTER TABLE {0} RENAME TO {0}_DATA; CREATE VIEW {0} AS SELECT {1} FROM {0}_DATA", table,
      columns);
}

class StreamFailures : public EngineCase {
 protected:
  struct Outcome {
    RunResult result;
    std::string bytes;
  };
  Outcome runOn(const std::string& url, const char* file) {
    freshThreadState();
    Harness h(url, folder() / file);
    useDemoAssociations(h.loc);
    Outcome outcome{h.run(), {}};
    outcome.bytes = h.bytes();
    return outcome;
  }
};

TEST_P(StreamFailures, AFailingStreamStopsTheRunAsADatabaseFailure) {
  const bool sqlite = GetParam() == suite::EngineKind::SQLite;
  const std::pair<const char*, const char*> failing[] = {
      {"EMP", "APELLIDO"}, {"HSL", "SALARIO"}, {"ASE", "VALOR"}, {"EMV", "VALOR"}};
  for (const auto& [table, column] : failing) {
    SCOPED_TRACE(table);
    const std::string url = loadedUrl(companyWithRows());
    suite::connect(url, suite::OpenMode::ReadWrite)->run(failingView(table, column));

    const std::uint64_t leased = suite::sqlite::streamsOnConnectionsOfTheirOwn();
    const Outcome own = runOn(url, "own.txt");
    EXPECT_EQ(own.result.status, RunStatus::DatabaseFailed) << own.result.message;
    EXPECT_NE(own.result.message.find(sqlite ? "integer overflow" : "bigint out of range"),
              std::string::npos)
        << own.result.message;
    // Lines of employees before the failing rows, each whole; none from the first failing on.
    // (PostgreSQL fetches 1000 rows at once: its failure comes with the first batch.)
    if (sqlite) {
      EXPECT_GT(own.result.rowsWritten, 0);
    }
    EXPECT_LE(own.result.rowsWritten, kFailingEmployee);
    EXPECT_EQ(own.bytes.size(),
              static_cast<std::size_t>(own.result.rowsWritten) * (kTxnLength + 2));
    if (!sqlite) continue;
    EXPECT_GT(suite::sqlite::streamsOnConnectionsOfTheirOwn(), leased);

    suite::sqlite::setStreamConnectionLimit(0);
    const Outcome shared = runOn(url, "shared.txt");
    suite::sqlite::setStreamConnectionLimit(suite::sqlite::kDefaultStreamConnections);
    EXPECT_EQ(own.result.status, shared.result.status);
    EXPECT_EQ(own.result.message, shared.result.message);
    EXPECT_EQ(own.result.rowsWritten, shared.result.rowsWritten);
    EXPECT_EQ(own.bytes, shared.bytes);
  }
}

INSTANTIATE_ENGINE_CASES(StreamFailures);

}  // namespace
}  // namespace dorka::testing
