/*
 * Builds a throw-away suite database for a test and hands out read-only sessions on it. The
 * constructor obtains a new database, creates the schema and fills five lookup tables over one
 * read-write session, which closes before the constructor returns; open() then connects again from
 * the stored URL. With SQLite the file lives in the object's temporary folder. With PostgreSQL the
 * database name comes back through an out parameter, and the destructor passes it on to be
 * dropped; an empty name marks the SQLite case.
 */
#include "suite/ui/tests/lookup_database.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "suite/schema.h"

namespace dorka::testing {

namespace {

std::string postgresServer() {
  const char* url = std::getenv("DORKA_TEST_PG");
  return url ? url : "";
}

// The server's URL names its maintenance database; another database on the same server.
std::string postgresUrlFor(const std::string& name) {
  std::string url = postgresServer();
  const std::string maintenance = "/postgres";
  const std::size_t at = url.find(maintenance, url.find("://") + 3);
  if (at == std::string::npos) throw std::runtime_error("DORKA_TEST_PG has no /postgres: " + url);
  url.replace(at, maintenance.size(), "/" + name);
  return url;
}

void fillLookupTables(suite::Engine& engine) {
  using suite::tableDef;
  using suite::TableWriter;
  engine.beginWrite();
  TableWriter rsi(engine, tableDef("RSI"));
  rsi.insert({std::string("01"), std::string("Sindicato Nacional")});
  rsi.insert({std::string("02"), std::string("Sindicato de Base")});
  rsi.insert({std::string("05"), std::string("Pacto Colectivo")});
  rsi.insert({std::string("10"), std::string("Convencion Diez")});
  // As text "9" sorts after "10", although it is the smaller number; with "ABC" the codes also
  // differ in length.
  rsi.insert({std::string("9"), std::string("Relacion Nueve")});
  rsi.insert({std::string("ABC"), std::string("Codigo de tres")});
  TableWriter tim(engine, tableDef("TIM"));
  tim.insert({std::string("01"), 1.0, std::string("Nivel Uno"), 1000000.0, 2000000.0});
  tim.insert({std::string("01"), 2.0, std::string("Nivel Dos"), 2000000.0, 3000000.0});
  tim.insert({std::string("02"), 1.0, std::string("Directivos"), 5000000.0, 9000000.0});
  TableWriter vep(engine, tableDef("VEP"));
  vep.insert({std::string("HAY"), std::string("Evaluacion HAY")});
  vep.insert({std::string("NIVEL"), std::string("Nivel salarial")});
  TableWriter aso(engine, tableDef("ASO"));
  aso.insert({std::string("LEAS"), std::string("Leasing")});
  aso.insert({std::string("PCAM"), std::string("Prima de Campo")});
  aso.insert({std::string("SVEH"), std::string("Sostenimiento")});
  TableWriter ascp(engine, tableDef("ASCP"));
  ascp.insert({std::string("LEAS"), std::string("0001"), std::string("Leasing Mensual")});
  ascp.insert({std::string("PCAM"), std::string("0010"), std::string("Prima Nomina")});
  ascp.insert({std::string("PCAM"), std::string("0020"), std::string("Prima Obra")});
  ascp.insert({std::string("SVEH"), std::string("0030"), std::string("Vehiculo")});
  ascp.insert({std::string("SVEH"), std::string("0040"), std::string("Moto")});
  // ZZZZ has no row in ASO, unlike the other codes here.
  ascp.insert({std::string("ZZZZ"), std::string("0099"), std::string("Sin asociacion")});
  engine.commit();
}

}  // namespace

bool postgresAvailable() {
  return !postgresServer().empty();
}

std::string freshDatabase(TestEngine engine, const QTemporaryDir& folder,
                          std::string& postgresName) {
  if (engine == TestEngine::SQLite) {
    static std::atomic<int> counter{0};
    return "sqlite:" + folder.path().toStdString() + "/suite" + std::to_string(++counter) + ".db";
  }
  static std::atomic<int> counter{0};
  // The process id keeps test programs that share a server apart, the counter the databases of one
  // program: process 4321 makes dorka_ui_4321_1, then dorka_ui_4321_2.
  postgresName = "dorka_ui_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  auto server = suite::connect(postgresServer(), suite::OpenMode::ReadWrite);
  // Process ids come round again, so an earlier run may have left this name behind.
  server->run("DROP DATABASE IF EXISTS " + postgresName);
  server->run("CREATE DATABASE " + postgresName);
  return postgresUrlFor(postgresName);
}

void dropPostgresDatabase(const std::string& name) {
  if (name.empty()) return;
  // The destructor of LookupDatabase calls this, and an exception leaving a destructor ends the
  // program.
  try {
    auto server = suite::connect(postgresServer(), suite::OpenMode::ReadWrite);
    // FORCE ends sessions still connected to the database, which would otherwise make the server
    // refuse the drop.
    server->run("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  } catch (const suite::DatabaseError&) {
    // The throw-away server goes away with the test run in any case.
  }
}

LookupDatabase::LookupDatabase(TestEngine engine) {
  url_ = freshDatabase(engine, folder_, postgresName_);
  auto writer = suite::connect(url_, suite::OpenMode::ReadWrite);
  suite::createSchema(*writer);
  fillLookupTables(*writer);
}

LookupDatabase::~LookupDatabase() {
  dropPostgresDatabase(postgresName_);
}

std::unique_ptr<suite::Suite> LookupDatabase::open() const {
  return suite::Suite::open(url_, suite::OpenMode::ReadOnly);
}

}  // namespace dorka::testing
