#include "suite/bulk_lookups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "suite/code_text.h"
#include "suite/day_number.h"
#include "suite/thread_owner.h"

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
std::optional<std::string> heldKey(const TableDef& def, HeldRowView row) {
  std::string key;
  for (int column : def.primaryKey) {
    if (row.isNull(column)) return std::nullopt;
    if (def.columns[column].kind == ColumnKind::Real) {
      if (std::isnan(row.real(column))) return std::nullopt;  // the engines differ on NaN
      const std::uint64_t bits = doubleKey(row.real(column));
      appendPart(key, std::string_view(reinterpret_cast<const char*>(&bits), sizeof bits));
    } else {
      appendPart(key, withoutTrailingBlanks(row.text(column)));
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
      rows_.hold(*statement, def);
      if (auto key = heldKey(def, rows_[rows_.size() - 1])) {
        // Two rows under one key: which one the engine gives is its own choice.
        auto [place, added] = index_.try_emplace(std::move(*key), rows_.size() - 1);
        if (!added) place->second = kAmbiguous;
      }
    }
  }

  Served find(std::span<const Param> key, HeldRowView& row) override {
    if (tooLarge_) return Served::Unknown;
    // Per thread: the workers that build lines look up in one held table at once.
    thread_local std::string wanted;  // kept: its storage serves every look-up
    if (!boundKey(def_, key, wanted)) return Served::Unknown;
    const auto place = index_.find(wanted);
    if (place == index_.end()) return Served::Missing;
    if (place->second == kAmbiguous) return Served::Unknown;
    row = rows_[place->second];
    return Served::Found;
  }

 private:
  static constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);
  const TableDef& def_;
  HeldRows rows_;
  std::unordered_map<std::string, std::size_t> index_;
  bool tooLarge_ = false;
};

// The rows of a stream in the order of its employee column, as runs of one employee each, and
// how the stream ended: at its end, at a row out of that order, or in a failure (after the
// rows before it). The reading stays a run ahead of what was taken, as looking for an
// employee's rows always read the row after them. The rows come held and grouped by employee,
// a batch at a time, from the thread that reads the statement ahead (each value read once,
// there: copied from SQLite, left where libpq fetched it); a statement that reads none ahead
// is read and grouped here row by row.
// A run shares its batch's rows; only an employee's rows that go on in the next batch are
// copied, into one.
class EmployeeRuns {
 public:
  struct Run {
    enum class Kind { Rows, End, OutOfOrder, Failure } kind = Kind::Rows;
    std::string employee;  // without trailing blanks
    SharedRows rows;
    std::exception_ptr failure;
  };

  EmployeeRuns(Statement& statement, const TableDef& def)
      : statement_(statement), def_(def), batch_(unsharedBatch()) {}

  // The next run, or how the stream ended (which stays the next one).
  Run& peek() {
    if (!haveRun_) {
      readRun(run_);
      haveRun_ = true;
    }
    return run_;
  }
  // Past the run peek() gave (not past how the stream ended).
  void pop() {
    owner_.check();
    if (run_.kind != Run::Kind::Rows) return;
    run_.rows.reset();
    haveRun_ = false;
  }

 private:
  // Rows read with next() into one batch: up to this many, and no more once they hold this
  // many bytes (such a statement may stand on rows too large to read ahead).
  static constexpr std::size_t kRowByRow = 64, kRowByRowBytes = 64 << 10;

  // Storage that no run handed out shares any more, emptied, or new storage. The batches are
  // shared, copied and let go on the thread that owns the session alone (other threads only
  // read the rows of those they are given), so that a count of one is sure.
  std::shared_ptr<HeldBatch> unsharedBatch() {
    owner_.check();
    for (const std::shared_ptr<HeldBatch>& batch : batches_) {
      if (batch.use_count() == 1) {
        batch->clear();
        return batch;
      }
    }
    return batches_.emplace_back(std::make_shared<HeldBatch>());
  }

  static SharedRows shared(const std::shared_ptr<HeldBatch>& batch, std::size_t first,
                           std::size_t count) {
    return {std::shared_ptr<const HeldRows>(batch, &batch->rows), first, count};
  }

  // The next batch into batch_; false once the stream has ended (end_ says how). Throws what
  // the statement throws.
  bool readBatch() {
    batch_.reset();
    batch_ = unsharedBatch();
    HeldBatch& batch = *batch_;
    groupAt_ = 0;
    if (!rowByRow_) {
      switch (statement_.nextHeld(batch)) {
        case Statement::Held::Rows:
          return true;
        case Statement::Held::End:
          return false;
        case Statement::Held::RowByRow:
          rowByRow_ = true;
          break;
      }
    }
    try {
      while (!statementDone_ && batch.rows.size() < kRowByRow &&
             batch.rows.bytes() < kRowByRowBytes) {
        statementDone_ = !statement_.next();
        if (!statementDone_) batch.hold(statement_, def_);
      }
    } catch (...) {
      if (batch.groups.empty()) throw;
      failure_ = std::current_exception();  // after the rows before it
    }
    return !batch.groups.empty();
  }

  // The next run, or how the stream ended, into `run`.
  void readRun(Run& run) {
    run.kind = Run::Kind::Rows;
    run.employee.clear();
    run.rows.reset();
    run.failure = nullptr;
    bool started = false;
    std::shared_ptr<HeldBatch> joined;  // the rows of a run that goes on in the next batches
    try {
      for (;;) {
        if (groupAt_ == batch_->groups.size()) {
          if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
          if (ended_ || !readBatch()) {
            ended_ = true;
            if (!started) run.kind = Run::Kind::End;
            return;  // an End comes after this run
          }
        }
        const HeldBatch::Group& group = batch_->groups[groupAt_];
        if (started) {
          const int order = compareCodes(group.employee, run.employee);
          if (order > 0) return;
          // The engine's order must be ours; should it not be, nothing more is served.
          if (order < 0) {
            outOfOrder_ = true;
            return;
          }
          if (!joined) {
            joined = unsharedBatch();  // neither batch_ nor the run's batch: both are shared
            run.rows.appendTo(joined->rows);
          }
          joined->rows.append(batch_->rows, group.first, group.count);
          run.rows = shared(joined, 0, joined->rows.size());
        } else if (outOfOrder_) {
          run.kind = Run::Kind::OutOfOrder;
          return;
        } else {
          run.employee.assign(group.employee);
          run.rows = shared(batch_, group.first, group.count);
          started = true;
        }
        ++groupAt_;
      }
    } catch (...) {
      if (started) {
        failure_ = std::current_exception();  // after this run
        groupAt_ = batch_->groups.size();
        return;
      }
      run.kind = Run::Kind::Failure;
      run.failure = std::current_exception();
    }
  }

  ThreadOwner owner_;  // the thread that shares the batches, and alone counts their holders
  Statement& statement_;
  const TableDef& def_;
  std::vector<std::shared_ptr<HeldBatch>> batches_;  // every batch's storage, shared or not
  std::shared_ptr<HeldBatch> batch_;                 // the batch being read, from groupAt_
  std::size_t groupAt_ = 0;
  bool rowByRow_ = false;       // the statement holds no rows ahead: read with next()
  bool statementDone_ = false;  // and next() said there are no more
  bool ended_ = false, outOfOrder_ = false;
  std::exception_ptr failure_;  // to be met after the run before it
  Run run_;
  bool haveRun_ = false;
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
  const SharedRows* group(std::string_view employee) {
    employee = withoutTrailingBlanks(employee);
    if (broken_) return nullptr;
    if (haveGroup_) {
      const int order = compareCodes(employee, groupKey_);
      if (order == 0) return &group_;
      if (order < 0) return nullptr;
    }
    group_.reset();  // the group before is left behind
    for (;;) {
      EmployeeRuns::Run* run = next();
      if (run == nullptr) return nullptr;  // out of order
      if (run->kind != EmployeeRuns::Run::Kind::Rows) break;
      const int order = compareCodes(run->employee, employee);
      if (order > 0) break;
      if (order == 0) group_ = std::move(run->rows);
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

  // The employee's rows into `out`, shared: the stream is where serving the look-ups here
  // would have left it, and serves that employee here as well.
  void take(std::string_view employee, EmployeeGroup& out) {
    const SharedRows* rows = group(employee);
    out.known = rows != nullptr;
    if (rows == nullptr) {
      out.rows.reset();
      return;
    }
    out.employee.assign(groupKey_);
    out.rows = *rows;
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
  SharedRows group_;
  std::string groupKey_;
  bool haveGroup_ = false;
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
bool sameKeyValue(const ColumnDef& column, HeldRowView row, int at, const Param& value) {
  if (row.isNull(at)) return false;
  if (column.kind == ColumnKind::Real) {
    const double* number = std::get_if<double>(&value);
    return number != nullptr && row.real(at) == *number;
  }
  const std::string* text = std::get_if<std::string>(&value);
  return text != nullptr && compareCodes(row.text(at), *text) == 0;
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
Served findInGroup(const TableDef& def, const SharedRows& group, std::span<const Param> key,
                   HeldRowView& row) {
  bool found = false;
  for (std::size_t at = 0; at < group.size(); ++at) {
    const HeldRowView candidate = group[at];
    // The employee part is equal within the group: compare the rest.
    bool same = true;
    for (std::size_t i = 1; i < key.size() && same; ++i) {
      const int column = def.primaryKey[i];
      same = sameKeyValue(def.columns[column], candidate, column, key[i]);
    }
    if (!same) continue;
    if (found) return Served::Unknown;  // two rows under one key
    found = true;
    row = candidate;
  }
  return found ? Served::Found : Served::Missing;
}

class EmployeeOrdered final : public BulkLookup {
 public:
  EmployeeOrdered(Engine& engine, const TableDef& def)
      : def_(def),
        groups_(engine, def, def.primaryKey, employeeOrder(def)),
        servable_(servableInGroups(def)) {}

  Served find(std::span<const Param> key, HeldRowView& row) override {
    const std::string* employee = keyEmployee(def_, key);
    if (!servable_ || employee == nullptr) return Served::Unknown;
    const SharedRows* group = groups_.group(*employee);
    if (group == nullptr) return Served::Unknown;
    return findInGroup(def_, *group, key, row);
  }

  void takeGroup(std::string_view employee, EmployeeGroup& out) override {
    groups_.take(employee, out);
    if (!servable_) out.known = false;
  }

 private:
  const TableDef& def_;
  EmployeeGroups groups_;
  bool servable_;
};

const std::vector<int> kHslEmployee{0};

}  // namespace

void BulkLookup::takeGroup(std::string_view, EmployeeGroup& out) {
  out.known = false;
  out.rows.reset();
}

Served HandedGroup::find(std::span<const Param> key, HeldRowView& row) {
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

double loadedSalary(HeldRowView row) {
  return row.isNull(2) ? 0.0 : row.real(2);
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The latest row of one employee's history rows.
Served latestOf(const SharedRows& group, HSLRecord& out) {
  if (group.empty()) return Served::Missing;
  const auto dayOf = [](HeldRowView row) { return historyDay(row.isNull(1), row.text(1)); };
  std::size_t latest = 0;
  std::int32_t latestDay = dayOf(group[0]);
  for (std::size_t at = 1; at < group.size(); ++at) {
    const std::int32_t day = dayOf(group[at]);
    if (day >= latestDay) latest = at, latestDay = day;
  }
  // Rows on the latest day come in an order of the engine's choosing (rows without a date, or
  // with dates that read as none): served only when they read the same.
  const double salary = loadedSalary(group[latest]);
  for (std::size_t at = 0; at < group.size(); ++at) {
    if (dayOf(group[at]) == latestDay && !sameBits(loadedSalary(group[at]), salary)) {
      return Served::Unknown;
    }
  }
  out.EMPLEADO = withoutTrailingBlanks(group[latest].text(0));
  out.FECHA = latestDay;
  out.SALARIO = salary;
  return Served::Found;
}

}  // namespace

Served LatestSalaries::find(std::string_view employee, HSLRecord& out) {
  const SharedRows* group = stream_->groups.group(employee);
  if (group == nullptr) return Served::Unknown;
  return latestOf(*group, out);
}

void LatestSalaries::take(std::string_view employee, EmployeeGroup& out) {
  stream_->groups.take(employee, out);
}

Served latestSalaryOf(const EmployeeGroup& group, std::string_view employee, HSLRecord& out) {
  if (!group.known || compareCodes(employee, group.employee) != 0) return Served::Unknown;
  return latestOf(group.rows, out);
}

}  // namespace dorka::suite
