/*
 * Runs a Suite without a database connection, on rows supplied from outside. Whole tables are
 * attached once, when the session is built; tables read in employee order are served from groups
 * that HandedRows refills at each hand() call. Behind the Suite stands an engine that knows its
 * kind, but throws NeedsConnection for any real database work.
 */
#include "suite/detached_session.h"

#include <utility>

namespace dorka::suite {

namespace {

// The engine of a detached session: there is no connection behind it.
class DetachedEngine final : public Engine {
 public:
  explicit DetachedEngine(EngineKind kind) : kind_(kind) {}
  EngineKind kind() const override { return kind_; }
  std::string describe() const override { return "(sin conexion)"; }
  std::unique_ptr<Statement> prepare(std::string_view, bool) override { throw NeedsConnection(); }
  void run(std::string_view) override { throw NeedsConnection(); }
  void beginReadSnapshot() override { throw NeedsConnection(); }
  void endReadSnapshot() override { throw NeedsConnection(); }
  void beginWrite() override { throw NeedsConnection(); }
  void commit() override { throw NeedsConnection(); }
  void rollback() override { throw NeedsConnection(); }
  std::unique_ptr<BulkInsert> bulkInsert(const TableDef&) override { throw NeedsConnection(); }
  std::string columnDefinition(const ColumnDef&) const override { throw NeedsConnection(); }
  std::vector<std::string> tableList() override { throw NeedsConnection(); }
  std::vector<std::string> columnList(const char*) override { throw NeedsConnection(); }
  bool namesTable(std::string_view, std::string_view) const override { throw NeedsConnection(); }
  std::string keyFilter(const ColumnDef&) const override { throw NeedsConnection(); }

 private:
  EngineKind kind_;
};

}  // namespace

// groups_ follows the order of ACCESS().all(). Tables not read in employee order keep a null
// entry, which hand() and the destructor use to skip them.
HandedRows::HandedRows(Suite& suite) : suite_(suite) {
  const std::array<AccessBase*, kTableCount> tables = suite_.ACCESS().all();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i]->def().bulkReading != BulkReading::EmployeeOrder) continue;
    groups_[i] = std::make_unique<HandedGroup>(tables[i]->def());
    tables[i]->serveFrom(groups_[i].get());
  }
  suite_.serveLatestSalaryFrom(nullptr);
}

// Detaches the tables while the groups still exist, as members are destroyed after this body. The
// suite must therefore outlive this object.
HandedRows::~HandedRows() {
  const std::array<AccessBase*, kTableCount> tables = suite_.ACCESS().all();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (groups_[i]) tables[i]->serveFrom(nullptr);
  }
  suite_.serveLatestSalaryFromBulk();
}

// Passes on addresses and copies nothing here. rows.of(i) must use the same table order as
// groups_.
void HandedRows::hand(const Suite::EmployeeRows& rows) {
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i]) groups_[i]->hand(&rows.of(static_cast<int>(i)));
  }
  suite_.serveLatestSalaryFrom(&rows.history);
}

namespace {

std::unique_ptr<Suite> detachedSuite(EngineKind kind, const WholeTables& wholeTables) {
  auto suite = std::make_unique<Suite>(std::make_unique<DetachedEngine>(kind));
  const std::array<AccessBase*, kTableCount> tables = suite->ACCESS().all();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i]->def().bulkReading == BulkReading::WholeTable) {
      // Only a raw pointer is handed over; ownership stays with wholeTables.
      tables[i]->serveFrom(wholeTables[i].get());
    }
  }
  return suite;
}

}  // namespace

// Relies on the members being initialised in this order: suite_ takes pointers from the
// wholeTables_ member, as the parameter is already moved from, and handed_ needs a finished suite.
DetachedSession::DetachedSession(EngineKind kind, WholeTables wholeTables)
    : wholeTables_(std::move(wholeTables)),
      suite_(detachedSuite(kind, wholeTables_)),
      handed_(*suite_) {}

DetachedSession::~DetachedSession() = default;

}  // namespace dorka::suite
