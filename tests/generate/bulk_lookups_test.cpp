// Look-ups served from rows read in bulk give the very bytes of look-ups made key by key, over
// seeded random companies that reach every cache and every missing-row path: padded codes,
// codes longer than their key columns, missing rows in every table, several salary rows without
// a date, codes that differ only by trailing blanks, employees with no rows at all.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "suite/bulk_lookups.h"
#include "suite/code_text.h"
#include "suite/day_number.h"
#include "suite/sqlite_stream_connections.h"
#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

using suite::EngineKind;

class RandomCompany {
 public:
  RandomCompany(unsigned seed, EngineKind kind)
      : random_(seed), sqlite_(kind == EngineKind::SQLite) {}

  Company build() {
    Company c;
    c.add("VSY", {25.0, "INT"});
    for (const char* variable : {"NIVEL", "HAY"}) c.add("VEP", {variable, variable});
    codeTable(c, "RSI", {"01", "02", "03 ", "04"}, 2);
    codeTable(c, "ARE", {"A1", "A2  ", "AREA", "AR", "A3"}, 2);
    codeTable(c, "CCO", {"CC1", "CC2 ", "CC3", "C"}, 3);
    codeTable(c, "OFI", {"OF1", "OF2", "OF3  ", "O"}, 2);
    codeTable(c, "CTB", {"IND", "FIJO", "OBRA", "FIJ"}, 2);
    codeTable(c, "TNM", {"MENS", "QUIN", "SEM", "MEN"}, 2);
    for (double level : {1.0, 2.0, 3.0, 3.5, 10.0, -0.0}) {
      if (chance(0.8)) c.band("01", level, 1000000 * (level + 1), 2500000 * (level + 1));
      if (chance(0.3)) c.band("02", level, 10, 20);
    }

    std::set<std::string> employees;
    const int count = 40 + pick(40);
    for (int i = 0; i < count; ++i) {
      std::string code = employeeCode(i);
      if (!employees.insert(std::string(suite::withoutTrailingBlanks(code))).second) continue;
      Employee e;
      e.EMPLEADO = code;
      e.APELLIDO = "Ap" + std::to_string(pick(5));
      e.Rel_Sindical = oneOf({"01", "02", "03", "03  ", "04", "09", ""});
      e.ESTADO = chance(0.1) ? "R" : "";
      e.AREA = oneOf({"A1", "A1  ", "A2", "AREA", "AREAX", "AR", "A9", ""});
      e.CCOSTO = oneOf({"CC1", "CC1 ", "CC2", "CC3", "CC9", "C", ""});
      e.OFICIO = oneOf({"OF1", "OF2", "OF3", "OF3 ", "OF9", "O"});
      e.TIPO_CONTRATO = oneOf({"IND", "IND  ", "FIJO", "FIJOS", "OBRA", "NADA", ""});
      e.TIPO_NOMINA = oneOf({"MENS", "MENS ", "MENSUAL", "QUIN", "SEM", "SEMA", "XX"});
      e.TIPO_SALARIO = oneOf({"ORD", "INT", "INT  "});
      if (chance(0.1)) e.F_ULT_AUMENTO.reset();
      c.employee(e);
      if (chance(0.1)) continue;  // no rows at all
      rowsOf(c, code);
    }
    return c;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string oneOf(std::vector<std::string> values) { return values[pick(values.size())]; }

  // Stored codes as they are, padded, or missing.
  void codeTable(Company& c, const char* table, std::vector<std::string> codes, int keep) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (static_cast<int>(i) >= keep && chance(0.4)) continue;
      const std::string description = std::string(table) + " " + std::to_string(i);
      if (std::string_view(table) == "CCO") {
        c.add(table, {codes[i], description, "PEP" + std::to_string(i)});
      } else if (std::string_view(table) == "OFI") {
        c.add(table, {"", codes[i], description});
        if (chance(0.5)) c.add(table, {"G1", codes[i], "otro grupo"});
      } else if (std::string_view(table) == "TNM") {
        c.add(table, {codes[i], description, 30.0, 1.0 + pick(2), chance(0.1) ? 0.0 : 30.0});
      } else {
        c.add(table, {codes[i], description});
      }
    }
  }

  // Codes in order and out of it, padded, and (SQLite only: PostgreSQL refuses them) longer
  // than the 20 characters of the key columns, some alike in their first 20.
  std::string employeeCode(int i) {
    std::string code = "E" + std::to_string(1000 + i * 7 + pick(5));
    if (chance(0.15)) code += "  ";
    if (sqlite_ && chance(0.1)) code = "E12345678901234567890" + std::to_string(pick(3));
    if (sqlite_ && chance(0.05)) code = "E1234567890123456789";
    return code;
  }

  // The employee's rows under the employee code as stored elsewhere: the same, padded or cut.
  void rowsOf(Company& c, const std::string& code) {
    const std::string bare(suite::withoutTrailingBlanks(code));
    auto keyed = [&] { return chance(0.2) ? bare + " " : bare.substr(0, 20); };
    // Employees alike in their first 20 characters share the rows stored under them.
    const std::string stored = bare.substr(0, 20);
    if (!storedEmployees_.insert(stored).second) return;
    const int salaries = pick(4);
    std::set<std::string> dates;
    for (int k = 0; k < salaries; ++k) {
      const std::string date = oneOf({"2020-01-01", "2022-06-30", "2024-12-31", "2019-02-28"});
      if (dates.insert(date).second) c.salary(keyed(), date, 1000000.0 + pick(9) * 123456.7);
    }
    // Rows without a date (SQLite only: a PostgreSQL key column is never NULL): alone, several,
    // with the same or different amounts.
    const int undated = sqlite_ && chance(0.4) ? 1 + pick(3) : 0;
    const double amount = 900000.0 + pick(3) * 1000;
    for (int k = 0; k < undated; ++k) {
      c.add("HSL", {keyed(), std::monostate{}, chance(0.5) ? amount : amount + k});
    }
    std::set<std::string> pairs;
    for (const auto& [association, concept_] :
         std::vector<std::pair<std::string, std::string>>{{"LEAS", "0001"},
                                                          {"PCAM", "0010"},
                                                          {"PCAM", "0020"},
                                                          {"SVEH", "0030"},
                                                          {"SVEH", "0040"},
                                                          {"FOND", "0100"}}) {
      if (chance(0.5)) {
        c.amount(keyed(), association, chance(0.2) ? concept_ + " " : concept_,
                 chance(0.1) ? 0.0 : pick(100) * 4321.5);
      }
    }
    if (chance(0.8))
      c.variable(keyed(), "NIVEL", oneOf({"1", "2", "3", " 3", "3.5", "10", "0", "-0", "x", ""}));
    if (chance(0.7)) c.variable(keyed(), "HAY", std::to_string(pick(900)));
    if (chance(0.2)) c.variable(keyed(), "OTRA", "z");
  }

  std::mt19937 random_;
  bool sqlite_;
  std::set<std::string> storedEmployees_;
};

class BulkLookups : public EngineCase {
 protected:
  // Two runs one after the other in one session (the caches carry over), on the company; the
  // look-ups are counted in the run's own session, which builds every line with no threads.
  std::string twoRuns(const std::string& url, bool bulk, std::int64_t& engineFetches,
                      std::int64_t& fetches, const Parallelism& parallelism = {}) {
    freshThreadState();
    Harness h(url, folder() / (bulk ? "bulk.txt" : "per-key.txt"));
    h.suite().setBulkLookups(bulk);
    useDemoAssociations(h.loc);
    h.loc.CPTMOT.store("0040 ");  // a trailing blank never counts in a key
    std::string bytes;
    for (int run = 0; run < 2; ++run) {
      RecordingView view;
      const RunResult result = h.run(parallelism, view);
      EXPECT_EQ(result.status, RunStatus::Generated) << result.message;
      bytes += h.bytes();
      h.loc.TBLNIV.store("02");  // the second run reads another band table
    }
    auto& a = h.suite().ACCESS();
    engineFetches = fetches = 0;
    for (suite::AccessBase* table : a.all()) {
      engineFetches += table->engineFetches();
      fetches += table->fetches();
    }
    return bytes;
  }
};

TEST_P(BulkLookups, RandomCompaniesWriteTheBytesOfKeyByKeyLookUps) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string url = loadedUrl(RandomCompany(seed, GetParam()).build());
    std::int64_t keyByKeyEngine = 0, keyByKey = 0, bulkEngine = 0, bulk = 0;
    const std::string expected = twoRuns(url, false, keyByKeyEngine, keyByKey);
    const std::uint64_t leased = suite::sqlite::streamsOnConnectionsOfTheirOwn();
    const std::string served = twoRuns(url, true, bulkEngine, bulk);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(served, expected);
    // Built on threads from the rows read in bulk: the same bytes again.
    std::int64_t ignored = 0;
    EXPECT_EQ(twoRuns(url, true, ignored, ignored, {.workers = 2, .chunk = 3}), expected);
    if (GetParam() == EngineKind::SQLite) {
      // Served from streams on connections of their own, and from streams all on the run's.
      EXPECT_GT(suite::sqlite::streamsOnConnectionsOfTheirOwn(), leased);
      std::int64_t sharedEngine = 0, shared = 0;
      suite::sqlite::setStreamConnectionLimit(0);
      const std::uint64_t before = suite::sqlite::streamsOnConnectionsOfTheirOwn();
      EXPECT_EQ(twoRuns(url, true, sharedEngine, shared, {.workers = 2, .chunk = 3}), expected);
      EXPECT_EQ(suite::sqlite::streamsOnConnectionsOfTheirOwn(), before);
      suite::sqlite::setStreamConnectionLimit(suite::sqlite::kDefaultStreamConnections);
    }
    // The same look-ups were asked for; served in bulk, few of them reach the engine.
    EXPECT_EQ(bulk, keyByKey);
    EXPECT_EQ(keyByKeyEngine, keyByKey);
    EXPECT_LT(bulkEngine, keyByKey / 4);
  }
}

// A table larger than the held-table limit, or read outside a snapshot, is asked key by key.
TEST_P(BulkLookups, OutsideASnapshotEveryLookUpReachesTheEngine) {
  const std::string url = loadedUrl(Company::basic());
  auto s = suite::Suite::open(url, suite::OpenMode::ReadOnly);
  suite::CTB.clear();
  suite::CTB.CODIGO = "IND";
  EXPECT_EQ(s->ACCESS().CTB.FetchByKey(suite::Key::CTBLLAVE), 0);
  EXPECT_EQ(s->ACCESS().CTB.engineFetches(), 1);
  s->engine().beginReadSnapshot();
  suite::CTB.clear();
  suite::CTB.CODIGO = "IND  ";
  EXPECT_EQ(s->ACCESS().CTB.FetchByKey(suite::Key::CTBLLAVE), 0);
  EXPECT_EQ(suite::CTB.DESCRIPCION, "Indefinido");
  suite::CTB.CODIGO = "INDE";
  EXPECT_EQ(s->ACCESS().CTB.FetchByKey(suite::Key::CTBLLAVE), 35);
  EXPECT_EQ(s->ACCESS().CTB.engineFetches(), 1);  // both served from the held table
  s->endBulkReading();
  s->engine().endReadSnapshot();
  EXPECT_EQ(s->ACCESS().CTB.FetchByKey(suite::Key::CTBLLAVE), 35);
  EXPECT_EQ(s->ACCESS().CTB.engineFetches(), 2);
}

// Undated salary rows tie: the engine picks one, so only rows that read the same are served.
TEST(LatestSalaries, TiedRowsAreServedOnlyWhenTheyReadTheSame) {
  TestDatabase db(EngineKind::SQLite);
  Company c = Company::basic();
  c.add("HSL", {"E1", std::monostate{}, 10.0}).add("HSL", {"E1", std::monostate{}, 10.0});
  c.add("HSL", {"E2", std::monostate{}, 10.0}).add("HSL", {"E2 ", std::monostate{}, 20.0});
  c.salary("E3", "2020-01-01", 5.0).add("HSL", {"E3", std::monostate{}, 7.0});
  {
    auto engine = suite::connect(db.url(), suite::OpenMode::ReadWrite);
    c.load(*engine);
  }
  auto engine = suite::connect(db.url(), suite::OpenMode::ReadOnly);
  engine->beginReadSnapshot();
  suite::LatestSalaries latest(*engine);
  suite::HSLRecord row;
  EXPECT_EQ(latest.find("E0", row), suite::Served::Missing);
  EXPECT_EQ(latest.find("E1", row), suite::Served::Found);
  EXPECT_EQ(row.SALARIO, 10.0);
  EXPECT_EQ(latest.find("E2", row), suite::Served::Unknown);
  EXPECT_EQ(latest.find("E3  ", row), suite::Served::Found);
  EXPECT_EQ(row.SALARIO, 5.0);
  EXPECT_EQ(row.FECHA, dayNumberFromIso("2020-01-01"));
  EXPECT_EQ(latest.find("E1", row), suite::Served::Unknown);  // behind the stream: the engine's
}

// A table without collations sorts a tab below a blank, where codes without their trailing
// blanks sort it above: once a row comes out of that order, the employee whose rows end before
// it, and every one after, is left to the engine. Inside a snapshot (rows read ahead on a
// thread of their own) and outside one (read where they are asked for) alike.
TEST(LatestSalaries, AfterARowOutOfOrderEveryEmployeeIsTheEngines) {
  for (const bool inSnapshot : {true, false}) {
    SCOPED_TRACE(inSnapshot ? "in a snapshot" : "outside a snapshot");
    TestDatabase db(EngineKind::SQLite);
    {
      auto engine = suite::connect(db.url(), suite::OpenMode::ReadWrite);
      engine->run("CREATE TABLE HSL (EMPLEADO, FECHA, SALARIO)");
      engine->run(
          "INSERT INTO HSL VALUES ('E0', '2020-01-01', 1.0), ('E1' || char(9), '2020-01-01', "
          "2.0), ('E1 ', '2020-01-01', 3.0), ('E2', '2020-01-01', 4.0)");
    }
    auto engine = suite::connect(db.url(), suite::OpenMode::ReadOnly);
    if (inSnapshot) engine->beginReadSnapshot();
    suite::LatestSalaries latest(*engine);
    suite::HSLRecord row;
    EXPECT_EQ(latest.find("E0", row), suite::Served::Found);
    EXPECT_EQ(row.SALARIO, 1.0);
    EXPECT_EQ(latest.find("E0" + std::string(1, '\t'), row), suite::Served::Missing);
    // Its row is held, but the row after it is out of order.
    EXPECT_EQ(latest.find("E1" + std::string(1, '\t'), row), suite::Served::Unknown);
    EXPECT_EQ(latest.find("E2", row), suite::Served::Unknown);
  }
}

// The rows of a stream come in batches (SQLite: a few hundred rows, PostgreSQL: a cursor's
// thousand), each grouped by employee where it was read; an employee's rows that go on in the
// next batch, or the one after, are still one group. Employees of 1 to 2,500 rows with texts of
// every length; each latest salary is the one the test put last, and the rows of a held table
// read back as they were stored.
TEST_P(BulkLookups, AnEmployeesRowsThatGoOnInTheNextBatchesAreOneGroup) {
  const std::vector<int> rowsOf = {1, 255, 256, 257, 3, 999, 1000, 1001, 2500, 1, 700};
  Company c = Company::basic();
  std::map<std::string, double> latest;
  for (std::size_t e = 0; e < rowsOf.size(); ++e) {
    const std::string employee = fmt::format("E{:03}", e);
    for (int i = 0; i < rowsOf[e]; ++i) {
      const double amount = 1000.0 * static_cast<double>(e) + i;
      c.salary(employee, *isoFromDayNumber(dayNumberFromIso("2000-01-01") + i), amount);
      latest[employee] = amount;
    }
  }
  const std::string url = loadedUrl(c);
  for (const bool inSnapshot : {true, false}) {
    SCOPED_TRACE(inSnapshot ? "in a snapshot" : "outside a snapshot");
    // Every group taken is kept to the end, past the reading and the engine: the reading must
    // not reuse rows still shared, nor let go of what they are read from (PostgreSQL's fetched
    // results) while they are.
    std::vector<suite::EmployeeGroup> kept;
    {
      auto engine = suite::connect(url, suite::OpenMode::ReadOnly);
      if (inSnapshot) engine->beginReadSnapshot();
      suite::LatestSalaries history(*engine);
      suite::HSLRecord row;
      for (const auto& [employee, amount] : latest) {
        ASSERT_EQ(history.find(employee, row), suite::Served::Found) << employee;
        EXPECT_EQ(row.EMPLEADO, employee);
        EXPECT_EQ(row.SALARIO, amount) << employee;
        // Taken, the same rows serve the look-ups of another thread.
        suite::EmployeeGroup group;
        history.take(employee, group);
        ASSERT_TRUE(group.known);
        EXPECT_EQ(group.rows.size(),
                  static_cast<std::size_t>(rowsOf[std::stoul(employee.substr(1))]));
        EXPECT_EQ(suite::latestSalaryOf(group, employee, row), suite::Served::Found);
        EXPECT_EQ(row.SALARIO, amount);
        kept.push_back(std::move(group));
      }
      EXPECT_EQ(history.find("E999", row), suite::Served::Missing);
    }
    ASSERT_EQ(kept.size(), latest.size());
    const std::int32_t firstDay = dayNumberFromIso("2000-01-01");
    for (const suite::EmployeeGroup& group : kept) {
      const std::size_t e = std::stoul(group.employee.substr(1));
      ASSERT_EQ(group.rows.size(), static_cast<std::size_t>(rowsOf[e])) << group.employee;
      for (std::size_t i = 0; i < group.rows.size(); ++i) {
        const auto at = static_cast<std::int32_t>(i);
        ASSERT_EQ(suite::compareCodes(group.rows[i].text(0), group.employee), 0);
        ASSERT_EQ(dayNumberFromIso(group.rows[i].text(1)), firstDay + at)
            << group.employee << " row " << i;
        ASSERT_EQ(group.rows[i].real(2), 1000.0 * static_cast<double>(e) + static_cast<double>(i))
            << group.employee << " row " << i;
      }
    }
  }
}

INSTANTIATE_ENGINE_CASES(BulkLookups);

}  // namespace
}  // namespace dorka::testing
