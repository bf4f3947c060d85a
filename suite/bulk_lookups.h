#pragma once
// Key look-ups served from rows read in bulk inside one read snapshot, instead of one statement
// per key: a small table held whole in memory, or a table read in employee order beside the
// employee stream. Each answers only where it is sure to agree with the engine's own match
// (codes equal once trailing blanks are removed, compared byte by byte; doubles compared as
// doubles); everywhere else it answers Unknown and the caller asks the engine key by key.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "suite/engine.h"
#include "suite/held_rows.h"
#include "suite/tables.h"

namespace dorka::suite {

// A held row seen through the Statement interface, so it loads as a fetched row does.
class HeldRowReader final : public Statement {
 public:
  HeldRowReader(HeldRowView row, int columns) : row_(row), columns_(columns) {}
  void execute(std::span<const Param>) override {}
  bool next() override { return false; }
  int columnCount() const override { return columns_; }
  std::string columnName(int) const override { return {}; }
  bool isNull(int column) const override { return row_.isNull(column); }
  std::string_view text(int column) const override { return row_.text(column); }
  double real(int column) const override { return row_.real(column); }

 private:
  HeldRowView row_;
  int columns_;
};

enum class Served {
  Found,    // the row is the one the engine would give
  Missing,  // the engine would find no row
  Unknown   // ask the engine
};

// One employee's rows of a table read in employee order, handed out of the bulk reading so
// that another thread, or a later moment, serves that employee's look-ups from them. The rows
// are shared with the reading; they are copied, and let go, on the thread that reads.
struct EmployeeGroup {
  bool known = false;    // false: only the engine can say which rows the employee has
  std::string employee;  // the employee's code, without trailing blanks
  SharedRows rows;
};

class BulkLookup {
 public:
  virtual ~BulkLookup() = default;
  // `key`: the values of the table's key columns, in key order, as the per-key statement would
  // bind them. On Found, `row` is the held row until the next call on the same thread.
  // A whole table's find() may be called from several threads at once.
  virtual Served find(std::span<const Param> key, HeldRowView& row) = 0;
  // A table read in employee order hands the employee's rows over to `out`, as its look-ups
  // of that employee would find them (and with the same effect on the reading). Any other
  // lookup hands over nothing it knows.
  virtual void takeGroup(std::string_view employee, EmployeeGroup& out);
};

// The look-ups of a table read in employee order, served from the group handed over for the
// current employee; another employee, or no group, is Unknown.
class HandedGroup final : public BulkLookup {
 public:
  explicit HandedGroup(const TableDef& def) : def_(def) {}
  void hand(const EmployeeGroup* group) { group_ = group; }
  Served find(std::span<const Param> key, HeldRowView& row) override;

 private:
  const TableDef& def_;
  const EmployeeGroup* group_ = nullptr;
};

// Rows of tables larger than this are never held: their look-ups go key by key.
inline constexpr std::size_t kHeldTableRowLimit = 50000;

// The whole table, read once (at most `rowLimit` rows; a larger table answers Unknown).
std::unique_ptr<BulkLookup> holdWholeTable(Engine& engine, const TableDef& def,
                                           std::size_t rowLimit = kHeldTableRowLimit);
// The table read in the order of its first key column (the employee), one employee's rows at
// a time; keys must come in that order to be served.
std::unique_ptr<BulkLookup> readInEmployeeOrder(Engine& engine, const TableDef& def);

// The day a salary-history row counts from: its FECHA as the program reads dates; no date, or
// a text that reads as none, is day 0, older than any dated row.
std::int32_t historyDay(bool null, std::string_view fecha);

// The salary history read in employee order: the latest row of each employee, by historyDay.
class LatestSalaries {
 public:
  explicit LatestSalaries(Engine& engine);
  ~LatestSalaries();
  // Found: `out` holds the employee's latest row; Missing: there is none.
  Served find(std::string_view employee, HSLRecord& out);
  // Hands the employee's rows over, as BulkLookup::takeGroup does.
  void take(std::string_view employee, EmployeeGroup& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// The latest row of an employee's salary history from the group handed over for `employee`:
// Unknown when the group is another employee's, unknown, or undecided.
Served latestSalaryOf(const EmployeeGroup& group, std::string_view employee, HSLRecord& out);

// The comparison both engines use for codes: trailing blanks removed, then byte order.
int compareCodes(std::string_view a, std::string_view b);

}  // namespace dorka::suite
