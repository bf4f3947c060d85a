#pragma once
// What the fault tests of dorka generate share: a company of any size loaded into SQLite or
// PostgreSQL, the arguments of a run over it, and what a file of whole lines looks like.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "suite/engine.h"
#include "tests/generate/company.h"
#include "tests/support/process.h"
#include "tests/support/test_database.h"

namespace dorka::testing {

inline constexpr std::size_t kLineBytes = 521;  // 519 characters, CR LF

// The basic company with `count` active employees in union relation 01.
inline Company companyOf(int count) {
  Company company = Company::basic();
  for (int i = 0; i < count; ++i) {
    company.employee({.EMPLEADO = fmt::format("E{:06}", i)});
    company.salary(fmt::format("E{:06}", i), "2025-01-01", 1000000.0 + i);
  }
  return company;
}

// A SQLite suite database file holding the company.
inline void writeSqlite(const std::filesystem::path& file, const Company& company) {
  auto engine = suite::connect("sqlite:" + file.string(), suite::OpenMode::ReadWrite);
  engine->run("PRAGMA synchronous = OFF");
  company.load(*engine);
}

// The two ways a run builds its lines: on worker threads, a chunk of one employee each, and on
// the run's own thread alone (the environment of the child).
struct Workers {
  const char* what;
  std::vector<std::pair<std::string, std::string>> environment;
};
inline const Workers kWorkers[] = {
    {"workers on", {{"DORKA_WORKERS", "3"}, {"DORKA_CHUNK", "1"}}},
    {"workers off", {{"DORKA_WORKERS", "0"}}},
};

// The arguments of a run of the whole range over `database` into `output`.
inline std::vector<std::string> runArguments(const std::string& database,
                                             const std::filesystem::path& output,
                                             std::vector<std::string> more = {}) {
  std::vector<std::string> args{"generate", "--database", database, "--output", output.string(),
                                "--cutoff", "2026-12-31", "--from", "00",       "--to",
                                "99",       "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The file holds nothing but whole lines: every 521 bytes end with CR LF and no CR or LF
// stands elsewhere.
inline void expectWholeLines(const std::string& bytes) {
  ASSERT_EQ(bytes.size() % kLineBytes, 0u) << "a partial line at the end";
  for (std::size_t at = 0; at < bytes.size(); at += kLineBytes) {
    const std::string line = bytes.substr(at, kLineBytes);
    EXPECT_EQ(line.substr(519), "\r\n") << "line " << at / kLineBytes + 1;
    EXPECT_EQ(line.substr(0, 519).find_first_of("\r\n"), std::string::npos)
        << "line " << at / kLineBytes + 1;
  }
}

inline std::size_t lineCount(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::size_t>(size) / kLineBytes;
}

// "N lineas escritas en PATH" (closing message or interruption): N.
inline long linesReported(const std::string& text) {
  const std::size_t at = text.find(" lineas escritas en ");
  if (at == std::string::npos) return -1;
  std::size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  return std::stol(text.substr(start, at - start));
}

}  // namespace dorka::testing
