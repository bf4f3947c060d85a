#pragma once
// The fifteen suite tables: their definitions, and one record buffer per table per thread, all
// made from the tables' one description in suite/table_list.h.
// Clearing a buffer makes every text blank (empty) and every number 0.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "suite/table_list.h"

namespace dorka::suite {

enum class ColumnKind {
  Code,  // trailing blanks never count (each engine's column definition sees to it)
  Text,
  Real,
  Date  // read as a day number
};

struct ColumnDef {
  const char* name;
  ColumnKind kind;
  int width;  // codes only: the column's width; a key column's terminated-text capacity is width +
              // 1
};

// How a table's key look-ups are served inside a read snapshot: key by key, or from the rows
// read in bulk (the whole table held, or the table read in employee order). Outside a snapshot,
// and wherever the bulk rows cannot be sure, the look-up goes to the engine key by key.
enum class BulkReading { None, WholeTable, EmployeeOrder };

struct TableDef {
  const char* name;
  std::vector<ColumnDef> columns;
  std::vector<int> primaryKey;  // column indexes
  BulkReading bulkReading;
};

// The tables by name, in the order of their description.
enum class TableId {
#define DORKA_TABLE_ID(table, key, bulk, columns) table,
  DORKA_SUITE_TABLES(DORKA_TABLE_ID, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_TABLE_ID
};
// Their names, in the same order.
inline constexpr const char* kTableNames[] = {
#define DORKA_TABLE_NAME(table, key, bulk, columns) #table,
    DORKA_SUITE_TABLES(DORKA_TABLE_NAME, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_TABLE_NAME
};
inline constexpr int kTableCount = static_cast<int>(std::size(kTableNames));
// How each is read in bulk, in the same order (TableDef::bulkReading, known when compiling).
inline constexpr BulkReading kTableBulkReading[] = {
#define DORKA_TABLE_BULK(table, key, bulk, columns) BulkReading::bulk,
    DORKA_SUITE_TABLES(DORKA_TABLE_BULK, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_TABLE_BULK
};
// The tables read in employee order, and the place of table `table` among them (its count of
// such tables before it).
inline constexpr int kEmployeeOrderTableCount = static_cast<int>(std::count(
    std::begin(kTableBulkReading), std::end(kTableBulkReading), BulkReading::EmployeeOrder));
constexpr int employeeOrderPlace(int table) {
  return static_cast<int>(
      std::count(kTableBulkReading, kTableBulkReading + table, BulkReading::EmployeeOrder));
}

// The definitions, in the order in which the module opens the tables:
// ARE, ASCP, ASE, ASO, CCO, CTB, EMP, EMV, HSL, OFI, RSI, TIM, TNM, VEP, VSY.
const std::vector<TableDef>& allTables();
const TableDef& tableDef(const char* name);
inline const TableDef& tableDef(TableId table) {
  return allTables()[static_cast<int>(table)];
}

// The type of a record buffer's member that holds a column of the kind.
template <ColumnKind>
struct ColumnValue {
  using type = std::string;  // codes and texts
};
template <>
struct ColumnValue<ColumnKind::Real> {
  using type = double;
};
template <>
struct ColumnValue<ColumnKind::Date> {
  using type = std::int32_t;  // a day number
};

// Record buffers, <table>Record. Members are named as the columns; dates are day numbers. A code
// column also gives its terminated-text capacity (its width + 1), as <column>_CAPACITY.
#define DORKA_CAPACITY_Code(column, width) static constexpr int column##_CAPACITY = (width) + 1;
#define DORKA_CAPACITY_Text(column, width)
#define DORKA_CAPACITY_Real(column, width)
#define DORKA_CAPACITY_Date(column, width)
#define DORKA_RECORD_MEMBER(column, kind, width, role) \
  ColumnValue<ColumnKind::kind>::type column{};        \
  DORKA_CAPACITY_##kind(column, width)
#define DORKA_RECORD(table, key, bulk, columns) \
  struct table##Record {                        \
    columns void clear() { *this = {}; }        \
  };
DORKA_SUITE_TABLES(DORKA_RECORD, DORKA_SUITE_NOTHING, DORKA_RECORD_MEMBER)
#undef DORKA_RECORD
#undef DORKA_RECORD_MEMBER
#undef DORKA_CAPACITY_Code
#undef DORKA_CAPACITY_Text
#undef DORKA_CAPACITY_Real
#undef DORKA_CAPACITY_Date

// The current-row buffers of this thread, one per table, named as the table.
#define DORKA_BUFFER(table, key, bulk, columns) extern thread_local table##Record table;
DORKA_SUITE_TABLES(DORKA_BUFFER, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_BUFFER

// A copy of every buffer of a thread, to carry what they hold to another thread.
struct RecordBuffers {
#define DORKA_BUFFER_COPY(table, key, bulk, columns) table##Record table;
  DORKA_SUITE_TABLES(DORKA_BUFFER_COPY, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_BUFFER_COPY
  // This thread's buffers into the copy (whose storage serves again), and back.
  void copyFromThisThread();
  void copyToThisThread() const;
};

}  // namespace dorka::suite
