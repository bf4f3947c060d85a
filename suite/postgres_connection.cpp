/*
 * Runs the commands of one libpq session and turns their failures into DatabaseError. exec(),
 * prepare(), execPrepared(), execParams() and copyIn() share one sequence: beforeCommand() settles
 * what was left waiting, libpq runs the command, afterCommand() matches the transaction number to
 * libpq's status, and fail() throws if the result is not an expected one. The number in
 * transaction_ ties cursors to the transaction they were opened in, and implicit_ tells one opened
 * for cursors from one a caller began. Cleanup that must not throw or send held rows calls libpq
 * directly.
 */
#include "suite/postgres_connection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "suite/database_url.h"

namespace dorka::suite {

namespace {

std::string rejectedBy(const std::string& shown) {
  return fmt::format("La base de datos {} rechazo la instruccion:", shown);
}

// Doubles as PostgreSQL reads them back to the same value.
std::string doubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Without a precision fmt writes the shortest digits that read back to the same double: 0.1 is
  // sent as 0.1.
  return fmt::format("{}", value);
}

// What a PostgreSQL error class (the SQLSTATE's first two characters) means to the user.
std::string pgReason(const char* sqlstate) {
  // A null SQLSTATE becomes an empty text, which matches no entry and ends at the general reason.
  const std::string_view state = sqlstate ? sqlstate : "";
  if (state == "25006") return "la sesion es de solo lectura";
  // Tested before the classes, since the "42" entry would otherwise answer for these codes too.
  if (state == "42P01" || state == "42703") {
    return "falta una tabla o una columna; revise que sea una base de datos de la nomina";
  }
  static constexpr std::pair<std::string_view, const char*> kClasses[] = {
      {"08", "se perdio la conexion con el servidor; intente de nuevo"},
      {"22", "un valor no es valido para su columna"},
      {"23", "una fila no cumple una restriccion de la tabla"},
      {"28", "el servidor no acepto el usuario o la clave"},
      {"3D", "la base de datos no existe en el servidor"},
      {"40", "el servidor anulo la transaccion; intente de nuevo"},
      {"42",
       "la instruccion no corresponde a las tablas de la base de datos; revise que sea una "
       "base de datos de la nomina"},
      {"53", "el servidor no tiene recursos suficientes (disco, memoria o conexiones)"},
      {"55", "otro programa tiene bloqueado lo que se pidio; intente de nuevo cuando termine"},
      {"57", "el servidor detuvo la instruccion o se esta apagando"},
      {"58", "el servidor tuvo un error del sistema"},
  };
  // Only the class is compared: 23505 gives "23" and so the restriction message.
  for (const auto& [prefix, reason] : kClasses) {
    if (state.substr(0, 2) == prefix) return reason;
  }
  return "el servidor rechazo la instruccion";
}

bool hasStatus(const PGresult* result, std::initializer_list<ExecStatusType> expected) {
  if (result == nullptr) return false;
  const ExecStatusType status = PQresultStatus(result);
  return std::find(expected.begin(), expected.end(), status) != expected.end();
}

}  // namespace

PgConnection::PgConnection(PGconn* connection, std::string shown, std::vector<std::string> secrets)
    : connection_(connection), shown_(std::move(shown)), secrets_(std::move(secrets)) {}

// The object owns the PGconn it was given; prepared statements and open cursors end with the
// session.
PgConnection::~PgConnection() {
  PQfinish(connection_);
}

// PQstatus() changes only when libpq uses the socket, so an idle session has to be asked. With a
// transaction open or rows pending nothing is sent, and only a loss already noticed counts.
bool PgConnection::lost() {
  if (PQstatus(connection_) == CONNECTION_BAD) return true;
  if (transaction_ != 0 || !pending_.empty()) return false;
  PgResult result(PQexec(connection_, ""));
  return PQstatus(connection_) == CONNECTION_BAD;
}

// Secrets are removed twice: first while the text still has its own spacing, then again because
// joining lines can form a secret that a line break had split.
std::string cleanPgMessage(std::string text, const std::vector<std::string>& secrets) {
  text = withoutSecrets(std::move(text), secrets);
  std::string out;
  bool blank = false;
  for (char c : text) {
    const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space) {
      // A run of blanks is only remembered here and written as one space before the next
      // character, so leading and trailing blanks vanish: " a \n b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return withoutSecrets(std::move(out), secrets);
}

// One counter serves all prefixes, so a first cursor takes dorka_s1 and dorka_cursor2, and no name
// repeats within the session.
std::string PgConnection::newName(const char* prefix) {
  return fmt::format("dorka_{}{}", prefix, ++names_);
}

void PgConnection::beforeCommand(bool sendPendingRows) {
  // Cleared before the throw so that it is reported once; the command that meets it is not run.
  if (deferred_) {
    const DatabaseError error = *deferred_;
    deferred_.reset();
    throw error;
  }
  // sendPending() comes back here through copyIn(); sending_ stops that inner call from starting
  // another round. It is reset on failure too, or later commands would stop sending held rows.
  if (sendPendingRows && !sending_ && !pending_.empty()) {
    sending_ = true;
    try {
      for (PgPendingRows* rows : std::vector<PgPendingRows*>(pending_)) rows->sendPending();
    } catch (...) {
      sending_ = false;
      throw;
    }
    sending_ = false;
  }
  // A failed transaction refuses DEALLOCATE, so the names wait for the first command after it
  // ends.
  if (!unprepare_.empty() && PQtransactionStatus(connection_) != PQTRANS_INERROR) {
    for (const std::string& name : unprepare_) {
      PQclear(PQexec(connection_, ("DEALLOCATE " + name).c_str()));
    }
    unprepare_.clear();
  }
}

// Numbers are not reused: a first transaction is 1, its COMMIT gives 0 and the next BEGIN gives 2,
// so a cursor that kept 1 can tell its transaction is over. A failed transaction is not idle and
// keeps its number until it is rolled back.
void PgConnection::afterCommand() {
  if (PQtransactionStatus(connection_) == PQTRANS_IDLE) {
    transaction_ = 0;
    implicit_ = false;
    implicitCursors_ = 0;
  } else if (transaction_ == 0) {
    transaction_ = ++serial_;  // begun by the caller's own SQL
  }
}

namespace {

// The server went (it was stopped, or ended the session) while a command ran: libpq may hand the
// failed result over before it marks the connection bad.
bool sessionGone(const PGresult* result, const char* sqlstate) {
  // When there is a SQLSTATE it decides alone. A cancelled statement (57014) does not match, so
  // its session is not taken for lost.
  if (sqlstate != nullptr) {
    // admin_shutdown, crash_shutdown, cannot_connect_now
    return std::string_view(sqlstate).starts_with("57P0");
  }
  const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
  return message != nullptr &&
         std::string_view(message).find("server closed the connection") != std::string_view::npos;
}

}  // namespace

void PgConnection::fail(const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (PQstatus(connection_) == CONNECTION_BAD || sessionGone(result, state)) {
    // With the number at 0, closeCursor() sends nothing for cursors of the lost session.
    transaction_ = 0;
    implicit_ = false;
    throw DatabaseError(fmt::format("Se perdio la conexion con la base de datos {}:", shown_),
                        "revise que el servidor siga en marcha e intente de nuevo",
                        clean(PQerrorMessage(connection_)));
  }
  std::string reason;
  const char* sqlstate = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (result != nullptr) {
    if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) {
      reason = primary;
      if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
        reason += fmt::format(" ({})", detail);
      }
      if (const char* where = PQresultErrorField(result, PG_DIAG_CONTEXT)) {
        reason += fmt::format(" [{}]", where);
      }
    } else {
      reason = PQresultErrorMessage(result);
    }
  }
  // Read before the ROLLBACK below, which replaces the connection's error message.
  if (reason.empty()) reason = PQerrorMessage(connection_);
  // Reached when the command succeeded with another status than expected, such as rows where only
  // PGRES_COMMAND_OK was allowed.
  if (reason.empty() && result != nullptr) {
    reason = fmt::format("resultado inesperado {}", PQresStatus(PQresultStatus(result)));
  }
  // A transaction opened only for cursors is of no use once an error has ended it.
  if (implicit_ && PQtransactionStatus(connection_) == PQTRANS_INERROR) rollbackImplicit();
  // libpq itself ran out of memory (holding a result, building a command): no SQLSTATE, since
  // the server said nothing. It is the program's memory, not the server's refusal.
  if (sqlstate == nullptr && reason.starts_with("out of memory")) throw std::bad_alloc();
  throw DatabaseError(rejectedBy(shown_), pgReason(sqlstate), clean(reason));
}

PgResult PgConnection::exec(const std::string& sql,
                            std::initializer_list<ExecStatusType> expected) {
  beforeCommand();
  PgResult result(PQexec(connection_, sql.c_str()));
  // Runs before the result is checked, since a failed command can also change the transaction's
  // state.
  afterCommand();
  if (!hasStatus(result.get(), expected)) fail(result.get());
  return result;
}

void PgConnection::prepare(const std::string& name, const std::string& sql) {
  beforeCommand();
  // No parameter types: the server gives each parameter the type its place asks for, so a
  // code compared with a CHAR(n) column is compared as CHAR, blank-padding ignored.
  PgResult result(PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr));
  afterCommand();
  if (!hasStatus(result.get(), {PGRES_COMMAND_OK})) fail(result.get());
}

std::vector<const char*> PgConnection::parameterTexts(std::span<const Param> params,
                                                      std::vector<std::string>& texts) const {
  // Sized once and not grown afterwards: the returned pointers lead into these strings and into
  // params, so both must outlive the libpq call.
  texts.assign(params.size(), {});
  // A parameter that is neither text nor number keeps its null pointer, which libpq sends as SQL
  // NULL.
  std::vector<const char*> values(params.size(), nullptr);
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&params[i])) {
      // libpq reads text parameters as C strings and would cut the value at the NUL.
      if (text->find('\0') != std::string::npos) {
        throw DatabaseError(rejectedBy(shown_),
                            fmt::format("el parametro {} contiene el caracter NUL, que "
                                        "PostgreSQL no admite en un texto",
                                        i + 1));
      }
      values[i] = text->c_str();
    } else if (const auto* number = std::get_if<double>(&params[i])) {
      texts[i] = doubleText(*number);
      values[i] = texts[i].c_str();
    }
  }
  return values;
}

PgResult PgConnection::execPrepared(const std::string& name, std::span<const Param> params) {
  std::vector<std::string> texts;
  const std::vector<const char*> values = parameterTexts(params, texts);
  beforeCommand();
  PgResult result(PQexecPrepared(connection_, name.c_str(), static_cast<int>(params.size()),
                                 values.data(), nullptr, nullptr, 0));
  afterCommand();
  if (!hasStatus(result.get(), {PGRES_TUPLES_OK, PGRES_COMMAND_OK})) fail(result.get());
  return result;
}

PgResult PgConnection::execParams(const std::string& sql, std::span<const Param> params) {
  std::vector<std::string> texts;
  const std::vector<const char*> values = parameterTexts(params, texts);
  beforeCommand();
  PgResult result(PQexecParams(connection_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
  afterCommand();
  if (!hasStatus(result.get(), {PGRES_TUPLES_OK, PGRES_COMMAND_OK})) fail(result.get());
  return result;
}

void PgConnection::copyIn(const std::string& copySql, std::string_view rows) {
  beforeCommand();
  PgResult start(PQexec(connection_, copySql.c_str()));
  if (!hasStatus(start.get(), {PGRES_COPY_IN})) {
    afterCommand();
    fail(start.get());
  }
  const bool sent = PQputCopyData(connection_, rows.data(), static_cast<int>(rows.size())) == 1;
  // Ending with an error text makes the server abandon the COPY instead of keeping part of the
  // rows.
  const bool ended = PQputCopyEnd(connection_, sent ? nullptr : "envio interrumpido") == 1;
  // Results must be read until libpq returns null, or the session stays busy and refuses the next
  // command. The first one tells how the COPY went.
  PgResult outcome;
  // The COPY's own result, then the end of the results.
  while (PGresult* next = PQgetResult(connection_)) {
    if (!outcome) {
      outcome.reset(next);
    } else {
      PQclear(next);
    }
  }
  afterCommand();
  if (!sent || !ended || !hasStatus(outcome.get(), {PGRES_COMMAND_OK})) fail(outcome.get());
}

void PgConnection::forget(const std::string& statementName) noexcept {
  try {
    if (PQstatus(connection_) != CONNECTION_OK) return;
    if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
      unprepare_.push_back(statementName);
      return;
    }
    // Not sent through exec(), which could throw a deferred error or send held rows from within a
    // destructor.
    PQclear(PQexec(connection_, ("DEALLOCATE " + statementName).c_str()));
  } catch (...) {
    // Only memory can fail here; the statement then lives until the session ends.
  }
}

std::uint64_t PgConnection::transactionForCursor() {
  if (transaction_ == 0) {
    exec("BEGIN READ ONLY", {PGRES_COMMAND_OK});
    // Set only after BEGIN succeeds; afterCommand() has already given the transaction its number.
    implicit_ = true;
  }
  return transaction_;
}

void PgConnection::cursorOpened(std::uint64_t transaction) {
  if (implicit_ && transaction == transaction_) ++implicitCursors_;
}

void PgConnection::closeCursor(const std::string& cursor, std::uint64_t transaction) {
  // A cursor ends with its transaction, so one from an earlier transaction needs no CLOSE.
  if (transaction != transaction_ || PQstatus(connection_) != CONNECTION_OK) return;
  if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
    if (implicit_) rollbackImplicit();
    return;
  }
  exec("CLOSE " + cursor, {PGRES_COMMAND_OK});
  // With two cursors open the first close leaves 1, and the second reaches 0 and commits. A
  // caller's own transaction is left open.
  if (implicit_ && --implicitCursors_ <= 0) endImplicit();
}

void PgConnection::endImplicit() {
  exec("COMMIT", {PGRES_COMMAND_OK});
  transaction_ = 0;
  implicit_ = false;
  implicitCursors_ = 0;
}

// Called from fail(), so it avoids exec(), which could fail again and return here.
void PgConnection::rollbackImplicit() {
  PQclear(PQexec(connection_, "ROLLBACK"));
  afterCommand();
}

void PgConnection::begin(const char* sql) {
  // A transaction opened for cursors gives way; its cursors end with it.
  if (implicit_) endImplicit();
  if (transaction_ != 0) throw DatabaseError(rejectedBy(shown_), "ya hay una transaccion abierta");
  // exec() sends the held rows before this statement, so they stay outside the new transaction.
  exec(sql, {PGRES_COMMAND_OK});
}

void PgConnection::end(bool strict) {
  if (transaction_ == 0 || implicit_) {
    if (!strict) return;
    throw DatabaseError(rejectedBy(shown_), "no hay una transaccion abierta");
  }
  // Held rows are sent before COMMIT and so belong to the transaction.
  PgResult result = exec("COMMIT", {PGRES_COMMAND_OK});
  // PostgreSQL answers COMMIT in a failed transaction with a successful result tagged ROLLBACK, so
  // the status alone would hide the lost changes.
  if (strict && std::string_view(PQcmdStatus(result.get())) == "ROLLBACK") {
    throw DatabaseError(rejectedBy(shown_),
                        "un error anterior anulo la transaccion; sus cambios no se guardaron");
  }
}

void PgConnection::rollback() {
  // Held rows belong to the work being undone; they are dropped first, and passing false keeps
  // beforeCommand() from sending any.
  for (PgPendingRows* rows : pending_) rows->discardPending();
  beforeCommand(false);
  PgResult result(PQexec(connection_, "ROLLBACK"));
  afterCommand();
  if (!hasStatus(result.get(), {PGRES_COMMAND_OK})) fail(result.get());
}

// The list does not own its entries: a writer must remove itself before it is destroyed, as
// PgCopy's destructor does.
void PgConnection::removePending(PgPendingRows* rows) {
  pending_.erase(std::remove(pending_.begin(), pending_.end(), rows), pending_.end());
}

}  // namespace dorka::suite
