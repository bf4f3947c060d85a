// The whole file of a small company, byte for byte: tests/golden/company.sql is loaded into a
// fresh database and the run's file must be tests/golden/curva_salarial.txt, every column of
// every line (its values were checked by hand against the company once; see the comment at the
// end of this file). On both engines, and with the lines built on the run's thread or on others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "generate/line_builders.h"
#include "generate/txn.h"
#include "tests/generate/engine_cases.h"
#include "tests/generate/golden_company.h"
#include "tests/generate/run_harness.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

class GoldenFile : public EngineCase {};

TEST_P(GoldenFile, TheWholeFileOfTheFixtureCompany) {
  const std::string expected = readFile(kGolden / "curva_salarial.txt");
  ASSERT_EQ(expected.size(), 4 * (kTxnLength + 2)) << "the header and three lines";
  TestDatabase db(GetParam());
  {
    auto engine = db.connect(suite::OpenMode::ReadWrite);
    loadGoldenCompany(*engine);
  }
  for (const Parallelism& p : {Parallelism{.workers = 0}, Parallelism{.workers = 2, .chunk = 1}}) {
    SCOPED_TRACE(fmt::format("{} threads besides the run's", p.workers));
    freshThreadState();
    const fs::path output = folder() / "curva.txt";
    Harness h(db.url(), output);
    useGoldenParameters(h.loc);
    RecordingView view;
    const RunResult result = h.run(p, view);
    EXPECT_EQ(result.status, RunStatus::Generated);
    EXPECT_EQ(result.rowsWritten, 3);
    const std::string bytes = h.bytes();
    if (bytes != expected) {
      // Kept for a look (dorka show): which column differs is plain to see there.
      const fs::path kept = fs::temp_directory_path() / "dorka-golden-actual.txt";
      fs::copy_file(output, kept, fs::copy_options::overwrite_existing);
      const auto lines = linesOf(bytes), wanted = linesOf(expected);
      for (std::size_t i = 0; i < lines.size() && i < wanted.size(); ++i) {
        for (const TxnColumn& c : txnLayout()) {
          EXPECT_EQ(column(lines[i], c.name), column(wanted[i], c.name))
              << "line " << i + 1 << ", column " << c.name;
        }
      }
      ADD_FAILURE() << "the file differs from " << (kGolden / "curva_salarial.txt")
                    << "; it was kept in " << kept;
    }
  }
  freshThreadState();
}

INSTANTIATE_ENGINE_CASES(GoldenFile);

}  // namespace
}  // namespace dorka::testing

// Checked by hand against tests/golden/company.sql (cut-off 2026-12-31, workplace "Sede
// Central", first sequence 998, the header line first):
// - E001, Muñoz Peña José (the ñ and é one byte each in Windows-1252): sequence 998; salary
//   3,450,000 (the later of two) / (1 x 30) x 30 = 3450 thousand; leasing 500; total 3950;
//   field bonuses 200 + 100 = 300; vehicle 140,000 / 14 x 30 + 50,000 = 350; level 3, band
//   2000-4000 thousand, 3,450,000 / 4,000,000 = 86.25 %; HAY 420; last raise 202503; born
//   19800520, hired 20100301: 46 years 7 months (4607) and 16 years 10 months (1610) by
//   d / 365.25 with both days counted; PEP-0001.
// - E002, Garcia Lucia: integral ("I"): 10,000,000 (2024-12-01, later than 2023-06-01) x 1.25
//   = 12500; no allowances; level 5, 12,500,000 / 9,000,000 = 138.89 %; 5101 and 2704.
// - E004, Lopez Andres: sequence "1,000"; fortnightly, 1,200,000 / (1 x 15) x 30 = 2400;
//   motorcycle only, 80; level 7 has no band: 0 %, limits 0; no HAY variable: blank; no birth
//   date: no date shown and an age "N02" cannot show (##11); no last raise: blank; hired
//   2023-02-28: 0310.
// - E003 (status R) and E005 (union relation Z9, outside 00-99) have no line.
