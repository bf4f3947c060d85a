// The same data gives the same bytes on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "suite/demo_database.h"
#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

// Both engines side by side; the parameter is unused (the test runs once).
class EnginesAgree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: the file object keeps only the first 60 characters of a path.
    static int serial = 0;
    // The process id keeps test processes running side by side apart, and serial keeps the tests
    // of one process apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("dorka-ea-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The thread's file object is closed first, since its output lies in the folder removed next.
    freshThreadState();
    std::filesystem::remove_all(folder_);
  }

  // Loads each engine with `load`, runs with the same parameters, returns both files.
  template <class Load, class Configure>
  std::pair<std::string, std::string> bothEngines(Load load, Configure configure) {
    std::string bytes[2];
    int i = 0;
    for (auto kind : {suite::EngineKind::SQLite, suite::EngineKind::PostgreSQL}) {
      // The database lives for one pass of the loop; h is declared after it and so is destroyed
      // before it.
      TestDatabase db(kind);
      {
        auto engine = suite::connect(db.url(), suite::OpenMode::ReadWrite);
        load(*engine);
      }
      // Without this, rows buffered in the SQLite pass could answer the PostgreSQL pass, and the
      // comparison would prove nothing.
      freshThreadState();
      Harness h(db.url(), folder_ / ("out" + std::to_string(i) + ".txt"));
      configure(h.loc);
      // ASSERT_EQ cannot be used in a function that returns a value, so after a failed run the
      // loop carries on and the bytes are still compared.
      EXPECT_EQ(h.run().status, RunStatus::Generated);
      bytes[i++] = h.bytes();
    }
    return {bytes[0], bytes[1]};
  }

  std::filesystem::path folder_;
};

TEST_F(EnginesAgree, OnAFixtureWithPaddedCodesAccentsAndMissingRows) {
  Company company = Company::basic();
  company.add("ARE", {"A2", "Área de Producción"});
  Employee a{.EMPLEADO = "E1"};
  a.APELLIDO = "Núñez Peña";
  a.NOMBRE = "José María";
  a.AREA = "A2  ";
  a.CCOSTO = "CC9";
  // E1 has two salary dates, so the engines must also agree on which row counts and on how a
  // fraction such as .89 is read back.
  company.employee(a).salary("E1", "2020-01-01", 1000000).salary("E1", "2024-06-01", 1234567.89);
  Employee b{.EMPLEADO = "E2"};
  b.TIPO_SALARIO = "INT";
  b.F_NACIMIENTO = std::nullopt;
  company.employee(b).salary("E2", "2023-01-01", 987654.321);
  company.variable("E1", "NIVEL", "7").band("01", 7, 625000, 937500);
  company.amount("E1", "LEAS", "0001", 300000.5);
  auto [sqlite, postgres] = bothEngines([&](suite::Engine& e) { company.load(e); },
                                        [](Loc& loc) {
                                          loc.ASCLEA.store("LEAS");
                                          loc.CPTLEA.store("0001");
                                          loc.GENENC = 1;
                                        });
  // Two runs that both wrote nothing would compare equal, so emptiness is ruled out first.
  EXPECT_FALSE(sqlite.empty());
  EXPECT_EQ(sqlite, postgres);
}

TEST_F(EnginesAgree, OnTheDemoCompany) {
  auto [sqlite, postgres] = bothEngines(
      [](suite::Engine& e) { suite::buildDemoDatabase(e, {.employees = 300, .seed = 11}); },
      [](Loc& loc) {
        loc.RELSININI.store(suite::demo::RangeFrom);
        loc.RELSINFNL.store(suite::demo::RangeTo);
        loc.TBLNIV.store(suite::demo::LevelTable);
        loc.CDGVEP.store(suite::demo::LevelVariable);
        loc.CDGGAI.store(suite::demo::HayVariable);
        useDemoAssociations(loc);
        loc.GENENC = 1;
      });
  // 200 x 521 is 104,200 bytes: a floor that two short but equal files cannot pass.
  EXPECT_GT(sqlite.size(), 200u * 521u);
  EXPECT_EQ(sqlite, postgres);
}

}  // namespace
}  // namespace dorka::testing
