#include "suite/suite.h"

#include <cstdlib>

#include <fmt/format.h>

#include "suite/code_text.h"

namespace dorka::suite {

namespace {

bool holdsTable(const Engine& engine, const std::vector<std::string>& names, const char* table) {
  for (const std::string& name : names) {
    if (engine.namesTable(name, table)) return true;
  }
  return false;
}

void requireSuiteTables(Engine& engine) {
  const std::vector<std::string> names = engine.tableList();
  for (const TableDef& def : allTables()) {
    if (!holdsTable(engine, names, def.name)) {
      throw DatabaseError(fmt::format("La base de datos {} no es una base de datos de la nomina:",
                                      engine.describe()),
                          fmt::format("falta la tabla {}", def.name));
    }
  }
}

}  // namespace

std::unique_ptr<Suite> Suite::open(std::string_view url, OpenMode mode) {
  auto engine = connect(url, mode);
  requireSuiteTables(*engine);
  return std::make_unique<Suite>(std::move(engine));
}

Suite::Suite(std::unique_ptr<Engine> engine)
    : engine_(std::move(engine)),
      access_(new AccessObjects{
#define DORKA_ACCESS_OBJECT(table, key, bulk, columns) Access<table##Record>(*engine_),
          DORKA_SUITE_TABLES(DORKA_ACCESS_OBJECT, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_ACCESS_OBJECT
      }) {
  const char* lookups = std::getenv("DORKA_LOOKUPS");
  setBulkLookups(!(lookups && std::string_view(lookups) == "per-key"));
}

// The statements go before the engine they were prepared on.
Suite::~Suite() {
  latestSalaries_.reset();
  prepared_.clear();
  access_.reset();
}

#define DORKA_MEMBER_ADDRESS(table, key, bulk, columns) &table,

std::array<AccessBase*, kTableCount> Suite::AccessObjects::all() {
  return {DORKA_SUITE_TABLES(DORKA_MEMBER_ADDRESS, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)};
}

std::array<Relate*, kTableCount> Suite::RelateObjects::all() {
  return {DORKA_SUITE_TABLES(DORKA_MEMBER_ADDRESS, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)};
}

#undef DORKA_MEMBER_ADDRESS

void Suite::openAll() {
  for (Relate* relate : relate_.all()) relate->OpenRelation();
}

void Suite::closeAll() {
  for (Relate* relate : relate_.all()) relate->CloseRelation();
}

Statement& Suite::prepared(const std::string& sql) {
  auto& statement = prepared_[sql];
  if (!statement) statement = engine_->prepare(sql);
  return *statement;
}

void Suite::setBulkLookups(bool on) {
  bulkLookups_ = on;
  for (AccessBase* table : access_->all()) {
    table->setBulkReading(on ? table->def().bulkReading : BulkReading::None);
  }
  latestSalaries_.reset();
}

void Suite::endBulkReading() {
  for (AccessBase* table : access_->all()) table->endBulkReading();
  latestSalaries_.reset();
  latestSalariesSnapshot_ = 0;
}

Served Suite::latestSalary(std::string_view employee, HSLRecord& out) {
  if (!bulkLookups_) return Served::Unknown;
  const std::uint64_t snapshot = engine_->readSnapshot();
  if (snapshot == 0) {
    latestSalaries_.reset();
    return Served::Unknown;
  }
  if (!latestSalaries_ || latestSalariesSnapshot_ != snapshot) {
    latestSalaries_.reset();
    latestSalaries_ = std::make_unique<LatestSalaries>(*engine_);
    latestSalariesSnapshot_ = snapshot;
  }
  return latestSalaries_->find(employee, out);
}

}  // namespace dorka::suite
