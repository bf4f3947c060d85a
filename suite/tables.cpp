/*
 * Expands the table list into run-time definitions and into one record buffer per table and
 * thread. The definitions are built once, on the first call of allTables(), and are only read
 * afterwards. The buffers belong to their thread, so carrying rows across takes two calls on one
 * RecordBuffers: copyFromThisThread() on the giving thread, then copyToThisThread() on the
 * receiving one.
 */
#include "suite/tables.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "suite/code_text.h"

namespace dorka::suite {

namespace {

enum class ColumnRole { Key, Data };

struct DescribedColumn {
  ColumnDef def;
  ColumnRole role;
};

TableDef makeTable(const char* name, BulkReading bulkReading,
                   std::initializer_list<DescribedColumn> columns) {
  TableDef def{name, {}, {}, bulkReading};
  for (const DescribedColumn& column : columns) {
    // The index is the count of columns already added, so it must be taken before the push_back
    // below: TIM gets key indexes 0 and 1, VSY, without Key columns, an empty list.
    if (column.role == ColumnRole::Key)
      def.primaryKey.push_back(static_cast<int>(def.columns.size()));
    def.columns.push_back(column.def);
  }
  return def;
}

std::vector<TableDef> makeTables() {
#define DORKA_COLUMN(column, kind, width, role) \
  DescribedColumn{{#column, ColumnKind::kind, width}, ColumnRole::role},
#define DORKA_TABLE(table, key, bulk, columns) makeTable(#table, BulkReading::bulk, {columns}),
  return {DORKA_SUITE_TABLES(DORKA_TABLE, DORKA_SUITE_NOTHING, DORKA_COLUMN)};
#undef DORKA_TABLE
#undef DORKA_COLUMN
}

}  // namespace

const std::vector<TableDef>& allTables() {
  static const std::vector<TableDef> tables = makeTables();
  return tables;
}

const TableDef& tableDef(const char* name) {
  const std::string_view wanted(name ? name : "");
  for (const TableDef& def : allTables()) {
    if (sameIdentifier(wanted, def.name)) return def;
  }
  throw std::invalid_argument("no suite table is named '" + std::string(wanted) + "'");
}

#define DORKA_BUFFER(table, key, bulk, columns) thread_local table##Record table;
DORKA_SUITE_TABLES(DORKA_BUFFER, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_BUFFER

void RecordBuffers::copyFromThisThread() {
// The member hides the thread's buffer of the same name, so both sides are qualified.
#define DORKA_COPY_FROM(table, key, bulk, columns) this->table = suite::table;
  DORKA_SUITE_TABLES(DORKA_COPY_FROM, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_COPY_FROM
}

void RecordBuffers::copyToThisThread() const {
#define DORKA_COPY_TO(table, key, bulk, columns) suite::table = this->table;
  DORKA_SUITE_TABLES(DORKA_COPY_TO, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_COPY_TO
}

}  // namespace dorka::suite
