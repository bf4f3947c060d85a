// The run over randomised hostile databases: a few hundred seeds on SQLite, a few on
// PostgreSQL. Whatever the tables hold, the run ends normally, writes one whole line per
// employee it counts, and every line has its columns at their offsets in the forms the rules
// give. Companies of values both engines hold alike give the same bytes on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "generate/text.h"
#include "generate/txn_file.h"
#include "tests/generate/engine_cases.h"
#include "tests/generate/line_checks.h"
#include "tests/support/process.h"
#include "tests/support/random_company.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using suite::EngineKind;

constexpr int kSqliteSeedsPerBlock = 40;
constexpr int kSqliteBlocks = 8;  // 320 seeds
constexpr int kPostgresSeeds = 6;
constexpr int kPortableSeeds = 4;

// Checks the lines one run added to the file, from line `from` on; returns how many it found.
void expectRunLines(const std::vector<std::string>& lines, std::size_t from,
                    const RunResult& result, std::uint16_t firstSequence,
                    const RandomParameters& p) {
  std::size_t at = from;
  if (p.headers && result.rowsWritten > 0) {  // a run without lines leaves the file as it was
    ASSERT_LT(at, lines.size()) << "no header line";
    EXPECT_EQ(lines[at].substr(0, 13), "Secuencia    ");
    EXPECT_EQ(lines[at].size(), kTxnLength);
    ++at;
  }
  ASSERT_EQ(lines.size() - at, static_cast<std::size_t>(result.rowsWritten))
      << "lines in the file and lines the run counted differ";
  const std::string workplace = encodeLine(text::fixed(text::fixed(p.workplace, 40), 30));
  std::uint16_t sequence = firstSequence;
  for (; at < lines.size(); ++at, ++sequence) {
    SCOPED_TRACE(fmt::format("line {}", at + 1));
    for (const std::string& fault : lineFaults(lines[at], sequence)) ADD_FAILURE() << fault;
    EXPECT_EQ(lines[at].substr(186, 30) + "\r\n", workplace) << "TXN:DSCLUGTRB";
  }
}

// Two runs over one company, the second appending with the caches of the first: the file,
// checked line by line, or empty when the test failed.
std::string runCompany(const RandomCompany& company, EngineKind kind, const fs::path& output) {
  SCOPED_TRACE(company.describe());
  TestDatabase db(kind);
  {
    auto engine = db.connect(suite::OpenMode::ReadWrite);
    company.load(*engine);
  }
  freshThreadState();
  Harness h(db.url(), output);
  const RandomParameters& p = company.parameters();
  setParameters(h.loc, p);

  std::size_t linesBefore = 0;
  for (int runNumber = 1; runNumber <= 2; ++runNumber) {
    SCOPED_TRACE(fmt::format("run {}", runNumber));
    h.loc.BRRACT = runNumber == 1 ? 1 : 0;
    // A first run that wrote no line made no file: the second adds to an empty one.
    if (runNumber == 2 && !fs::exists(output)) std::ofstream(output) << "";
    const std::uint16_t first = h.loc.NROCNS;
    const RunResult result = h.run();
    EXPECT_TRUE(h.view.stops.empty()) << h.view.stops.front();
    EXPECT_TRUE(result.status == RunStatus::Generated || result.status == RunStatus::NoEmployees ||
                result.status == RunStatus::NoSystemVariables)
        << static_cast<int>(result.status) << ": " << result.message;
    EXPECT_LE(result.rowsWritten, static_cast<std::int32_t>(company.employees()));
    const std::string bytes = h.bytes();
    EXPECT_EQ(bytes.size() % (kTxnLength + 2), 0u) << "a partial line";
    if (runNumber == 1 && result.rowsWritten == 0) {
      EXPECT_FALSE(fs::exists(output)) << "a run without lines made a file";
    }
    const auto lines = h.lines();
    // Without the row the run fails before any line: nothing is replaced (nor made), so there
    // is no file for a second run either.
    if (result.status == RunStatus::NoSystemVariables && runNumber == 1) {
      EXPECT_FALSE(fs::exists(output));
      break;
    }
    expectRunLines(lines, linesBefore, result, first, p);
    if (::testing::Test::HasFailure()) return {};
    linesBefore = lines.size();
  }
  return h.bytes();
}

// Seeds in blocks, so the blocks run side by side.
class RandomSqlite : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { freshThreadState(); }
  Scratch scratch_;
};
// DORKA_RANDOM_SEEDS_PER_BLOCK makes a longer soak of the same test.
int seedsPerBlock() {
  const char* text = std::getenv("DORKA_RANDOM_SEEDS_PER_BLOCK");
  return text ? std::max(1, std::atoi(text)) : kSqliteSeedsPerBlock;
}
TEST_P(RandomSqlite, EverySeedGivesWholeWellFormedLines) {
  const int perBlock = seedsPerBlock();
  for (int i = 0; i < perBlock && !HasFailure(); ++i) {
    const auto seed = static_cast<std::uint64_t>(GetParam() * perBlock + i);
    RandomCompany company({.engine = EngineKind::SQLite, .seed = seed});
    runCompany(company, EngineKind::SQLite, scratch_ / fmt::format("seed{}.txt", seed));
  }
}
INSTANTIATE_TEST_SUITE_P(Blocks, RandomSqlite, ::testing::Range(0, kSqliteBlocks));

class RandomPostgres : public RandomSqlite {};
TEST_P(RandomPostgres, EverySeedGivesWholeWellFormedLines) {
  // One seed each unless a soak asks for more.
  const int perSeed = std::getenv("DORKA_RANDOM_SEEDS_PER_BLOCK") ? seedsPerBlock() : 1;
  for (int i = 0; i < perSeed && !HasFailure(); ++i) {
    const auto seed = static_cast<std::uint64_t>(1000 + GetParam() * perSeed + i);
    RandomCompany company({.engine = EngineKind::PostgreSQL, .seed = seed});
    runCompany(company, EngineKind::PostgreSQL, scratch_ / fmt::format("seed{}.txt", seed));
  }
}
INSTANTIATE_TEST_SUITE_P(Seeds, RandomPostgres, ::testing::Range(0, kPostgresSeeds));

class RandomPortable : public RandomSqlite {};
// Both engines, one company: the same bytes.
void expectSameBytesOnBothEngines(std::uint64_t seed, const Scratch& scratch) {
  const std::string sqlite =
      runCompany(RandomCompany({.engine = EngineKind::SQLite, .seed = seed, .portable = true}),
                 EngineKind::SQLite, scratch / "sqlite.txt");
  const std::string postgres =
      runCompany(RandomCompany({.engine = EngineKind::PostgreSQL, .seed = seed, .portable = true}),
                 EngineKind::PostgreSQL, scratch / "postgres.txt");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto a = linesOf(sqlite), b = linesOf(postgres);
  ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    for (const TxnColumn& c : txnLayout()) {
      EXPECT_EQ(a[i].substr(c.offset, c.width), b[i].substr(c.offset, c.width))
          << "seed " << seed << " line " << i + 1 << " column " << c.name;
    }
  }
}

TEST_P(RandomPortable, BothEnginesGiveTheSameBytes) {
  const int perSeed = std::getenv("DORKA_RANDOM_SEEDS_PER_BLOCK") ? seedsPerBlock() : 1;
  for (int i = 0; i < perSeed && !HasFailure(); ++i) {
    expectSameBytesOnBothEngines(static_cast<std::uint64_t>(2000 + GetParam() * perSeed + i),
                                 scratch_);
  }
}
INSTANTIATE_TEST_SUITE_P(Seeds, RandomPortable, ::testing::Range(0, kPortableSeeds));

}  // namespace
}  // namespace dorka::testing
