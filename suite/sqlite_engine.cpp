// The embedded engine: one SQLite file through the sqlite3 C API.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "suite/code_text.h"
#include "suite/engine.h"
#include "suite/engine_factories.h"
#include "suite/interruption.h"
#include "suite/tables.h"

namespace dorka::suite {

namespace {

constexpr int kBusyTimeoutMs = 2000;

std::string rejectedBy(const std::string& shown) {
  return fmt::format("La base de datos {} rechazo la instruccion:", shown);
}

// What an SQLite result code means to the user, and what to do first.
std::string sqliteReason(int code) {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return "el archivo no es una base de datos SQLite; revise la ruta";
    case SQLITE_CANTOPEN:
      return "no se puede abrir el archivo; revise la ruta y los permisos";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "otro programa la tiene bloqueada; intente de nuevo cuando termine";
    case SQLITE_CORRUPT:
      return "el archivo esta danado; use una copia de respaldo";
    case SQLITE_READONLY:
      return "la base de datos es de solo lectura";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "permiso denegado";
    case SQLITE_FULL:
      return "no queda espacio en el disco";
    case SQLITE_IOERR:
      return "error de lectura o escritura en el disco";
    case SQLITE_NOMEM:
      return "memoria insuficiente";
    case SQLITE_CONSTRAINT:
      return "una fila no cumple una restriccion de la tabla";
    case SQLITE_ERROR:
      return "la instruccion no corresponde a las tablas de la base de datos; revise que sea "
             "una base de datos de la nomina";
    default:
      return fmt::format("SQLite respondio con el codigo {}", code);
  }
}

// A failure of the connection's last call: our reason, then SQLite's own text.
[[noreturn]] void failWith(sqlite3* db, const std::string& general) {
  throw DatabaseError(general, sqliteReason(sqlite3_extended_errcode(db)), sqlite3_errmsg(db));
}

// The handle of one open file; statements keep it alive, so none outlives its connection.
class SqliteConnection {
 public:
  SqliteConnection(sqlite3* db, std::string shown) : db_(db), shown_(std::move(shown)) {}
  ~SqliteConnection() { sqlite3_close_v2(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& shown() const { return shown_; }
  [[noreturn]] void fail(const std::string& general) const { failWith(db_, general); }

 private:
  sqlite3* db_;
  std::string shown_;
};

sqlite3_stmt* prepareOne(const SqliteConnection& connection, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(connection.db(), sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK) {
    connection.fail(rejectedBy(connection.shown()));
  }
  if (statement == nullptr) {
    throw DatabaseError(rejectedBy(connection.shown()), "la instruccion esta vacia");
  }
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    sqlite3_finalize(statement);
    throw DatabaseError(rejectedBy(connection.shown()), "solo se admite una instruccion por vez");
  }
  return statement;
}

// Binds one value. `copy` asks SQLite to keep its own copy of a text (a result read later
// may still need it); without it the text must outlive the step.
int bindValue(sqlite3_stmt* statement, int index, const Param& value, bool copy) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return sqlite3_bind_text64(statement, index, text->data(), text->size(),
                               copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
  }
  if (const auto* number = std::get_if<double>(&value)) {
    return sqlite3_bind_double(statement, index, *number);
  }
  return sqlite3_bind_null(statement, index);
}

void bindAll(const SqliteConnection& connection, sqlite3_stmt* statement,
             std::span<const Param> params, bool copy) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(params.size())) {
    throw DatabaseError(
        rejectedBy(connection.shown()),
        fmt::format("la instruccion espera {} parametros y recibio {}", expected, params.size()));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (bindValue(statement, static_cast<int>(i + 1), params[i], copy) != SQLITE_OK) {
      connection.fail(rejectedBy(connection.shown()));
    }
  }
}

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(std::shared_ptr<SqliteConnection> connection, std::string_view sql)
      : connection_(std::move(connection)), statement_(prepareOne(*connection_, sql)) {}
  ~SqliteStatement() override { sqlite3_finalize(statement_); }

  void execute(std::span<const Param> params) override {
    onRow_ = pending_ = false;
    bindAll(*connection_, statement_, params, true);
    pending_ = step();
  }
  bool next() override {
    if (pending_) {
      pending_ = false;
      onRow_ = true;
      return true;
    }
    if (!onRow_) return false;
    onRow_ = step();
    return onRow_;
  }
  int columnCount() const override { return sqlite3_column_count(statement_); }
  std::string columnName(int column) const override {
    const char* name = sqlite3_column_name(statement_, column);
    return name ? name : "";
  }
  bool isNull(int column) const override {
    return !onRow_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  std::string_view text(int column) const override {
    if (!onRow_) return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (bytes == nullptr) {
      // A value that is there but could not be given as text: memory ran out, never a blank.
      if (sqlite3_column_type(statement_, column) != SQLITE_NULL) throw std::bad_alloc();
      return {};
    }
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  double real(int column) const override {
    return onRow_ ? sqlite3_column_double(statement_, column) : 0.0;
  }
  void release() override {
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
  ~SqliteBulkInsert() override { sqlite3_finalize(statement_); }

  void row(std::span<const Param> values) override {
    if (values.size() != columns_) {
      throw DatabaseError(failedWrite(), fmt::format("la tabla tiene {} columnas y la fila {}",
                                                     columns_, values.size()));
    }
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
      : connection_(std::move(connection)) {}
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

  std::unique_ptr<Statement> prepare(std::string_view sql, bool /*streaming*/) override {
    // A SQLite statement is always read row by row.
    return std::make_unique<SqliteStatement>(connection_, sql);
  }
  void run(std::string_view sql) override {
    const std::string text(sql);
    char* message = nullptr;
    if (const int rc = sqlite3_exec(connection_->db(), text.c_str(), nullptr, nullptr, &message);
        rc != SQLITE_OK) {
      const std::string reason = message ? message : sqlite3_errmsg(connection_->db());
      sqlite3_free(message);
      throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(rc), reason);
    }
  }
  void beginReadSnapshot() override {
    run("BEGIN DEFERRED");
    snapshot_ = ++snapshots_;
  }
  void endReadSnapshot() override {
    snapshot_ = 0;
    run("COMMIT");
  }
  std::uint64_t readSnapshot() const override {
    return sqlite3_get_autocommit(connection_->db()) ? 0 : snapshot_;
  }
  void beginWrite() override {
    snapshot_ = 0;
    run("BEGIN IMMEDIATE");
  }
  void commit() override { run("COMMIT"); }
  void rollback() override {
    snapshot_ = 0;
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
  // The statement running stops at its next step with SQLITE_INTERRUPT.
  void cancelFromSignal() noexcept override { sqlite3_interrupt(connection_->db()); }

  std::shared_ptr<SqliteConnection> connection_;
  std::uint64_t snapshot_ = 0, snapshots_ = 0;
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
                    SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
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
    throw DatabaseError(cannotOpen, sqliteReason(rc), reason);
  }
  return std::make_unique<SqliteEngine>(std::move(connection));
}

}  // namespace dorka::suite
