/*
 * Opens a payroll database, refuses it when its schema lacks a table or column, and keeps one
 * session on it. The engine underlies everything: the table objects, the prepared statements and
 * the salary history all work through it, so they are dropped before it is replaced. Look-ups in
 * bulk depend on the engine's read snapshot, whose number decides whether the salary history
 * already held may still be used. Employee rows and whole tables can be handed out of that reading
 * to other holders.
 */
#include "suite/suite.h"

#include <algorithm>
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

std::string notSuiteDatabase(const Engine& engine) {
  return fmt::format("La base de datos {} no es una base de datos de la nomina:",
                     engine.describe());
}

// A limit of 1 ends the check at the first fault, which becomes the detail of the error.
void requireSuiteTables(Engine& engine) {
  const std::vector<std::string> faults = schemaFaults(engine, 1);
  if (!faults.empty()) throw DatabaseError(notSuiteDatabase(engine), faults.front());
}

}  // namespace

// Missing tables are listed before missing columns, and a missing table adds no column faults. The
// limit is tested before each addition: with limit 1 and two tables missing, the first is added
// and the next pass returns. A limit of 0 returns an empty list whatever the schema lacks.
std::vector<std::string> schemaFaults(Engine& engine, std::size_t limit) {
  std::vector<std::string> faults;
  const std::vector<std::string> names = engine.tableList();
  for (const TableDef& def : allTables()) {
    if (faults.size() >= limit) return faults;
    if (!holdsTable(engine, names, def.name))
      faults.push_back(fmt::format("falta la tabla {}", def.name));
  }
  // Rows are mapped to the records by column name: a column that is not there would read as
  // blank or zero on every row, and the file would look right.
  for (const TableDef& def : allTables()) {
    if (!holdsTable(engine, names, def.name)) continue;
    const std::vector<std::string> columns = engine.columnList(def.name);
    for (const ColumnDef& column : def.columns) {
      if (faults.size() >= limit) return faults;
      const bool found = std::any_of(columns.begin(), columns.end(), [&](const std::string& name) {
        return sameIdentifier(name, column.name);
      });
      if (!found) {
        faults.push_back(fmt::format("la tabla {} no tiene la columna {}", def.name, column.name));
      }
    }
  }
  return faults;
}

std::unique_ptr<Suite> Suite::open(std::string_view url, OpenMode mode) {
  auto engine = connect(url, mode);
  requireSuiteTables(*engine);
  auto suite = std::make_unique<Suite>(std::move(engine));
  suite->url_ = url;
  suite->mode_ = mode;
  return suite;
}

Suite::Suite(std::unique_ptr<Engine> engine) {
  bind(std::move(engine));
  // Only the exact value "per-key" turns bulk look-ups off; an unset variable or any other text
  // leaves them on.
  const char* lookups = std::getenv("DORKA_LOOKUPS");
  setBulkLookups(!(lookups && std::string_view(lookups) == "per-key"));
}

// The new ACCESS objects do not have the session's bulk setting yet, so callers follow this with
// setBulkLookups(). References got earlier from prepared() or ACCESS() dangle afterwards.
void Suite::bind(std::unique_ptr<Engine> engine) {
  latestSalaries_.reset();
  prepared_.clear();
  access_.reset();
  engine_ = std::move(engine);
  access_.reset(new AccessObjects{
#define DORKA_ACCESS_OBJECT(table, key, bulk, columns) Access<table##Record>(*engine_),
      DORKA_SUITE_TABLES(DORKA_ACCESS_OBJECT, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_ACCESS_OBJECT
  });
}

bool Suite::reconnectIfLost() {
  if (url_.empty() || !engine_->connectionLost()) return false;
  // The new engine is connected and checked before bind() touches the session, so a throw here
  // leaves the old objects in place.
  auto engine = connect(url_, mode_);
  requireSuiteTables(*engine);
  bind(std::move(engine));
  setBulkLookups(bulkLookups_);
  return true;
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
  // If prepare() throws, the empty entry stays in the map and the next call with the same text
  // tries again. The map owns statements by pointer, so adding others does not move one already
  // returned.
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
  // 0 is the number salaryHistory() takes to mean that no snapshot is open.
  latestSalariesSnapshot_ = 0;
}

LatestSalaries* Suite::salaryHistory() {
  if (!bulkLookups_) return nullptr;
  const std::uint64_t snapshot = engine_->readSnapshot();
  if (snapshot == 0) {
    latestSalaries_.reset();
    return nullptr;
  }
  if (!latestSalaries_ || latestSalariesSnapshot_ != snapshot) {
    // The old history goes before the new one is built, so the two never coexist, and a throwing
    // constructor leaves none. For example, one built in snapshot 3 is dropped here once the
    // engine reports 4.
    latestSalaries_.reset();
    latestSalaries_ = std::make_unique<LatestSalaries>(*engine_);
    latestSalariesSnapshot_ = snapshot;
  }
  return latestSalaries_.get();
}

Served Suite::latestSalary(std::string_view employee, HSLRecord& out) {
  // While a group is handed over, a null one answers Unknown and does not fall back to this
  // session's own reading.
  if (historyHanded_) {
    return handedHistory_ == nullptr ? Served::Unknown
                                     : latestSalaryOf(*handedHistory_, employee, out);
  }
  LatestSalaries* history = salaryHistory();
  return history == nullptr ? Served::Unknown : history->find(employee, out);
}

void Suite::takeEmployeeRows(const std::function<std::string(const TableDef&)>& keyOf,
                             std::string_view employee, EmployeeRows& out) {
  const std::array<AccessBase*, kTableCount> tables = access_->all();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableDef& def = tables[i]->def();
    if (def.bulkReading != BulkReading::EmployeeOrder) continue;
    EmployeeGroup& group = out.of(static_cast<int>(i));
    // Cleared before the key is tested, so a table skipped below reads as not known instead of
    // showing the previous employee's answer.
    group.known = false;
    group.rows.reset();  // nothing kept from the employee before
    const std::string key = keyOf(def);
    if (!isStorableText(key)) continue;
    if (BulkLookup* bulk = tables[i]->readInBulk()) bulk->takeGroup(key, group);
  }
  out.history.known = false;
  out.history.rows.reset();
  if (!isStorableText(employee)) return;
  if (LatestSalaries* history = salaryHistory()) history->take(employee, out.history);
}

WholeTables Suite::wholeTables() {
  WholeTables held{};
  const std::array<AccessBase*, kTableCount> tables = access_->all();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i]->def().bulkReading == BulkReading::WholeTable && tables[i]->readInBulk()) {
      held[i] = tables[i]->sharedBulkRead();
    }
  }
  return held;
}

}  // namespace dorka::suite
