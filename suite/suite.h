#pragma once
// One session with the suite's database: the engine, the ACCESS:<table> and RELATE:<table>
// objects of the fifteen tables, bound to the buffers of the thread that opens it.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "suite/access.h"
#include "suite/bulk_lookups.h"
#include "suite/engine.h"
#include "suite/tables.h"

namespace dorka::suite {

template <class Record>
class Access final : public AccessBase {
 public:
  // Bound to the calling thread's buffer of the table.
  explicit Access(Engine& engine);

 protected:
  void clearBuffer() override { buffer_.clear(); }
  void loadColumn(int column, const Statement& row, int rowColumn) override;
  void keyValue(int column, Param& out) const override;

 private:
  Record& buffer_;
};

// The tables held whole of a session, by TableId (nullptr for the others), shared with the
// threads that build lines.
using WholeTables = std::array<std::shared_ptr<BulkLookup>, kTableCount>;

#define DORKA_ACCESS_MEMBER(table, key, bulk, columns) Access<table##Record> table;
#define DORKA_RELATE_MEMBER(table, key, bulk, columns) Relate table{#table};

class Suite {
 public:
  // Connects (see connect()); the ACCESS objects use the calling thread's buffers.
  static std::unique_ptr<Suite> open(std::string_view url, OpenMode mode);
  explicit Suite(std::unique_ptr<Engine> engine);
  ~Suite();
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;

  Engine& engine() { return *engine_; }

  // When the session is gone (the server restarted or ended it), connects again to the same
  // database once, with new ACCESS objects on the same buffers; true when it did. Throws
  // DatabaseError when the database cannot be reached again. A session made from an engine
  // (no URL) is never reconnected.
  bool reconnectIfLost();

  // One member per table, named as the table.
  struct AccessObjects {
    DORKA_SUITE_TABLES(DORKA_ACCESS_MEMBER, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
    // Every table, in the order of their description.
    std::array<AccessBase*, kTableCount> all();
  };
  struct RelateObjects {
    DORKA_SUITE_TABLES(DORKA_RELATE_MEMBER, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
    std::array<Relate*, kTableCount> all();
  };

  AccessObjects& ACCESS() { return *access_; }
  RelateObjects& RELATE() { return relate_; }

  // Opens / closes the fifteen relations, in the order ARE, ASCP, ..., VSY.
  void openAll();
  void closeAll();

  // A statement of the suite's own helpers, prepared once per session and kept by its text.
  Statement& prepared(const std::string& sql);

  // Whether key look-ups inside a read snapshot are served from rows read in bulk (the small
  // code tables held whole, the per-employee tables read in employee order). On by default;
  // the environment variable DORKA_LOOKUPS=per-key turns it off. The results are the same.
  void setBulkLookups(bool on);
  bool bulkLookups() const { return bulkLookups_; }
  // Gives up every bulk read; called before the snapshot ends, so no half-read result stays.
  void endBulkReading();
  // The salary-history helper's look-up from the bulk read: Unknown when the engine must say.
  Served latestSalary(std::string_view employee, HSLRecord& out);

  // One employee's rows of every table read in employee order, and of the salary history,
  // handed out of the bulk reading of the open snapshot so that another thread serves them.
  struct EmployeeRows {
    // Those of the tables read in employee order, each at its employeeOrderPlace().
    std::array<EmployeeGroup, kEmployeeOrderTableCount> tables;
    EmployeeGroup history;
    EmployeeGroup& of(int table) { return tables[employeeOrderPlace(table)]; }
    const EmployeeGroup& of(int table) const { return tables[employeeOrderPlace(table)]; }
    // The rows are no longer needed: the reading may use their storage again.
    void letGo() {
      for (EmployeeGroup& group : tables) group.rows.reset();
      history.rows.reset();
    }
  };
  // `keyOf(def)`: the employee's code as the look-ups of that table give it; `employee`: as
  // the salary-history helper does. A code no stored one can equal reads nothing, as there.
  void takeEmployeeRows(const std::function<std::string(const TableDef&)>& keyOf,
                        std::string_view employee, EmployeeRows& out);
  // The tables held whole in the open snapshot, read now if they were not yet (by TableId;
  // nullptr for the others): their look-ups may be shared with other threads. Throws
  // DatabaseError. Each is shared: it lives while any holder does, whatever this session does.
  WholeTables wholeTables();
  // The salary-history helper served from `group` (for the employee it was taken for) and
  // never from a bulk read of this session's own.
  void serveLatestSalaryFrom(const EmployeeGroup* group) {
    historyHanded_ = true;
    handedHistory_ = group;
  }
  // Back to this session's own bulk reading.
  void serveLatestSalaryFromBulk() {
    historyHanded_ = false;
    handedHistory_ = nullptr;
  }

 private:
  void bind(std::unique_ptr<Engine> engine);
  // The salary history read in employee order in the open snapshot, or nullptr.
  LatestSalaries* salaryHistory();

  std::string url_;
  OpenMode mode_ = OpenMode::ReadOnly;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<AccessObjects> access_;
  RelateObjects relate_;
  std::unordered_map<std::string, std::unique_ptr<Statement>> prepared_;
  bool bulkLookups_ = true;
  std::unique_ptr<LatestSalaries> latestSalaries_;
  std::uint64_t latestSalariesSnapshot_ = 0;
  bool historyHanded_ = false;
  const EmployeeGroup* handedHistory_ = nullptr;
};

#undef DORKA_RELATE_MEMBER
#undef DORKA_ACCESS_MEMBER

// What the database lacks of the fifteen tables and the columns the module reads, at most
// `limit` of them: "falta la tabla VSY", "la tabla EMP no tiene la columna CEDULA". Suite::open
// refuses a database with any. Throws DatabaseError when the catalogue cannot be read.
std::vector<std::string> schemaFaults(Engine& engine,
                                      std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace dorka::suite
