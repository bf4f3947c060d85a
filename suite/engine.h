#pragma once
// The one small interface in front of the two database engines (SQLite, PostgreSQL). The rest
// of the program never knows which engine it talks to.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "suite/reasons.h"

namespace dorka::suite {

struct ColumnDef;
struct TableDef;
struct HeldBatch;

// The part of reaching a database that failed, when a connection failed.
enum class ConnectionStage {
  None,            // no connection failure (a rejected statement, a missing table, ...)
  NameResolution,  // the server's name names no address
  Connection,      // nobody answers at that address and port (or socket)
  Authentication,  // the server refused the user or the password
  Database         // the server has no such database, or the user may not enter it
};

// A failure to reach the database or a rejected statement. The message is ours: what failed,
// naming the database (never its password), and the reason in our words, with what to do
// first; the engine's own text follows once, after "detalle: ".
class DatabaseError : public std::runtime_error {
 public:
  // `general` ends with a colon ("No se puede abrir la base de datos X:"); `reason` is ours.
  DatabaseError(const std::string& general, const std::string& reason,
                const std::string& engineText = {})
      : std::runtime_error(withDetail(general + " " + reason, engineText)),
        general_(general),
        reason_(reason),
        engine_(engineText.empty() ? reason : engineText) {}
  const std::string& general() const { return general_; }
  const std::string& reason() const { return reason_; }
  // The engine's own text; our reason when the engine said nothing.
  const std::string& engineText() const { return engine_; }
  ConnectionStage stage() const { return stage_; }
  DatabaseError& atStage(ConnectionStage stage) {
    stage_ = stage;
    return *this;
  }

 private:
  std::string general_;
  std::string reason_;
  std::string engine_;
  ConnectionStage stage_ = ConnectionStage::None;
};

// Why a stream still open when its read snapshot ended reads no more rows.
inline constexpr const char* kStreamOutlivedItsTransaction =
    "la consulta ya no esta abierta: termino la transaccion en que se abrio";

// A bound parameter: text (sent untyped to PostgreSQL, so a CHAR(n) column compares it
// without its padding), a double, or NULL.
using Param = std::variant<std::monostate, std::string, double>;

// Which engine it is, for tests and descriptions only: the program asks the engine its dialect
// questions (see Engine) and never branches on the kind.
enum class EngineKind { SQLite, PostgreSQL };
enum class OpenMode {
  ReadOnly,  // runs: SQLite opened read-only, PostgreSQL sessions read-only
  ReadWrite  // building databases
};

// A statement prepared once and executed any number of times; after execute() it is also the
// cursor over its result. Placeholders are written '?' whatever the engine.
class Statement {
 public:
  virtual ~Statement() = default;
  // Runs the statement with the given parameters; throws DatabaseError when rejected.
  virtual void execute(std::span<const Param> params = {}) = 0;
  // Next row of the result; false at the end. Throws DatabaseError when the engine fails.
  virtual bool next() = 0;
  virtual int columnCount() const = 0;
  virtual std::string columnName(int column) const = 0;
  virtual bool isNull(int column) const = 0;
  virtual std::string_view text(int column) const = 0;  // NULL reads as ""
  virtual double real(int column) const = 0;            // NULL reads as 0
  // Gives up the rest of the current result at once (SQLite: resets the statement and its read
  // lock; PostgreSQL: closes the cursor), so a half-read result holds nothing on the server.
  virtual void release() {}
  // Asked before execute(): the rows of a result read ahead are held as `def`'s columns, by
  // employee (HeldBatch, in held_rows.h), by the thread that reads them, for nextHeld().
  virtual void holdRowsAs(const TableDef& /*def*/) {}
  enum class Held {
    Rows,     // the next rows of the result
    End,      // no more rows
    RowByRow  // the rows from here on are read with next()
  };
  // After holdRowsAs() and execute(): the next rows of the result, read ahead and held, into
  // `batch`, whose storage serves again for later ones. Throws as next() does. A statement
  // that reads no rows ahead (outside a read snapshot, or as it falls back) says RowByRow.
  virtual Held nextHeld(HeldBatch& /*batch*/) { return Held::RowByRow; }
};

// Rows written into one table as fast as the engine allows: SQLite through a prepared insert,
// PostgreSQL through COPY in batches. Values go in the order of the table's columns. Other
// statements of the engine see every row given before them (pending batches are sent first).
class BulkInsert {
 public:
  virtual ~BulkInsert() = default;
  // Throws DatabaseError when the engine rejects the row (or an earlier batch).
  virtual void row(std::span<const Param> values) = 0;
  // Sends whatever is still pending; throws DatabaseError when the engine rejects it.
  virtual void finish() = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual EngineKind kind() const = 0;
  // The database as it may be shown to a user: never a password.
  virtual std::string describe() const = 0;
  // The files of this machine that hold the database (SQLite: the database and its -wal, -shm
  // and -journal files, whether they exist or not), so that no output is ever one of them.
  virtual std::vector<std::string> files() const { return {}; }
  // Where the session's password came from, in words ("la variable PGPASSWORD", "el archivo
  // /home/ana/.pgpass"), never the password itself; for an admin who checks a set-up.
  virtual std::string credentialSource() const { return "ninguna: la base es un archivo local"; }

  // `streaming` asks for a result that is read row by row with constant memory while other
  // statements of the same engine run between the rows (PostgreSQL: a cursor fetched in
  // batches inside the open transaction).
  virtual std::unique_ptr<Statement> prepare(std::string_view sql, bool streaming = false) = 0;
  // Runs statements without a result (DDL, transaction control); throws DatabaseError.
  virtual void run(std::string_view sql) = 0;

  // Whether the session is gone (a server that restarted or ended it), asked between two
  // actions of a long-lived session; it asks the server when no transaction is open.
  virtual bool connectionLost() { return false; }

  // One consistent snapshot for a run: read-only on PostgreSQL.
  virtual void beginReadSnapshot() = 0;
  virtual void endReadSnapshot() = 0;
  // A number that names the read snapshot now open (it changes with every new one), 0 when none
  // is open. What was read in bulk serves look-ups only inside the snapshot it was read in.
  virtual std::uint64_t readSnapshot() const { return 0; }
  // One transaction for building a database.
  virtual void beginWrite() = 0;
  virtual void commit() = 0;
  // Ends the open transaction without keeping its changes.
  virtual void rollback() = 0;

  // A bulk loader for one table (building databases); see BulkInsert.
  virtual std::unique_ptr<BulkInsert> bulkInsert(const TableDef& def) = 0;

  // The dialect: each question whose answer differs between engines is asked here.

  // The column's type and constraints in a CREATE TABLE statement. A code's trailing blanks
  // never count in its comparisons.
  virtual std::string columnDefinition(const ColumnDef& column) const = 0;
  // The names of the tables and views the session can read, as the catalogue spells them.
  // Throws DatabaseError.
  virtual std::vector<std::string> tableList() = 0;
  // The columns of the table (or view) that `name`, written unquoted in a query, reads, as the
  // catalogue lists them; the table itself is not read. Throws DatabaseError.
  virtual std::vector<std::string> columnList(const char* name) = 0;
  // Whether `listed` (a name from tableList()) is the table that `name`, written unquoted in a
  // statement, reads.
  virtual bool namesTable(std::string_view listed, std::string_view name) const = 0;
  // A condition that leaves out the rows whose key column can never equal a bound key value,
  // for reading a table in bulk.
  virtual std::string keyFilter(const ColumnDef& column) const = 0;
};

// Connects by URL: "sqlite:PATH", a bare path (SQLite), "postgresql://..." or "postgres://...".
// Throws DatabaseError naming the database (password removed) when it cannot be reached, when a
// SQLite file does not exist (read-only) or is not a database.
std::unique_ptr<Engine> connect(std::string_view url, OpenMode mode);

// Where a connection to `url` would take its password from, found without connecting (for a
// connection that failed): "la URL", "la variable PGPASSWORD", "el archivo de claves F", ...
std::string credentialSourceOf(std::string_view url);

// The SQLite and libpq versions this program runs with: "SQLite 3.40.1, libpq 15.5".
std::string engineVersions();

// The URL with any password replaced by "***", for messages.
std::string redactUrl(std::string_view url);

}  // namespace dorka::suite
