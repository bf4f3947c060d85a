// The suite's shared server: PostgreSQL through libpq.
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "suite/bulk_lookups.h"
#include "suite/database_url.h"
#include "suite/engine.h"
#include "suite/engine_factories.h"
#include "suite/interruption.h"
#include "suite/placeholders.h"
#include "suite/postgres_connection.h"
#include "suite/postgres_streams.h"
#include "suite/tables.h"

namespace dorka::suite {

namespace {

// Bytes of COPY text gathered before they are sent.
constexpr std::size_t kCopyBatchBytes = 1 << 20;

double parseDouble(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

// Reads the current row of a result held in memory.
class PgRow {
 public:
  int columnCount(const PGresult* result) const { return result ? PQnfields(result) : 0; }
  std::string columnName(const PGresult* result, int column) const {
    const char* name = result ? PQfname(result, column) : nullptr;
    return name ? name : "";
  }
  bool isNull(const PGresult* result, int row, int column) const {
    return result == nullptr || row < 0 || row >= PQntuples(result) ||
           PQgetisnull(result, row, column);
  }
  std::string_view text(const PGresult* result, int row, int column) const {
    if (result == nullptr || row < 0 || row >= PQntuples(result)) return {};
    // A NULL reads as libpq gives it, an empty text: not asked for a second time.
    return {PQgetvalue(result, row, column),
            static_cast<std::size_t>(PQgetlength(result, row, column))};
  }
};

// The rows of a fetched batch, read in place by whichever threads the run hands them to (libpq
// only reads a result once it is made) until the last holder lets them go.
class PgFetchedRows final : public FetchedRows {
 public:
  explicit PgFetchedRows(PgResult result) : result_(std::move(result)) {}
  bool isNull(std::size_t row, int column) const override {
    return PQgetisnull(result_.get(), static_cast<int>(row), column);
  }
  std::string_view text(std::size_t row, int column) const override {
    // A NULL reads as libpq gives it, an empty text.
    const int at = static_cast<int>(row);
    return {PQgetvalue(result_.get(), at, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), at, column))};
  }
  double real(std::size_t row, int column) const override { return parseDouble(text(row, column)); }

 private:
  PgResult result_;
};

// A statement whose whole result comes at once (key fetches, counts, writes).
class PgStatement final : public Statement {
 public:
  PgStatement(std::shared_ptr<PgConnection> connection, std::string_view sql)
      : connection_(std::move(connection)), name_(connection_->newName("s")) {
    connection_->prepare(name_, numberedPlaceholders(sql));
  }
  ~PgStatement() override { connection_->forget(name_); }

  void execute(std::span<const Param> params) override {
    result_.reset();
    row_ = -1;
    result_ = connection_->execPrepared(name_, params);
  }
  bool next() override {
    if (!result_) return false;
    if (++row_ < PQntuples(result_.get())) return true;
    row_ = PQntuples(result_.get());
    return false;
  }
  int columnCount() const override { return PgRow().columnCount(result_.get()); }
  std::string columnName(int column) const override {
    return PgRow().columnName(result_.get(), column);
  }
  bool isNull(int column) const override { return PgRow().isNull(result_.get(), row_, column); }
  std::string_view text(int column) const override {
    return PgRow().text(result_.get(), row_, column);
  }
  double real(int column) const override { return parseDouble(text(column)); }
  void release() override {
    result_.reset();
    row_ = -1;
  }

 private:
  std::shared_ptr<PgConnection> connection_;
  std::string name_;
  PgResult result_;
  int row_ = -1;
};

// A result read through a server-side cursor, a batch at a time, inside the open transaction
// (or one opened for it), so other statements can run between its rows. Inside a read snapshot
// the cursor lives on a stream session of its own, fetched ahead by a PgFetcher.
class PgCursor final : public Statement, private PgStreamUser {
 public:
  PgCursor(std::shared_ptr<PgConnection> connection, std::shared_ptr<PgStreamSessions> streams,
           std::string_view sql)
      : main_(std::move(connection)),
        streams_(std::move(streams)),
        sql_(numberedPlaceholders(sql)),
        name_(main_->newName("s")),
        cursor_(main_->newName("cursor")) {}
  ~PgCursor() override {
    try {
      close();
    } catch (const DatabaseError&) {
      // The session is failing anyway; its next command reports it.
    }
    if (prepared_) main_->forget(name_);
  }

  void execute(std::span<const Param> params) override {
    close();
    batch_.reset();
    row_ = -1;
    holdsAhead_ = heldPending_ = false;
    std::shared_ptr<PgConnection> leased = streams_->active() ? streams_->lease(*this) : nullptr;
    if (leased) {
      session_ = std::move(leased);
      leased_ = true;
      transaction_ = session_->transaction();
      try {
        session_->execParams(declaration(), params);
      } catch (...) {
        giveBack();
        throw;
      }
      try {
        fetcher_ = std::make_unique<PgFetcher>(session_, fetch(), holder());
        holdsAhead_ = holdAs_ != nullptr;
      } catch (const std::system_error&) {
        fetchHere_ = true;  // no thread to be had (a memory limit): the batches are fetched here
      } catch (...) {
        giveBack();
        throw;
      }
    } else {
      session_ = main_;
      if (!prepared_) {
        main_->prepare(name_, declaration());
        prepared_ = true;
      }
      const std::uint64_t transaction = main_->transactionForCursor();
      main_->execPrepared(name_, params);
      transaction_ = transaction;
      main_->cursorOpened(transaction_);
    }
    open_ = true;
    fetchBatch();
  }
  bool next() override {
    if (!batch_) return false;
    if (++row_ < PQntuples(batch_.get())) return true;
    if (!open_) {
      row_ = PQntuples(batch_.get());
      return false;
    }
    fetchBatch();
    return ++row_ < PQntuples(batch_.get());
  }
  int columnCount() const override { return PgRow().columnCount(batch_.get()); }
  std::string columnName(int column) const override {
    return PgRow().columnName(batch_.get(), column);
  }
  bool isNull(int column) const override { return PgRow().isNull(batch_.get(), row_, column); }
  std::string_view text(int column) const override {
    return PgRow().text(batch_.get(), row_, column);
  }
  double real(int column) const override { return parseDouble(text(column)); }
  void release() override {
    close();
    batch_.reset();
    row_ = -1;
    heldPending_ = false;
  }
  void holdRowsAs(const TableDef& def) override { holdAs_ = &def; }
  // Held by the fetcher's thread; the batches fetched on the run's session are read row by row.
  Held nextHeld(HeldBatch& rows) override {
    if (!holdsAhead_) return Held::RowByRow;
    if (!heldPending_) {
      if (!open_) return Held::End;
      fetchBatch();
      if (!heldPending_) return Held::End;
    }
    heldPending_ = false;
    std::swap(rows, held_);
    if (fetcher_) fetcher_->recycle(std::move(held_));
    held_.clear();
    return Held::Rows;
  }

 private:
  std::string declaration() const {
    return fmt::format("DECLARE {} NO SCROLL CURSOR FOR {}", cursor_, sql_);
  }
  std::string fetch() const {
    return fmt::format("FETCH FORWARD {} FROM {}", kCursorBatch, cursor_);
  }

  void fetchBatch() {
    // While its fetcher runs, a stream's session is the fetcher's alone: it says how it fails.
    const bool fetchedApart = leased_ && !fetchHere_;
    if (fetchedApart ? !fetcher_ : session_->transaction() != transaction_) {
      open_ = false;
      giveBack();
      throw DatabaseError(
          fmt::format("La base de datos {} rechazo la instruccion:", main_->shown()),
          kStreamOutlivedItsTransaction);
    }
    int rows = 0;
    if (fetchedApart) {
      PgBatch fetched;
      try {
        fetched = fetcher_->next();
      } catch (...) {
        close();
        throw;
      }
      rows = fetched.rows;
      batch_ = std::move(fetched.result);
      if (holdsAhead_) {
        std::swap(held_, fetched.held);
        heldPending_ = rows > 0;
      }
    } else {
      batch_ = session_->exec(fetch(), {PGRES_TUPLES_OK});
      rows = PQntuples(batch_.get());
    }
    row_ = -1;
    // A short batch is the last one: the cursor has nothing more to give.
    if (rows < kCursorBatch) close();
  }
  // What serves the fetched rows as holdAs_'s columns, grouped on the fetcher's thread and
  // read where libpq put them; none without it.
  PgFetcher::Hold holder() const {
    if (holdAs_ == nullptr) return {};
    return [def = holdAs_](PgResult result, HeldBatch& rows) {
      const auto count = static_cast<std::size_t>(PQntuples(result.get()));
      rows.serve(std::make_shared<const PgFetchedRows>(std::move(result)), count, *def);
    };
  }
  void snapshotEnding() noexcept override { fetcher_.reset(); }
  void close() {
    fetcher_.reset();
    if (!open_) return;
    open_ = false;
    try {
      session_->closeCursor(cursor_, transaction_);
    } catch (...) {
      giveBack();
      throw;
    }
    giveBack();
  }
  void giveBack() {
    fetcher_.reset();
    fetchHere_ = false;
    if (leased_) streams_->giveBack(std::move(session_), *this);
    leased_ = false;
    session_.reset();
  }

  std::shared_ptr<PgConnection> main_;
  std::shared_ptr<PgStreamSessions> streams_;
  std::string sql_, name_, cursor_;
  bool prepared_ = false;                  // name_ is prepared on main_
  std::shared_ptr<PgConnection> session_;  // the cursor's, while it is open
  bool leased_ = false;                    // session_ is a stream session
  std::unique_ptr<PgFetcher> fetcher_;     // while a leased cursor is read
  bool fetchHere_ = false;                 // a leased cursor read without a fetcher
  PgResult batch_;
  int row_ = -1;
  bool open_ = false;
  const TableDef* holdAs_ = nullptr;  // the rows are held as its columns, where fetched apart
  bool holdsAhead_ = false;           // the fetcher holds the rows: nextHeld() hands them out
  HeldBatch held_;                    // the batch fetched last, held
  bool heldPending_ = false;          // and not yet handed out
  std::uint64_t transaction_ = 0;
};

// Rows gathered as COPY text and sent in batches of about a megabyte.
class PgCopy final : public BulkInsert, private PgPendingRows {
 public:
  PgCopy(std::shared_ptr<PgConnection> connection, const TableDef& def)
      : connection_(std::move(connection)), columns_(def.columns.size()), table_(def.name) {
    std::string names;
    for (const ColumnDef& column : def.columns) {
      names += (names.empty() ? "" : ", ") + std::string(column.name);
    }
    copySql_ = fmt::format("COPY {} ({}) FROM STDIN", def.name, names);
    connection_->addPending(this);
  }
  ~PgCopy() override {
    connection_->removePending(this);
    try {
      sendPending();
    } catch (const DatabaseError& error) {
      connection_->deferError(error);
    }
  }

  void row(std::span<const Param> values) override {
    if (values.size() != columns_) {
      throw DatabaseError(failedWrite(), fmt::format("la tabla tiene {} columnas y la fila {}",
                                                     columns_, values.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) buffer_ += '\t';
      append(values[i]);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kCopyBatchBytes) sendPending();
  }
  void finish() override { sendPending(); }

 private:
  void sendPending() override {
    if (buffer_.empty()) return;
    std::string rows;
    rows.swap(buffer_);
    try {
      connection_->copyIn(copySql_, rows);
    } catch (const DatabaseError& error) {
      throw DatabaseError(failedWrite(), error.reason(), error.engineText());
    }
  }
  std::string failedWrite() const {
    return fmt::format("No se pudo escribir en la tabla {} de la base de datos {}:", table_,
                       connection_->shown());
  }
  void discardPending() override { buffer_.clear(); }

  void append(const Param& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      for (char c : *text) {
        switch (c) {
          case '\\':
            buffer_ += "\\\\";
            break;
          case '\t':
            buffer_ += "\\t";
            break;
          case '\n':
            buffer_ += "\\n";
            break;
          case '\r':
            buffer_ += "\\r";
            break;
          default:
            buffer_ += c;
        }
      }
    } else if (const auto* number = std::get_if<double>(&value)) {
      if (std::isnan(*number)) {
        buffer_ += "NaN";
      } else if (std::isinf(*number)) {
        buffer_ += *number > 0 ? "Infinity" : "-Infinity";
      } else {
        fmt::format_to(std::back_inserter(buffer_), "{}", *number);
      }
    } else {
      buffer_ += "\\N";
    }
  }

  std::shared_ptr<PgConnection> connection_;
  std::size_t columns_;
  std::string table_, copySql_, buffer_;
};

class PostgresEngine final : public Engine, private interruption::Canceller {
 public:
  PostgresEngine(std::shared_ptr<PgConnection> connection, PgStreamSessions::Connect connect)
      : connection_(std::move(connection)),
        cancels_(std::make_shared<PgCancels>()),
        streams_(std::make_shared<PgStreamSessions>(connection_, std::move(connect), cancels_)) {
    cancels_->add(connection_->newCancel());
  }
  ~PostgresEngine() {
    cancelScope_.reset();  // before the cancel objects go
  }
  PostgresEngine(const PostgresEngine&) = delete;
  PostgresEngine& operator=(const PostgresEngine&) = delete;

  EngineKind kind() const override { return EngineKind::PostgreSQL; }
  std::string describe() const override { return connection_->shown(); }
  std::string credentialSource() const override { return connection_->credentialSource; }

  std::unique_ptr<Statement> prepare(std::string_view sql, bool streaming) override {
    if (streaming) return std::make_unique<PgCursor>(connection_, streams_, sql);
    return std::make_unique<PgStatement>(connection_, sql);
  }
  void run(std::string_view sql) override {
    connection_->exec(std::string(sql), {PGRES_COMMAND_OK, PGRES_TUPLES_OK, PGRES_EMPTY_QUERY});
  }
  bool connectionLost() override { return connection_->lost(); }
  void beginReadSnapshot() override {
    connection_->begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    snapshot_ = connection_->transaction();
    streams_->begin(snapshot_);
  }
  void endReadSnapshot() override {
    snapshot_ = 0;
    streams_->end();
    connection_->end(false);
  }
  // The transaction's serial number while the snapshot's transaction is the open one.
  std::uint64_t readSnapshot() const override {
    return snapshot_ != 0 && connection_->transaction() == snapshot_ ? snapshot_ : 0;
  }
  void beginWrite() override { connection_->begin("BEGIN"); }
  void commit() override { connection_->end(true); }
  void rollback() override { connection_->rollback(); }

  std::unique_ptr<BulkInsert> bulkInsert(const TableDef& def) override {
    return std::make_unique<PgCopy>(connection_, def);
  }

  std::string columnDefinition(const ColumnDef& column) const override {
    switch (column.kind) {
      case ColumnKind::Code:
        // CHAR(n) compares without the padding, so trailing blanks never count.
        return fmt::format("CHAR({}) COLLATE \"C\" NOT NULL DEFAULT ''", column.width);
      case ColumnKind::Text:
        return "TEXT";
      case ColumnKind::Real:
        return "DOUBLE PRECISION";
      case ColumnKind::Date:
        return "DATE";
    }
    return "TEXT";
  }
  // The relation is found as the unquoted name in a query finds it (on the session's path).
  std::vector<std::string> columnList(const char* name) override {
    PgStatement statement(connection_,
                          "SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
                          "pg_catalog.to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
                          "ORDER BY a.attnum");
    const Param table{std::string(name)};
    statement.execute({&table, 1});
    std::vector<std::string> names;
    while (statement.next()) names.emplace_back(statement.text(0));
    return names;
  }
  std::vector<std::string> tableList() override {
    PgStatement statement(connection_,
                          "SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relkind IN ('r', "
                          "'p', 'v', 'm', 'f') AND pg_catalog.pg_table_is_visible(c.oid)");
    statement.execute({});
    std::vector<std::string> names;
    while (statement.next()) names.emplace_back(statement.text(0));
    return names;
  }
  // PostgreSQL folds the unquoted names of the statements to lower case: a table created under
  // a quoted upper-case name is not the one they read.
  bool namesTable(std::string_view listed, std::string_view name) const override {
    std::string folded(name);
    for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return listed == folded;
  }
  std::string keyFilter(const ColumnDef& column) const override {
    return fmt::format("{} IS NOT NULL", column.name);
  }

 private:
  // The server is asked to end the statement it runs (a lock another session holds, a slow
  // view); the statement then fails, and the run sees the signal that asked for it.
  void cancelFromSignal() noexcept override { cancels_->cancelAll(); }

  std::shared_ptr<PgConnection> connection_;
  std::shared_ptr<PgCancels> cancels_;
  std::shared_ptr<PgStreamSessions> streams_;
  std::uint64_t snapshot_ = 0;
  std::optional<interruption::CancelScope> cancelScope_{std::in_place,
                                                        static_cast<Canceller&>(*this)};
};

void ignoreNotice(void*, const char*) {}

// One session with the server, set up as every session of the module is.
std::shared_ptr<PgConnection> openSession(const std::string& url, OpenMode mode) {
  const std::string shown = redactUrl(url);
  const std::vector<std::string> secrets = urlSecrets(url);
  const std::string cannotConnect =
      fmt::format("No se puede conectar con la base de datos {}:", shown);
  auto oneLine = [&](std::string text) { return cleanPgMessage(std::move(text), secrets); };

  // The URL's own options are kept; a read-only session adds its setting after them.
  char* parseError = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(url.c_str(), &parseError);
  if (parsed == nullptr) {
    const std::string reason = parseError ? parseError : "";
    PQfreemem(parseError);
    throw DatabaseError(cannotConnect,
                        "la URL no es valida; escriba postgresql://usuario@servidor:puerto/base",
                        oneLine(reason));
  }
  std::string options;
  bool hasTimeout = false;
  for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
    if (option->val == nullptr) continue;
    if (std::string_view(option->keyword) == "options") options = option->val;
    if (std::string_view(option->keyword) == "connect_timeout") hasTimeout = true;
  }
  PQconninfoFree(parsed);
  // The module's statements stream rows: compiling them (which the server starts doing once a
  // table passes about a million rows) costs seconds and saves nothing. Set first, so that the
  // URL's own options can still ask for it.
  options = "-c jit=off" + (options.empty() ? "" : " " + options);
  if (mode == OpenMode::ReadOnly) {
    options += (options.empty() ? "" : " ") + std::string("-c default_transaction_read_only=on");
  }

  std::vector<const char*> keywords{"dbname", "fallback_application_name"};
  std::vector<const char*> values{url.c_str(), "dorka"};
  if (!options.empty()) keywords.push_back("options"), values.push_back(options.c_str());
  if (!hasTimeout) keywords.push_back("connect_timeout"), values.push_back("10");
  keywords.push_back(nullptr), values.push_back(nullptr);

  PGconn* raw = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (raw == nullptr) throw DatabaseError(cannotConnect, "sin memoria para la conexion");
  if (PQstatus(raw) != CONNECTION_OK) {
    DatabaseError failure = pgConnectionFailure(cannotConnect, raw, oneLine(PQerrorMessage(raw)));
    PQfinish(raw);
    throw failure;
  }
  PQsetNoticeProcessor(raw, ignoreNotice, nullptr);
  std::string credentials = pgCredentialSource(url, raw);
  auto connection = std::make_shared<PgConnection>(raw, shown, secrets);
  connection->credentialSource = std::move(credentials);
  // Text as UTF-8, dates as YYYY-MM-DD, doubles with every digit they need to read back the
  // same, and string literals as the SQL standard writes them (so a doubled quote is the only
  // escape an FNSQLFMT literal needs).
  connection->exec(
      "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO'; SET extra_float_digits = 1; "
      "SET TimeZone = 'UTC'; SET standard_conforming_strings = on",
      {PGRES_COMMAND_OK});
  // The tables are looked for in one schema only: the default path starts with a schema named
  // like the user, which any role allowed to create schemas could make and fill with tables of
  // the suite's names. A URL whose options set search_path names the schema itself.
  if (options.find("search_path") == std::string::npos) {
    connection->exec("SET search_path = public", {PGRES_COMMAND_OK});
  }
  return connection;
}

}  // namespace

std::unique_ptr<Engine> openPostgres(const std::string& url, OpenMode mode) {
  // The stream sessions connect as the first one did.
  return std::make_unique<PostgresEngine>(openSession(url, mode),
                                          [url, mode] { return openSession(url, mode); });
}

}  // namespace dorka::suite
