#include "suite/bulk_lookups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "suite/code_text.h"
#include "suite/day_number.h"

namespace dorka::suite {

namespace {

std::string columnList(const TableDef& def) {
  std::string names;
  for (const ColumnDef& column : def.columns) {
    names += (names.empty() ? "" : ", ") + std::string(column.name);
  }
  return names;
}

// Rows whose key columns can never equal a bound key are left out, as the engine says.
std::string keyFilters(const Engine& engine, const TableDef& def, std::span<const int> columns) {
  std::string where;
  for (int column : columns) {
    where +=
        fmt::format("{}{}", where.empty() ? "" : " AND ", engine.keyFilter(def.columns[column]));
  }
  return where;
}

// A double as a key: -0 and 0 are one value, as both engines compare them.
std::uint64_t doubleKey(double value) {
  if (value == 0) value = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void appendPart(std::string& key, std::string_view part) {
  const std::uint64_t size = part.size();
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(part);
}

// The key columns of a held row as one string; nullopt when no bound key can equal them.
std::optional<std::string> heldKey(const TableDef& def, const HeldRow& row) {
  std::string key;
  for (int column : def.primaryKey) {
    const HeldCell& cell = row[column];
    if (cell.null) return std::nullopt;
    if (def.columns[column].kind == ColumnKind::Real) {
      if (std::isnan(cell.real)) return std::nullopt;  // the engines differ on NaN
      const std::uint64_t bits = doubleKey(cell.real);
      appendPart(key, std::string_view(reinterpret_cast<const char*>(&bits), sizeof bits));
    } else {
      appendPart(key, withoutTrailingBlanks(cell.text));
    }
  }
  return key;
}

// The bound key values as the same string, into `key`; false when only the engine can say.
bool boundKey(const TableDef& def, std::span<const Param> values, std::string& key,
              std::size_t from = 0) {
  key.clear();
  if (values.size() != def.primaryKey.size()) return false;
  for (std::size_t i = from; i < values.size(); ++i) {
    const ColumnKind kind = def.columns[def.primaryKey[i]].kind;
    if (kind == ColumnKind::Real) {
      const double* number = std::get_if<double>(&values[i]);
      if (number == nullptr || std::isnan(*number)) return false;
      const std::uint64_t bits = doubleKey(*number);
      appendPart(key, std::string_view(reinterpret_cast<const char*>(&bits), sizeof bits));
    } else {
      const std::string* text = std::get_if<std::string>(&values[i]);
      if (text == nullptr || kind != ColumnKind::Code) return false;
      appendPart(key, withoutTrailingBlanks(*text));
    }
  }
  return true;
}

class WholeTable final : public BulkLookup {
 public:
  WholeTable(Engine& engine, const TableDef& def, std::size_t rowLimit) : def_(def) {
    auto statement = engine.prepare(fmt::format("SELECT {} FROM {} WHERE {}", columnList(def),
                                                def.name, keyFilters(engine, def, def.primaryKey)),
                                    true);
    statement->execute();
    while (statement->next()) {
      if (rows_.size() >= rowLimit) {
        statement->release();
        rows_.clear();
        index_.clear();
        tooLarge_ = true;
        return;
      }
      rows_.push_back(holdRow(*statement, def));
      if (auto key = heldKey(def, rows_.back())) {
        // Two rows under one key: which one the engine gives is its own choice.
        auto [place, added] = index_.try_emplace(std::move(*key), rows_.size() - 1);
        if (!added) place->second = kAmbiguous;
      }
    }
  }

  Served find(std::span<const Param> key, const HeldRow*& row) override {
    if (tooLarge_) return Served::Unknown;
    // Per thread: the workers that build lines look up in one held table at once.
    thread_local std::string wanted;  // kept: its storage serves every look-up
    if (!boundKey(def_, key, wanted)) return Served::Unknown;
    const auto place = index_.find(wanted);
    if (place == index_.end()) return Served::Missing;
    if (place->second == kAmbiguous) return Served::Unknown;
    row = &rows_[place->second];
    return Served::Found;
  }

 private:
  static constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);
  const TableDef& def_;
  std::vector<HeldRow> rows_;
  std::unordered_map<std::string, std::size_t> index_;
  bool tooLarge_ = false;
};

// The rows of a stream in the order of its employee column, as runs of one employee each, and
// how the stream ended: at its end, at a row out of that order, or in a failure (after the
// rows before it). The reading stays a run ahead of what was taken, as looking for an
// employee's rows always read the row after them. The rows come held, a batch at a time, from
// the thread that reads the statement ahead (one copy of each value, there); a statement that
// reads none ahead is read here row by row.
class EmployeeRuns {
 public:
  struct Run {
    enum class Kind { Rows, End, OutOfOrder, Failure } kind = Kind::Rows;
    std::string employee;  // without trailing blanks
    std::vector<HeldRow> rows;
    std::exception_ptr failure;
  };

  EmployeeRuns(Statement& statement, const TableDef& def) : statement_(statement), def_(def) {}

  // The next run, or how the stream ended (which stays the next one).
  Run& peek() {
    while (position_ == current_.size()) {
      for (HeldRow& row : rowsBack_) spareRows_.push_back(std::move(row));
      rowsBack_.clear();
      current_.clear();
      readRun(current_);
      position_ = 0;
    }
    return current_[position_];
  }
  // Past the run peek() gave (not past how the stream ended); `rows` (taken or not) serve as
  // storage again.
  void pop() {
    Run& run = current_[position_];
    if (run.kind != Run::Kind::Rows) return;
    for (HeldRow& row : run.rows) rowsBack_.push_back(std::move(row));
    run.rows.clear();
    ++position_;
  }
  void giveBack(std::vector<HeldRow>& rows) {
    for (HeldRow& row : rows) rowsBack_.push_back(std::move(row));
    rows.clear();
  }

 private:
  static Run ending(Run::Kind kind, std::exception_ptr failure = nullptr) {
    Run run;
    run.kind = kind;
    run.failure = std::move(failure);
    return run;
  }

  // One row into `row` (whose storage goes to the reading); false at the end. Throws what the
  // statement throws.
  bool readRow(HeldRow& row, std::string& key) {
    while (heldAt_ == held_.size()) {
      if (rowByRow_) {
        if (!statement_.next()) return false;
        holdRow(statement_, def_, row);
        key.assign(withoutTrailingBlanks(row[0].text));
        return true;
      }
      for (HeldRow& storage : held_) {
        if (!storage.empty() || spareRows_.empty()) continue;
        storage = std::move(spareRows_.back());
        spareRows_.pop_back();
      }
      heldAt_ = 0;
      switch (statement_.nextHeld(held_)) {
        case Statement::Held::Rows:
          break;
        case Statement::Held::End:
          held_.clear();
          return false;
        case Statement::Held::RowByRow:
          held_.clear();
          rowByRow_ = true;
          break;
      }
    }
    row.swap(held_[heldAt_++]);
    key.assign(withoutTrailingBlanks(row[0].text));
    return true;
  }
  HeldRow spareRow() {
    if (spareRows_.empty()) return {};
    HeldRow row = std::move(spareRows_.back());  // its cells keep their storage
    spareRows_.pop_back();
    return row;
  }

  // The next run, and how the stream ended if it did, added to `into`.
  void readRun(std::vector<Run>& into) {
    Run run;
    try {
      if (!primed_) {
        primed_ = true;
        next_ = spareRow();
        haveNext_ = readRow(next_, nextKey_);
      }
      if (!haveNext_) {
        into.push_back(ending(Run::Kind::End));
        return;
      }
      run.employee = nextKey_;
      run.rows.push_back(std::move(next_));
      for (;;) {
        HeldRow row = spareRow();
        std::string key;
        if (!readRow(row, key)) {
          into.push_back(std::move(run));
          into.push_back(ending(Run::Kind::End));
          return;
        }
        const int order = compareCodes(key, run.employee);
        if (order == 0) {
          run.rows.push_back(std::move(row));
          continue;
        }
        into.push_back(std::move(run));
        // The engine's order must be ours; should it not be, nothing more is served.
        if (order < 0) {
          into.push_back(ending(Run::Kind::OutOfOrder));
          return;
        }
        next_ = std::move(row);
        nextKey_ = std::move(key);
        return;
      }
    } catch (...) {
      if (!run.rows.empty()) into.push_back(std::move(run));
      into.push_back(ending(Run::Kind::Failure, std::current_exception()));
    }
  }

  Statement& statement_;
  const TableDef& def_;
  bool primed_ = false, haveNext_ = false;
  HeldRow next_;  // the first row of the next run
  std::string nextKey_;
  std::vector<HeldRow> held_;  // the batch being read
  std::size_t heldAt_ = 0;
  bool rowByRow_ = false;  // the statement holds no rows ahead: read with next()
  std::vector<HeldRow> spareRows_;
  std::vector<Run> current_;
  std::size_t position_ = 0;
  std::vector<HeldRow> rowsBack_;  // given back, for the spare rows
};

// The rows of a table in the order of its employee column, one employee's group at a time.
// Employees asked for in that order are served; an employee before the current group (out of
// order, or a code cut shorter) is Unknown.
class EmployeeGroups {
 public:
  EmployeeGroups(Engine& engine, const TableDef& def, std::span<const int> filterColumns,
                 std::string_view order)
      : statement_(
            engine.prepare(fmt::format("SELECT {} FROM {} WHERE {} ORDER BY {}", columnList(def),
                                       def.name, keyFilters(engine, def, filterColumns), order),
                           true)) {
    statement_->holdRowsAs(def);
    statement_->execute();
    runs_.emplace(*statement_, def);
    next();  // the first row is read now, and a failure there is this one's
  }
  ~EmployeeGroups() {
    runs_.reset();
    try {
      statement_->release();
    } catch (...) {
      // Releasing only frees; a failing session reports itself at its next command.
    }
  }
  EmployeeGroups(const EmployeeGroups&) = delete;
  EmployeeGroups& operator=(const EmployeeGroups&) = delete;

  // The employee's rows, or nullptr when only the engine can say.
  const std::vector<HeldRow>* group(std::string_view employee) {
    employee = withoutTrailingBlanks(employee);
    if (broken_) return nullptr;
    if (haveGroup_) {
      const int order = compareCodes(employee, groupKey_);
      if (order == 0) {
        if (handed_ != nullptr) keepHandedRows();
        return &group_;
      }
      if (order < 0) return nullptr;
    }
    handed_ = nullptr;  // whatever was handed over, the group it was is left behind
    runs_->giveBack(group_);
    for (;;) {
      EmployeeRuns::Run* run = next();
      if (run == nullptr) return nullptr;  // out of order
      if (run->kind != EmployeeRuns::Run::Kind::Rows) break;
      const int order = compareCodes(run->employee, employee);
      if (order > 0) break;
      if (order == 0) group_.swap(run->rows);
      runs_->pop();
      if (order == 0) {
        if (next() == nullptr) return nullptr;  // the row after them is out of order
        break;
      }
    }
    groupKey_.assign(employee);
    haveGroup_ = true;
    return &group_;
  }

  // The employee's rows into `out`, whose rows' storage serves again here. They move: the
  // stream is where serving the look-ups here would have left it, and should the same
  // employee be asked for again, its rows are copied back from `out`, which must hold them
  // until then, the next take() or keepHandedRows().
  void take(std::string_view employee, EmployeeGroup& out) {
    const std::vector<HeldRow>* rows = group(employee);
    out.known = rows != nullptr;
    if (rows == nullptr) return;
    out.employee.assign(groupKey_);
    runs_->giveBack(out.rows);
    out.rows.swap(group_);
    handed_ = &out;
  }

  // The rows handed over last are the group's again (copied back from where they went).
  void keepHandedRows() {
    if (handed_ == nullptr) return;
    group_ = handed_->rows;
    handed_ = nullptr;
  }

 private:
  // The next run, once the reading has gone as far as the last row taken and the one after:
  // nullptr when that row is out of order. A failure there is thrown; at the end, the
  // statement is let go.
  EmployeeRuns::Run* next() {
    EmployeeRuns::Run& run = runs_->peek();
    switch (run.kind) {
      case EmployeeRuns::Run::Kind::Rows:
        return &run;
      case EmployeeRuns::Run::Kind::End:
        if (!released_) {
          released_ = true;
          statement_->release();
        }
        return &run;
      case EmployeeRuns::Run::Kind::OutOfOrder:
        broken_ = true;
        return nullptr;
      case EmployeeRuns::Run::Kind::Failure:
        std::rethrow_exception(run.failure);
    }
    return nullptr;
  }

  std::unique_ptr<Statement> statement_;
  std::optional<EmployeeRuns> runs_;
  bool released_ = false;
  std::vector<HeldRow> group_;
  std::string groupKey_;
  bool haveGroup_ = false;
  const EmployeeGroup* handed_ = nullptr;  // where the current group's rows went, if they did
  bool broken_ = false;
};

std::string employeeOrder(const TableDef& def) {
  std::string order;
  for (int column : def.primaryKey) {
    order += (order.empty() ? "" : ", ") + std::string(def.columns[column].name);
  }
  return order;
}

// Whether a held key column equals the bound value, as the engine compares them.
bool sameKeyValue(const ColumnDef& column, const HeldCell& cell, const Param& value) {
  if (cell.null) return false;
  if (column.kind == ColumnKind::Real) {
    const double* number = std::get_if<double>(&value);
    return number != nullptr && cell.real == *number;
  }
  const std::string* text = std::get_if<std::string>(&value);
  return text != nullptr && compareCodes(cell.text, *text) == 0;
}

// Codes only: a real key column would need the engine's NaN rules.
bool servableInGroups(const TableDef& def) {
  return std::all_of(def.primaryKey.begin(), def.primaryKey.end(),
                     [&](int column) { return def.columns[column].kind == ColumnKind::Code; });
}

// The employee a key asks for, or nullptr when only the engine can say.
const std::string* keyEmployee(const TableDef& def, std::span<const Param> key) {
  if (key.size() != def.primaryKey.size()) return nullptr;
  return std::get_if<std::string>(&key[0]);
}

// The row of the employee's group that the rest of the key names.
Served findInGroup(const TableDef& def, const std::vector<HeldRow>& group,
                   std::span<const Param> key, const HeldRow*& row) {
  const HeldRow* match = nullptr;
  for (const HeldRow& candidate : group) {
    // The employee part is equal within the group: compare the rest.
    bool same = true;
    for (std::size_t i = 1; i < key.size() && same; ++i) {
      const int column = def.primaryKey[i];
      same = sameKeyValue(def.columns[column], candidate[column], key[i]);
    }
    if (!same) continue;
    if (match != nullptr) return Served::Unknown;  // two rows under one key
    match = &candidate;
  }
  if (match == nullptr) return Served::Missing;
  row = match;
  return Served::Found;
}

class EmployeeOrdered final : public BulkLookup {
 public:
  EmployeeOrdered(Engine& engine, const TableDef& def)
      : def_(def),
        groups_(engine, def, def.primaryKey, employeeOrder(def)),
        servable_(servableInGroups(def)) {}

  Served find(std::span<const Param> key, const HeldRow*& row) override {
    const std::string* employee = keyEmployee(def_, key);
    if (!servable_ || employee == nullptr) return Served::Unknown;
    const std::vector<HeldRow>* group = groups_.group(*employee);
    if (group == nullptr) return Served::Unknown;
    return findInGroup(def_, *group, key, row);
  }

  void takeGroup(std::string_view employee, EmployeeGroup& out) override {
    groups_.take(employee, out);
    if (!servable_) out.known = false;
  }
  void keepHandedRows() override { groups_.keepHandedRows(); }

 private:
  const TableDef& def_;
  EmployeeGroups groups_;
  bool servable_;
};

const std::vector<int> kHslEmployee{0};

}  // namespace

void BulkLookup::takeGroup(std::string_view, EmployeeGroup& out) {
  out.known = false;
  out.rows.clear();
}

Served HandedGroup::find(std::span<const Param> key, const HeldRow*& row) {
  const std::string* employee = keyEmployee(def_, key);
  if (employee == nullptr || group_ == nullptr || !group_->known ||
      compareCodes(*employee, group_->employee) != 0) {
    return Served::Unknown;
  }
  return findInGroup(def_, group_->rows, key, row);
}

std::int32_t historyDay(bool null, std::string_view fecha) {
  return null ? 0 : dayNumberFromIso(fecha);
}

int compareCodes(std::string_view a, std::string_view b) {
  return withoutTrailingBlanks(a).compare(withoutTrailingBlanks(b));
}

HeldRow holdRow(const Statement& row, const TableDef& def) {
  HeldRow held;
  holdRow(row, def, held);
  return held;
}

void holdRow(const Statement& row, const TableDef& def, HeldRow& held) {
  held.resize(def.columns.size());
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const int column = static_cast<int>(i);
    HeldCell& cell = held[i];
    cell.null = row.isNull(column);
    if (def.columns[i].kind == ColumnKind::Real) {
      cell.real = row.real(column);
    } else if (def.columns[i].kind == ColumnKind::Text) {
      assignHeldText(cell.text, row.text(column));
    } else {
      cell.text.assign(row.text(column));
    }
  }
}

std::unique_ptr<BulkLookup> holdWholeTable(Engine& engine, const TableDef& def,
                                           std::size_t rowLimit) {
  return std::make_unique<WholeTable>(engine, def, rowLimit);
}

std::unique_ptr<BulkLookup> readInEmployeeOrder(Engine& engine, const TableDef& def) {
  return std::make_unique<EmployeeOrdered>(engine, def);
}

// Ascending FECHA with NULLs first: an employee's latest row is the last of the group.
struct LatestSalaries::Stream {
  explicit Stream(Engine& engine)
      : groups(engine, tableDef("HSL"), kHslEmployee, "EMPLEADO, FECHA NULLS FIRST") {}
  EmployeeGroups groups;
};

LatestSalaries::LatestSalaries(Engine& engine) : stream_(std::make_unique<Stream>(engine)) {}
LatestSalaries::~LatestSalaries() = default;

namespace {

double loadedSalary(const HeldCell& cell) {
  return cell.null ? 0.0 : cell.real;
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The latest row of one employee's history rows.
Served latestOf(const std::vector<HeldRow>& group, HSLRecord& out) {
  if (group.empty()) return Served::Missing;
  const auto dayOf = [](const HeldRow& row) { return historyDay(row[1].null, row[1].text); };
  const HeldRow* latest = nullptr;
  std::int32_t latestDay = 0;
  for (const HeldRow& row : group) {
    const std::int32_t day = dayOf(row);
    if (latest == nullptr || day >= latestDay) latest = &row, latestDay = day;
  }
  // Rows on the latest day come in an order of the engine's choosing (rows without a date, or
  // with dates that read as none): served only when they read the same.
  for (const HeldRow& row : group) {
    if (dayOf(row) == latestDay && !sameBits(loadedSalary(row[2]), loadedSalary((*latest)[2]))) {
      return Served::Unknown;
    }
  }
  out.EMPLEADO = withoutTrailingBlanks((*latest)[0].text);
  out.FECHA = latestDay;
  out.SALARIO = loadedSalary((*latest)[2]);
  return Served::Found;
}

}  // namespace

Served LatestSalaries::find(std::string_view employee, HSLRecord& out) {
  const std::vector<HeldRow>* group = stream_->groups.group(employee);
  if (group == nullptr) return Served::Unknown;
  return latestOf(*group, out);
}

void LatestSalaries::take(std::string_view employee, EmployeeGroup& out) {
  stream_->groups.take(employee, out);
}

void LatestSalaries::keepHandedRows() {
  stream_->groups.keepHandedRows();
}

Served latestSalaryOf(const EmployeeGroup& group, std::string_view employee, HSLRecord& out) {
  if (!group.known || compareCodes(employee, group.employee) != 0) return Served::Unknown;
  return latestOf(group.rows, out);
}

}  // namespace dorka::suite
