/*
 * Prepares and binds statements on a shared SQLite handle and turns its failures into exceptions
 * with a Spanish reason. A statement comes from prepareOne and gets its values from bindAll before
 * it is stepped. Both hold the connection's lock until they return or throw, so the error code and
 * text are read before another thread's call can replace them.
 */
#include "suite/sqlite_connection.h"

#include <new>

#include <fmt/format.h>

#include "suite/sqlite_stream.h"

namespace dorka::suite::sqlite {

std::string rejectedBy(const std::string& shown) {
  return fmt::format("La base de datos {} rechazo la instruccion:", shown);
}

std::string sqliteReason(int code) {
  // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xFF gives 5, SQLITE_BUSY. The default case prints the full code.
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

[[noreturn]] void failWith(sqlite3* db, const std::string& general) {
  // Out of memory is the run's own failure (its status and hint), whichever statement met it.
  if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_NOMEM) throw std::bad_alloc();
  throw DatabaseError(general, sqliteReason(sqlite3_extended_errcode(db)), sqlite3_errmsg(db));
}

SqliteConnection::~SqliteConnection() {
  reader_.reset();  // no stream is left: statements keep their connection alive
  // With statements still unfinalized, this form postpones the real close until the last one is
  // finalized, where sqlite3_close would refuse with SQLITE_BUSY.
  sqlite3_close_v2(db_);
}

StreamReader& SqliteConnection::reader() {
  if (!reader_) reader_ = std::make_unique<StreamReader>();
  return *reader_;
}

sqlite3_stmt* prepareOne(const SqliteConnection& connection, std::string_view sql) {
  const auto held = connection.lock();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(connection.db(), sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK) {
    connection.fail(rejectedBy(connection.shown()));
  }
  // SQLite reports success with a null statement when the text holds only blanks or comments.
  if (statement == nullptr) {
    throw DatabaseError(rejectedBy(connection.shown()), "la instruccion esta vacia");
  }
  // The tail points just past the first statement. "SELECT 1; " leaves a blank and passes; "SELECT
  // 1; SELECT 2" is refused, and so is a comment after the semicolon.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    // Nothing owns the raw pointer yet, so throwing without this would leak the statement.
    sqlite3_finalize(statement);
    throw DatabaseError(rejectedBy(connection.shown()), "solo se admite una instruccion por vez");
  }
  return statement;
}

namespace {

int bindValue(sqlite3_stmt* statement, int index, const Param& value, bool copy) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return sqlite3_bind_text64(statement, index, text->data(), text->size(),
                               copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
  }
  if (const auto* number = std::get_if<double>(&value)) {
    return sqlite3_bind_double(statement, index, *number);
  }
  // Whatever is neither text nor a real is bound as NULL.
  return sqlite3_bind_null(statement, index);
}

}  // namespace

void bindAll(const SqliteConnection& connection, sqlite3_stmt* statement,
             std::span<const Param> params, bool copy) {
  const auto held = connection.lock();
  // SQLite refuses to bind to a statement that is still being stepped. The result is ignored
  // because it repeats the error of the previous run, not one of this reset.
  sqlite3_reset(statement);
  // A reset keeps the old values; clearing them also drops pointers to earlier texts bound without
  // a copy.
  sqlite3_clear_bindings(statement);
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(params.size())) {
    throw DatabaseError(
        rejectedBy(connection.shown()),
        fmt::format("la instruccion espera {} parametros y recibio {}", expected, params.size()));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] goes to index 1.
    if (bindValue(statement, static_cast<int>(i + 1), params[i], copy) != SQLITE_OK) {
      connection.fail(rejectedBy(connection.shown()));
    }
  }
}

}  // namespace dorka::suite::sqlite
