/*
 * Builds the DDL for the tables from their descriptions and passes rows to the engine's bulk
 * loader. Column types come from the engine, so one loop serves every SQL dialect.
 */
#include "suite/schema.h"

#include <stdexcept>

#include <fmt/format.h>

namespace dorka::suite {

std::string schemaSql(const Engine& engine) {
  std::string sql;
  for (const TableDef& def : allTables()) {
    sql += fmt::format("CREATE TABLE {} (\n", def.name);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
      // The last column drops its comma only when no PRIMARY KEY clause follows: with columns a, b
      // and a key, b keeps its comma.
      const bool last = i + 1 == def.columns.size() && def.primaryKey.empty();
      sql += fmt::format("  {} {}{}\n", def.columns[i].name,
                         engine.columnDefinition(def.columns[i]), last ? "" : ",");
    }
    if (!def.primaryKey.empty()) {
      std::string key;
      for (int column : def.primaryKey) {
        key += (key.empty() ? "" : ", ") + std::string(def.columns[column].name);
      }
      sql += fmt::format("  PRIMARY KEY ({})\n", key);
    }
    sql += ");\n";
  }
  return sql;
}

void createSchema(Engine& engine) {
  engine.run(schemaSql(engine));
}

// The description is held by reference, so it must outlive the writer.
TableWriter::TableWriter(Engine& engine, const TableDef& def)
    : def_(def), bulk_(engine.bulkInsert(def)) {}

void TableWriter::insert(std::span<const Value> row) {
  // Checked before the loader sees the row, so a wrong count adds nothing to the batch.
  if (row.size() != def_.columns.size()) {
    throw std::invalid_argument(fmt::format("table {} has {} columns; the row gives {} values",
                                            def_.name, def_.columns.size(), row.size()));
  }
  bulk_->row(row);
}

void TableWriter::finish() {
  bulk_->finish();
}

}  // namespace dorka::suite
