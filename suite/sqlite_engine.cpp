// The embedded engine: one SQLite file through the sqlite3 C API.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "suite/code_text.h"
#include "suite/engine.h"
#include "suite/engine_factories.h"
#include "suite/interruption.h"
#include "suite/sqlite_connection.h"
#include "suite/sqlite_stream.h"
#include "suite/sqlite_stream_connections.h"
#include "suite/tables.h"

namespace dorka::suite {

namespace {

using namespace sqlite;

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(std::shared_ptr<SqliteConnection> connection, std::string_view sql)
      : connection_(std::move(connection)), statement_(prepareOne(*connection_, sql)) {}
  ~SqliteStatement() override {
    const auto held = connection_->lock();
    sqlite3_finalize(statement_);
  }

  void execute(std::span<const Param> params) override {
    const auto held = connection_->lock();
    onRow_ = pending_ = false;
    bindAll(*connection_, statement_, params, true);
    pending_ = step();
  }
  bool next() override {
    const auto held = connection_->lock();
    if (pending_) {
      pending_ = false;
      onRow_ = true;
      return true;
    }
    if (!onRow_) return false;
    onRow_ = step();
    return onRow_;
  }
  int columnCount() const override {
    const auto held = connection_->lock();
    return sqlite3_column_count(statement_);
  }
  std::string columnName(int column) const override {
    const auto held = connection_->lock();
    const char* name = sqlite3_column_name(statement_, column);
    return name ? name : "";
  }
  bool isNull(int column) const override {
    const auto held = connection_->lock();
    return !onRow_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  std::string_view text(int column) const override {
    const auto held = connection_->lock();
    if (!onRow_) return {};
    return columnText(statement_, column);
  }
  double real(int column) const override {
    const auto held = connection_->lock();
    return onRow_ ? sqlite3_column_double(statement_, column) : 0.0;
  }
  void release() override {
    const auto held = connection_->lock();
    onRow_ = pending_ = false;
    sqlite3_reset(statement_);
  }

 private:
  // One step: true on a row; at the end the statement is reset at once, so a finished result
  // holds no read lock.
  bool step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      sqlite3_reset(statement_);
      return false;
    }
    const std::string message = sqlite3_errmsg(connection_->db());
    sqlite3_reset(statement_);
    // Memory ran out in SQLite as it would anywhere else: the same failure, the same status.
    if (rc == SQLITE_NOMEM) throw std::bad_alloc();
    throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(rc), message);
  }

  std::shared_ptr<SqliteConnection> connection_;
  sqlite3_stmt* statement_;
  bool pending_ = false;  // execute() stepped onto a row that next() has not handed out yet
  bool onRow_ = false;
};

class SqliteBulkInsert final : public BulkInsert {
 public:
  SqliteBulkInsert(std::shared_ptr<SqliteConnection> connection, const TableDef& def)
      : connection_(std::move(connection)), table_(def.name), columns_(def.columns.size()) {
    std::string names, marks;
    for (const ColumnDef& column : def.columns) {
      names += (names.empty() ? "" : ", ") + std::string(column.name);
      marks += marks.empty() ? "?" : ", ?";
    }
    statement_ = prepareOne(*connection_,
                            fmt::format("INSERT INTO {} ({}) VALUES ({})", table_, names, marks));
  }
  ~SqliteBulkInsert() override {
    const auto held = connection_->lock();
    sqlite3_finalize(statement_);
  }

  void row(std::span<const Param> values) override {
    if (values.size() != columns_) {
      throw DatabaseError(failedWrite(), fmt::format("la tabla tiene {} columnas y la fila {}",
                                                     columns_, values.size()));
    }
    const auto held = connection_->lock();
    bindAll(*connection_, statement_, values, false);
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(connection_->db());
      sqlite3_reset(statement_);
      throw DatabaseError(failedWrite(), sqliteReason(rc), message);
    }
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  void finish() override {}

 private:
  std::string failedWrite() const {
    return fmt::format("No se pudo escribir en la tabla {} de la base de datos {}:", table_,
                       connection_->shown());
  }

  std::shared_ptr<SqliteConnection> connection_;
  std::string table_;
  std::size_t columns_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteEngine final : public Engine, private interruption::Canceller {
 public:
  explicit SqliteEngine(std::shared_ptr<SqliteConnection> connection)
      : connection_(std::move(connection)),
        streams_(std::make_shared<StreamConnections>(connection_)) {}
  ~SqliteEngine() { cancelScope_.reset(); }
  SqliteEngine(const SqliteEngine&) = delete;
  SqliteEngine& operator=(const SqliteEngine&) = delete;

  EngineKind kind() const override { return EngineKind::SQLite; }
  std::string describe() const override { return connection_->shown(); }
  std::vector<std::string> files() const override {
    const char* main = sqlite3_db_filename(connection_->db(), "main");
    if (main == nullptr || *main == '\0') return {};
    const std::string database = main;
    return {database, database + "-wal", database + "-shm", database + "-journal"};
  }

  std::unique_ptr<Statement> prepare(std::string_view sql, bool streaming) override {
    // A SQLite statement is always read row by row; a stream is also read ahead.
    if (streaming) return prepareStream(connection_, streams_, sql);
    return std::make_unique<SqliteStatement>(connection_, sql);
  }
  void run(std::string_view sql) override {
    const std::string text(sql);
    char* message = nullptr;
    const auto held = connection_->lock();
    if (const int rc = sqlite3_exec(connection_->db(), text.c_str(), nullptr, nullptr, &message);
        rc != SQLITE_OK) {
      const std::string reason = message ? message : sqlite3_errmsg(connection_->db());
      sqlite3_free(message);
      throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(rc), reason);
    }
  }
  void beginReadSnapshot() override {
    run("BEGIN DEFERRED");
    streams_->begin();
    connection_->setSnapshot(++snapshots_);
  }
  void endReadSnapshot() override {
    connection_->setSnapshot(0);
    streams_->end();
    run("COMMIT");
  }
  std::uint64_t readSnapshot() const override { return connection_->snapshot(); }
  void beginWrite() override {
    connection_->setSnapshot(0);
    streams_->end();
    run("BEGIN IMMEDIATE");
  }
  void commit() override { run("COMMIT"); }
  void rollback() override {
    connection_->setSnapshot(0);
    streams_->end();
    run("ROLLBACK");
  }

  std::unique_ptr<BulkInsert> bulkInsert(const TableDef& def) override {
    return std::make_unique<SqliteBulkInsert>(connection_, def);
  }

  std::string columnDefinition(const ColumnDef& column) const override {
    switch (column.kind) {
      case ColumnKind::Code:
        return "TEXT NOT NULL DEFAULT '' COLLATE RTRIM";
      case ColumnKind::Text:
        return "TEXT";
      case ColumnKind::Real:
        return "REAL";
      case ColumnKind::Date:
        return "TEXT";
    }
    return "TEXT";
  }
  std::vector<std::string> columnList(const char* name) override {
    SqliteStatement statement(connection_, "SELECT name FROM pragma_table_info(?)");
    const Param table{std::string(name)};
    statement.execute({&table, 1});
    std::vector<std::string> names;
    while (statement.next()) names.emplace_back(statement.text(0));
    return names;
  }
  std::vector<std::string> tableList() override {
    SqliteStatement statement(connection_,
                              "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    statement.execute({});
    std::vector<std::string> names;
    while (statement.next()) names.emplace_back(statement.text(0));
    return names;
  }
  // SQLite matches table names without regard to ASCII case.
  bool namesTable(std::string_view listed, std::string_view name) const override {
    return sameIdentifier(listed, name);
  }
  // NULL, and a value of another storage class (a blob in a code column, a text in a real one),
  // never equals a bound key.
  std::string keyFilter(const ColumnDef& column) const override {
    if (column.kind == ColumnKind::Real) {
      return fmt::format("typeof({}) IN ('real', 'integer')", column.name);
    }
    return fmt::format("typeof({}) = 'text'", column.name);
  }

 private:
  // The statements running stop at their next step with SQLITE_INTERRUPT.
  void cancelFromSignal() noexcept override {
    sqlite3_interrupt(connection_->db());
    streams_->interruptAll();
  }

  std::shared_ptr<SqliteConnection> connection_;
  std::shared_ptr<StreamConnections> streams_;
  std::uint64_t snapshots_ = 0;
  std::optional<interruption::CancelScope> cancelScope_{std::in_place,
                                                        static_cast<Canceller&>(*this)};
};

}  // namespace

namespace {

// The file header says WAL (bytes 18 and 19, the read and write versions, are 2).
bool inWalMode(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char header[20] = {};
  return file.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

}  // namespace

std::unique_ptr<Engine> openSqlite(const std::string& path, const std::string& shown,
                                   OpenMode mode) {
  const std::string cannotOpen = fmt::format("No se puede abrir la base de datos {}:", shown);
  std::error_code error;
  if (mode == OpenMode::ReadOnly) {
    if (!std::filesystem::exists(path, error)) {
      throw DatabaseError(cannotOpen, "el archivo no existe; revise la ruta");
    }
  }
  const int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;  // SqliteConnection::lock() serializes the threads
  // A name is a file's name: SQLite would read one that begins with "file:" as a URI, whose
  // parameters could open the database without its locks. Such a name is made relative.
  const std::string file = path.starts_with("file:") ? "./" + path : path;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DatabaseError(cannotOpen, sqliteReason(rc), reason);
  }
  auto connection = std::make_shared<SqliteConnection>(db, shown);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // SQLite reads the file only when asked: one read now tells a database from any other file
  // and a locked database from a free one.
  char* message = nullptr;
  std::string setup = "SELECT count(*) FROM sqlite_master;";
  if (mode == OpenMode::ReadOnly) setup += " PRAGMA query_only = ON;";
  if (const int rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
    const std::string reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    // SQLite reads a WAL database through its -shm file, which it must be able to create.
    if ((rc & 0xFF) == SQLITE_READONLY && inWalMode(path) &&
        !std::filesystem::exists(path + "-shm", error)) {
      throw DatabaseError(
          fmt::format("No se puede leer la base de datos {}:", shown),
          fmt::format("esta en modo WAL y la carpeta no permite crear {}-shm, que SQLite necesita "
                      "para leerla; de permiso de escritura en la carpeta o pase la base de datos "
                      "a journal_mode=DELETE",
                      path),
          reason);
    }
    // A writer that ended in the middle of a transaction (killed, or its machine stopped) left
    // its journal, which only a connection that may write rolls back.
    if (rc == SQLITE_READONLY_ROLLBACK) {
      throw DatabaseError(
          cannotOpen,
          fmt::format("otro programa dejo una escritura sin terminar (quedo su diario {}-journal) "
                      "y este programa, que solo lee, no puede deshacerla: abra la base de datos "
                      "una vez con permiso de escritura (con el programa de la nomina, o con "
                      "sqlite3 {} \"PRAGMA quick_check;\") para que SQLite la deshaga, y repita",
                      path, path),
          reason);
    }
    throw DatabaseError(cannotOpen, sqliteReason(rc), reason);
  }
  return std::make_unique<SqliteEngine>(std::move(connection));
}

}  // namespace dorka::suite
