/*
 * Reads table rows into a typed record buffer, either one row by primary key or row after row from
 * a free query. A keyed read takes its key from the buffer, asks the rows held in bulk first and
 * turns to a prepared statement only when they cannot answer. A query must be opened with
 * SetQuery, which maps result columns to table columns, before NextRow delivers rows. AccessBase
 * does this without knowing the record type; Access<Record> moves single values between buffer,
 * parameters and rows. The status, error texts and statements are shared state, tied to one thread
 * by owner_.
 */
#include "suite/access.h"

#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

#include "suite/bulk_lookups.h"
#include "suite/code_text.h"
#include "suite/day_number.h"
#include "suite/record_layout.h"
#include "suite/suite.h"

namespace dorka::suite {

namespace {

constexpr int kFound = 0;
constexpr int kRecordNotFound = 35;
constexpr int kEndOfRows = 33;
constexpr int kQueryFailed = 90;

struct KeyInfo {
  const char* table;
  std::optional<Key> key = std::nullopt;  // none: the table is not read by key
  const char* name = "";
};

// DORKA_KEY_AND_NAME expands to two initializers, so the single key argument fills both the key
// and name fields.
constexpr KeyInfo kKeys[] = {
#define DORKA_KEY_INFO(table, key, bulk, columns) {#table, key},
#define DORKA_KEY_AND_NAME(key) Key::key, #key
    DORKA_SUITE_TABLES(DORKA_KEY_INFO, DORKA_KEY_AND_NAME, DORKA_SUITE_NOTHING)
#undef DORKA_KEY_AND_NAME
#undef DORKA_KEY_INFO
};

const KeyInfo& keyInfo(Key key) {
  for (const KeyInfo& info : kKeys) {
    if (info.key && *info.key == key) return info;
  }
  throw std::invalid_argument(fmt::format("unknown key {}", static_cast<int>(key)));
}

std::string columnList(const TableDef& def) {
  std::string names;
  for (const ColumnDef& column : def.columns) {
    names += (names.empty() ? "" : ", ") + std::string(column.name);
  }
  return names;
}

// The placeholders follow the order of def.primaryKey, the order in which FetchByKey fills its
// values. Key columns A and B give "A = ? AND B = ?".
std::string selectByKey(const TableDef& def) {
  std::string where;
  for (int column : def.primaryKey) {
    where += fmt::format("{}{} = ?", where.empty() ? "" : " AND ", def.columns[column].name);
  }
  return fmt::format("SELECT {} FROM {} WHERE {}", columnList(def), def.name, where);
}

// Gives up the rest of a result however the caller leaves.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Statement& statement) : statement_(statement) {}
  ~ReleaseOnExit() {
    try {
      statement_.release();
    } catch (...) {
      // Releasing only frees; a failing session reports itself at its next command.
    }
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  Statement& statement_;
};

}  // namespace

AccessBase::AccessBase(Engine& engine, const TableDef& def) : engine_(engine), def_(def) {}

AccessBase::~AccessBase() = default;

// The caller puts the key values into the buffer first. Returns 0 with the whole row loaded, or 35
// with the buffer untouched; engine errors pass through as exceptions.
int AccessBase::FetchByKey(Key key) {
  owner_.check();
  if (!checkedKey_ || *checkedKey_ != key) {  // a table is fetched by one key, over and over
    const KeyInfo& info = keyInfo(key);
    if (!sameIdentifier(info.table, def_.name)) {
      throw std::invalid_argument(fmt::format("the key {}:{} does not belong to table {}",
                                              info.table, info.name, def_.name));
    }
    // Remembered only after the table check has passed, so a key of another table throws at every
    // call.
    checkedKey_ = key;
  }
  std::vector<Param>& values = keyValues_;  // kept: its strings' storage serves every fetch
  values.resize(def_.primaryKey.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    keyValue(def_.primaryKey[i], values[i]);
    // A text no stored code can equal is not sent: PostgreSQL would refuse it or cut it short.
    if (const auto* text = std::get_if<std::string>(&values[i]); text && !isStorableText(*text)) {
      // Leaves before either counter moves, so such a key counts as no fetch at all.
      return kRecordNotFound;
    }
  }
  ++fetches_;
  // Both 0 and 35 are final answers from the held rows; only a negative result sends the fetch on
  // to the engine.
  if (const int served = fetchFromBulk(values); served >= 0) return served;
  if (!fetch_) fetch_ = engine_.prepare(selectByKey(def_));
  ++engineFetches_;
  // Stands before execute so that a failing execute, a missing row and a throwing loadColumn all
  // release the kept statement for its next use.
  ReleaseOnExit release(*fetch_);
  fetch_->execute(values);
  if (!fetch_->next()) return kRecordNotFound;
  // One index serves both sides because selectByKey lists the columns in the order of
  // def_.columns.
  for (int column = 0; column < static_cast<int>(def_.columns.size()); ++column) {
    loadColumn(column, *fetch_, column);
  }
  return kFound;
}

void AccessBase::setBulkReading(BulkReading mode) {
  endBulkReading();
  bulkReading_ = mode;
}

void AccessBase::endBulkReading() {
  bulk_.reset();
  bulkSnapshot_ = 0;
}

// Held rows are valid for one snapshot only. With rows read under snapshot 7, a call under 7
// reuses them, a call under 8 drops and rereads them, and 0 drops them and returns null.
BulkLookup* AccessBase::readInBulk() {
  owner_.check();
  if (bulkReading_ == BulkReading::None) return nullptr;
  const std::uint64_t snapshot = engine_.readSnapshot();
  if (snapshot == 0) {
    endBulkReading();
    return nullptr;
  }
  if (!bulk_ || bulkSnapshot_ != snapshot) {
    // Dropping first means that a read that throws leaves nothing held and the snapshot at 0, so
    // the next call starts afresh.
    endBulkReading();
    bulk_ = bulkReading_ == BulkReading::WholeTable ? holdWholeTable(engine_, def_)
                                                    : readInEmployeeOrder(engine_, def_);
    bulkSnapshot_ = snapshot;
  }
  return bulk_.get();
}

// Returns 0 or 35 when the held rows settle the question, and -1 when there are none or they
// cannot tell. A lookup set in servedFrom_ takes precedence over this object's own bulk reading.
int AccessBase::fetchFromBulk(const std::vector<Param>& values) {
  BulkLookup* bulk = servedFrom_ != nullptr ? servedFrom_ : readInBulk();
  if (bulk == nullptr) return -1;
  HeldRowView row;
  switch (bulk->find(values, row)) {
    case Served::Found: {
      const HeldRowReader reader(row, static_cast<int>(def_.columns.size()));
      for (int column = 0; column < static_cast<int>(def_.columns.size()); ++column) {
        loadColumn(column, reader, column);
      }
      return kFound;
    }
    case Served::Missing:
      return kRecordNotFound;
    case Served::Unknown:
      break;
  }
  return -1;
}

// Wraps FetchByKey to record the outcome for later inquiry. A missing row is reported by the
// return value, whereas an engine failure is recorded as 90 and then thrown on.
int AccessBase::Fetch(Key key) {
  try {
    const int status = FetchByKey(key);
    errorCode_ = status;
    if (status == kFound) {
      error_.clear();
    } else {
      error_ = fmt::format("Registro no encontrado en la tabla {}", def_.name);
    }
    fileError_.clear();
    return status;
  } catch (const DatabaseError& error) {
    errorCode_ = kQueryFailed;
    error_ = fmt::format("Error en la lectura de la tabla {}", def_.name);
    fileError_ = error.engineText();
    failure_ = withDetail(error_ + ": " + error.reason(), fileError_);
    throw;
  }
}

// Unlike Fetch, an engine failure here is returned as 90 and kept in queryFailure_, not thrown.
// The caller must look at this status, since NextRow without an open query answers 33, the same as
// at the end of the rows.
int AccessBase::SetQuery(std::string_view sql, std::vector<Param> params) {
  owner_.check();
  queryColumns_.clear();
  query_.reset();
  queryFailure_.reset();
  try {
    query_ = engine_.prepare(sql, true);
    query_->execute(params);
  } catch (const DatabaseError& error) {
    query_.reset();
    queryFailure_ = error;
    errorCode_ = kQueryFailed;
    error_ = fmt::format("Error en la consulta de la tabla {}", def_.name);
    fileError_ = error.engineText();
    failure_ = withDetail(error_ + ": " + error.reason(), fileError_);
    return errorCode_;
  }
  // Result columns find their table columns by name once; the first of a name wins.
  std::vector<bool> taken(def_.columns.size(), false);
  for (int i = 0; i < query_->columnCount(); ++i) {
    const std::string name = query_->columnName(i);
    int match = -1;
    for (std::size_t c = 0; c < def_.columns.size(); ++c) {
      if (!taken[c] && sameIdentifier(name, def_.columns[c].name)) {
        match = static_cast<int>(c);
        taken[c] = true;
        break;
      }
    }
    // One entry per result column, -1 where nothing matches. For table columns A, B and a result
    // B, X, B the map is 1, -1, -1.
    queryColumns_.push_back(match);
  }
  errorCode_ = 0;
  error_.clear();
  fileError_.clear();
  return 0;
}

int AccessBase::NextRow() {
  owner_.check();
  if (!query_) return kEndOfRows;
  try {
    if (!query_->next()) return kEndOfRows;
  } catch (const DatabaseError& error) {
    // A failing engine is never the end of the rows: the caller hears of it.
    errorCode_ = kQueryFailed;
    error_ = fmt::format("Error en la consulta de la tabla {}", def_.name);
    fileError_ = error.engineText();
    failure_ = withDetail(error_ + ": " + error.reason(), fileError_);
    throw;
  }
  // Columns the query does not select are not loaded below, so they would otherwise carry values
  // over from the previous row. At the end of the rows this is not reached and the buffer is left
  // alone.
  clearBuffer();
  for (std::size_t i = 0; i < queryColumns_.size(); ++i) {
    if (queryColumns_[i] >= 0) loadColumn(queryColumns_[i], *query_, static_cast<int>(i));
  }
  return 0;
}

std::int64_t AccessBase::Records() {
  owner_.check();
  if (!count_) count_ = engine_.prepare(fmt::format("SELECT COUNT(*) FROM {}", def_.name));
  ReleaseOnExit release(*count_);
  count_->execute();
  if (!count_->next()) return 0;
  const std::string_view text = count_->text(0);
  std::int64_t rows = 0;
  // The text belongs to the statement, so it is parsed before release runs at return. Text that is
  // not a number leaves rows at 0.
  std::from_chars(text.data(), text.data() + text.size(), rows);
  return rows;
}

template <class Record>
Access<Record>::Access(Engine& engine)
    : AccessBase(engine, tableDef(RecordLayout<Record>::id)),
      buffer_(RecordLayout<Record>::buffer()) {}

// `column` is the position in the table and picks the member; `rowColumn` is the position in the
// result. They are equal for keyed fetches but can differ for queries. A null number is stored as
// 0.0 and a null date as day 0.
template <class Record>
void Access<Record>::loadColumn(int column, const Statement& row, int rowColumn) {
  const Member<Record>& member = RecordLayout<Record>::members[column];
  switch (member.kind) {
    case ColumnKind::Code:
      // The engines differ in padding (CHAR(n) pads, TEXT keeps what was stored); blanks at
      // the end of a code carry no meaning, so both read without them.
      buffer_.*member.text = withoutTrailingBlanks(row.text(rowColumn));
      break;
    case ColumnKind::Text:
      assignHeldText(buffer_.*member.text, row.text(rowColumn));
      break;
    case ColumnKind::Real:
      buffer_.*member.real = row.isNull(rowColumn) ? 0.0 : row.real(rowColumn);
      break;
    case ColumnKind::Date:
      buffer_.*member.day = row.isNull(rowColumn) ? 0 : dayNumberFromIso(row.text(rowColumn));
      break;
  }
}

// The member pointer that is set decides the type, with the day as the remaining case. A string
// already in `out` is overwritten in place to reuse its storage, and a day with no ISO form gives
// an empty parameter.
template <class Record>
void Access<Record>::keyValue(int column, Param& out) const {
  const Member<Record>& member = RecordLayout<Record>::members[column];
  if (member.real != nullptr) {
    out = buffer_.*member.real;
  } else if (member.text != nullptr) {
    if (auto* kept = std::get_if<std::string>(&out)) {
      kept->assign(buffer_.*member.text);
    } else {
      out = buffer_.*member.text;
    }
  } else if (auto iso = isoFromDayNumber(buffer_.*member.day)) {
    out = *iso;
  } else {
    out = std::monostate{};
  }
}

// The member templates are defined in this source file, so each record type needs its
// instantiation here for other sources to link against it.
#define DORKA_ACCESS(table, key, bulk, columns) template class Access<table##Record>;
DORKA_SUITE_TABLES(DORKA_ACCESS, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_ACCESS

}  // namespace dorka::suite
