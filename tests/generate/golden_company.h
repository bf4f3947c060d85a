#pragma once
// The golden company (tests/golden/company.sql): a few employees whose whole file is
// tests/golden/curva_salarial.txt, with the run parameters that file was made with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "generate/loc.h"
#include "suite/engine.h"
#include "suite/schema.h"
#include "tests/generate/run_harness.h"

namespace dorka::testing {

inline const std::filesystem::path kGolden =
    std::filesystem::path(DORKA_SOURCE_DIR) / "tests" / "golden";

// The schema, then every statement of the fixture (one a line; comments and blank lines
// skipped).
inline void loadGoldenCompany(suite::Engine& engine) {
  suite::createSchema(engine);
  std::ifstream in(kGolden / "company.sql");
  ASSERT_TRUE(in) << "no " << (kGolden / "company.sql");
  engine.beginWrite();
  int statements = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("--")) continue;
    engine.run(line);
    ++statements;
  }
  engine.commit();
  EXPECT_EQ(statements, 38);
}

// The parameters of the golden file (besides the harness's: cut-off 2026-12-31, level table
// 01, variables NIVEL and HAY).
inline void useGoldenParameters(Loc& loc) {
  useDemoAssociations(loc);
  loc.RELSININI.store("00");
  loc.RELSINFNL.store("99");
  loc.DSCLUGTRB.store("Sede Central");
  loc.GENENC = 1;
  loc.NROCNS = 998;  // the sequence passes a thousand: its picture's comma shows
}

}  // namespace dorka::testing
