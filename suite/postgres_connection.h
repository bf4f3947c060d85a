#pragma once
// One libpq connection and what the PostgreSQL engine keeps beside it: the transaction it is
// in (so a cursor knows whether its transaction still lives), batches of rows waiting to be
// copied in, and the texts that name it without its password.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "suite/engine.h"

namespace dorka::suite {

struct PgResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// libpq's or the server's text made fit for a message: one line, no password.
std::string cleanPgMessage(std::string text, const std::vector<std::string>& secrets);

// Rows held back to be sent in one COPY (see PgConnection::copyIn).
class PgPendingRows {
 public:
  virtual void sendPending() = 0;
  virtual void discardPending() = 0;

 protected:
  ~PgPendingRows() = default;
};

class PgConnection {
 public:
  PgConnection(PGconn* connection, std::string shown, std::vector<std::string> secrets);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  const std::string& shown() const { return shown_; }
  // Where the session's password came from (Engine::credentialSource).
  std::string credentialSource;
  std::string clean(std::string text) const { return cleanPgMessage(std::move(text), secrets_); }

  // Runs SQL text (one or more statements); the last result must have one of the statuses.
  PgResult exec(const std::string& sql, std::initializer_list<ExecStatusType> expected);
  void prepare(const std::string& name, const std::string& sql);
  PgResult execPrepared(const std::string& name, std::span<const Param> params);
  // SQL text with '$n' parameters, unprepared: for a statement a session runs once.
  PgResult execParams(const std::string& sql, std::span<const Param> params);
  bool broken() const { return PQstatus(connection_) == CONNECTION_BAD; }
  // A failure aborted the open transaction: it only takes ROLLBACK.
  bool inFailedTransaction() const { return PQtransactionStatus(connection_) == PQTRANS_INERROR; }
  // A new cancel object for the session's statements (PQfreeCancel frees it).
  PGcancel* newCancel() const { return PQgetCancel(connection_); }
  // COPY ... FROM STDIN with the given rows in COPY text format.
  void copyIn(const std::string& copySql, std::string_view rows);

  // The server no longer answers this session (asked with an empty statement when no
  // transaction is open).
  bool lost();

  std::string newName(const char* prefix);
  // Drops a prepared statement, now or as soon as the transaction allows it.
  void forget(const std::string& statementName) noexcept;

  // Transactions. `transaction()` is a serial number of the open transaction, 0 when none.
  std::uint64_t transaction() const { return transaction_; }
  // A streaming result needs a transaction: opens a read-only one when none is open.
  std::uint64_t transactionForCursor();
  void cursorOpened(std::uint64_t transaction);
  // Closes the cursor if its transaction still lives; ends a transaction opened for cursors
  // when its last cursor closes.
  void closeCursor(const std::string& cursor, std::uint64_t transaction);
  void begin(const char* sql);
  // COMMIT; `strict`: a transaction that an error had already ended is a failure.
  void end(bool strict);
  void rollback();

  void addPending(PgPendingRows* rows) { pending_.push_back(rows); }
  void removePending(PgPendingRows* rows);
  // An error met where it could not be thrown (a destructor); the next command throws it.
  void deferError(const DatabaseError& error) { deferred_ = error; }

 private:
  void beforeCommand(bool sendPendingRows = true);
  // Parameters as the texts libpq sends; `texts` keeps those that are converted.
  std::vector<const char*> parameterTexts(std::span<const Param> params,
                                          std::vector<std::string>& texts) const;
  void afterCommand();
  [[noreturn]] void fail(const PGresult* result);
  void endImplicit();
  void rollbackImplicit();

  PGconn* connection_;
  std::string shown_;
  std::vector<std::string> secrets_;
  std::uint64_t transaction_ = 0, serial_ = 0;
  bool implicit_ = false;  // the open transaction was opened for cursors, not by a caller
  int implicitCursors_ = 0;
  std::uint64_t names_ = 0;
  std::vector<PgPendingRows*> pending_;
  bool sending_ = false;
  std::vector<std::string> unprepare_;  // statements to drop once the transaction allows it
  std::optional<DatabaseError> deferred_;
};

}  // namespace dorka::suite
