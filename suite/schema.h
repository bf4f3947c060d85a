#pragma once
// The suite's tables as DDL for either engine, and writing rows into them.
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "suite/engine.h"
#include "suite/tables.h"

namespace dorka::suite {

// CREATE TABLE statements for the fifteen tables, each column as the engine defines it
// (Engine::columnDefinition), primary keys included.
std::string schemaSql(const Engine& engine);
void createSchema(Engine& engine);

// A value to write: NULL, text (codes, texts, dates as 'YYYY-MM-DD') or a real.
using Value = std::variant<std::monostate, std::string, double>;

// Inserts rows into one table through the engine's bulk loader (a prepared insert on SQLite,
// COPY in batches on PostgreSQL). Values go in the order of the table's columns. Every row is
// in the database before the engine's next statement or commit runs; a row the engine rejects
// throws DatabaseError there (on PostgreSQL possibly at that later statement).
class TableWriter {
 public:
  TableWriter(Engine& engine, const TableDef& def);
  void insert(std::span<const Value> row);
  void insert(std::initializer_list<Value> row) {
    insert(std::span<const Value>(row.begin(), row.size()));
  }
  // Sends the rows still pending now, so a rejected row is reported here.
  void finish();

 private:
  const TableDef& def_;
  std::unique_ptr<Statement> statement_;  // unused: rows go through bulk_
  std::vector<Param> params_;             // unused: rows go through bulk_
  std::unique_ptr<BulkInsert> bulk_;
};

}  // namespace dorka::suite
