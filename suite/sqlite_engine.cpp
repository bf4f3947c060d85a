// The embedded engine: one SQLite file through the sqlite3 C API.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// Rows of a stream read ahead, each value in its storage class.
struct StreamCell {
  int type = SQLITE_NULL;
  std::uint32_t offset = 0, size = 0;  // TEXT and BLOB: their bytes in the batch
  double real = 0;
  std::int64_t integer = 0;
};
struct StreamBatch {
  std::vector<StreamCell> cells;  // rows * columns
  std::string bytes;
  int rows = 0;
};

// What ended a stream that failed: SQLite's result code and its text.
struct StreamFailure {
  int code = SQLITE_OK;
  std::string message;
};

// A stream that the reader fills, and its rows read ahead (guarded by the reader's mutex).
class ReadAhead {
 public:
  // Steps up to a batch of rows; `more` false at the end or on a failure.
  virtual void fill(StreamBatch& batch, bool& more, StreamFailure& failure) = 0;

 protected:
  ~ReadAhead() = default;

 private:
  friend class StreamReader;
  std::deque<StreamBatch> ready_;
  std::vector<StreamBatch> spare_;  // batches read, whose storage serves again
  bool active_ = false, finished_ = true, filling_ = false;
  StreamFailure error_;
};

// One thread per connection that reads its streams ahead, a batch at a time, while the run
// works: one reader, so that the streams never contend among themselves for the connection.
// A stream whose next batch is not ready when the run wants it, and that the reader is not
// filling at that moment, is read by the run itself: the run never waits for a reader that
// is not reading (a busy machine, a single core).
class StreamReader {
 public:
  StreamReader() = default;
  ~StreamReader() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  void start(ReadAhead& stream) {
    std::lock_guard lock(mutex_);
    stream.ready_.clear();
    stream.error_ = {};
    stream.active_ = true;
    stream.finished_ = false;
    streams_.push_back(&stream);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    work_.notify_one();
  }
  // Once it returns, nothing fills the stream any more.
  void stop(ReadAhead& stream) {
    std::unique_lock lock(mutex_);
    stream.active_ = false;
    ready_.wait(lock, [&] { return !stream.filling_; });
    std::erase(streams_, &stream);
    stream.ready_.clear();
    stream.finished_ = true;
  }
  // The stream's next batch into `current` (whose storage is kept for later batches); false at
  // the end, with the failure's message if one ended it.
  bool take(ReadAhead& stream, StreamBatch& current, StreamFailure& failure) {
    std::unique_lock lock(mutex_);
    if (!current.cells.empty() || current.rows > 0) stream.spare_.push_back(std::move(current));
    current = {};
    for (;;) {
      if (!stream.ready_.empty()) {
        current = std::move(stream.ready_.front());
        stream.ready_.pop_front();
        work_.notify_one();
        return true;
      }
      if (stream.finished_) {
        failure = std::move(stream.error_);
        stream.error_ = {};
        return false;
      }
      if (stream.filling_) {
        ready_.wait(lock);
      } else {
        fillOne(stream, lock);
      }
    }
  }

 private:
  static constexpr std::size_t kBatchesAhead = 2;

  // Fills one batch of the stream; `lock` is held on entry and on return, not meanwhile.
  void fillOne(ReadAhead& stream, std::unique_lock<std::mutex>& lock) {
    stream.filling_ = true;
    StreamBatch batch;
    if (!stream.spare_.empty()) {
      batch = std::move(stream.spare_.back());
      stream.spare_.pop_back();
    }
    lock.unlock();
    batch.cells.clear();
    batch.bytes.clear();
    batch.rows = 0;
    bool more = true;
    StreamFailure failure;
    try {
      stream.fill(batch, more, failure);
    } catch (const std::exception& error) {
      more = false;
      failure = {SQLITE_NOMEM, error.what()};
    }
    lock.lock();
    stream.filling_ = false;
    if (batch.rows > 0) stream.ready_.push_back(std::move(batch));
    if (!more) {
      stream.finished_ = true;
      stream.error_ = std::move(failure);
    }
    ready_.notify_all();
  }

  ReadAhead* wanted() {
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      ReadAhead* stream = streams_[(next_ + i) % streams_.size()];
      if (stream->active_ && !stream->finished_ && !stream->filling_ &&
          stream->ready_.size() < kBatchesAhead) {
        next_ = (next_ + i + 1) % streams_.size();
        return stream;
      }
    }
    return nullptr;
  }

  void loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (ReadAhead* stream = wanted()) {
        fillOne(*stream, lock);
      } else {
        work_.wait(lock);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, ready_;
  std::vector<ReadAhead*> streams_;
  std::size_t next_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

// The handle of one open file; statements keep it alive, so none outlives its connection.
class SqliteConnection {
 public:
  SqliteConnection(sqlite3* db, std::string shown) : db_(db), shown_(std::move(shown)) {}
  ~SqliteConnection() {
    reader_.reset();  // no stream is left: statements keep their connection alive
    sqlite3_close_v2(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& shown() const { return shown_; }
  // The read snapshot open on the connection, 0 when none (see Engine::readSnapshot).
  // Read without taking the handle: asked at every key fetch, while streams may hold it.
  std::uint64_t snapshot() const { return inTransaction_.load() ? snapshot_ : 0; }

  // Whoever uses the handle holds it: the run's thread and the threads that read its streams
  // take turns on it (it is opened without SQLite's own mutex). Given back, it notes whether a
  // transaction is still open (an error can end one in any statement).
  class Held {
   public:
    explicit Held(const SqliteConnection& connection)
        : connection_(connection), lock_(connection.mutex_) {}
    ~Held() { unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void unlock() {
      if (!lock_.owns_lock()) return;
      connection_.inTransaction_.store(sqlite3_get_autocommit(connection_.db_) == 0);
      lock_.unlock();
    }

   private:
    const SqliteConnection& connection_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  Held lock() const { return Held(*this); }
  // The reader of the connection's streams, started with the first (the run's thread only).
  StreamReader& reader() {
    if (!reader_) reader_ = std::make_unique<StreamReader>();
    return *reader_;
  }
  void setSnapshot(std::uint64_t snapshot) { snapshot_ = snapshot; }
  [[noreturn]] void fail(const std::string& general) const { failWith(db_, general); }

 private:
  sqlite3* db_;
  std::string shown_;
  std::uint64_t snapshot_ = 0;
  mutable std::recursive_mutex mutex_;
  mutable std::atomic<bool> inTransaction_{false};
  std::unique_ptr<StreamReader> reader_;
};

sqlite3_stmt* prepareOne(const SqliteConnection& connection, std::string_view sql) {
  const auto held = connection.lock();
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
  const auto held = connection.lock();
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
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (bytes == nullptr) {
      // A value that is there but could not be given as text: memory ran out, never a blank.
      if (sqlite3_column_type(statement_, column) != SQLITE_NULL) throw std::bad_alloc();
      return {};
    }
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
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

// A streaming result inside a read snapshot, read ahead by the connection's StreamReader, so
// the engine reads while the run builds. The reader and the run's own statements take turns on
// the one connection (SqliteConnection::lock()), in the one transaction of the snapshot. Each
// value is kept in its storage class; read in another one (a number as text, a text as a
// double), it is converted by SQLite itself, on a private in-memory connection, so it reads
// exactly as on the statement. Outside a snapshot the statement is stepped as any other.
class SqliteStream final : public Statement, private ReadAhead {
 public:
  SqliteStream(std::shared_ptr<SqliteConnection> connection, std::string_view sql)
      : connection_(std::move(connection)), statement_(prepareOne(*connection_, sql)) {
    const auto held = connection_->lock();
    columns_ = sqlite3_column_count(statement_);
    for (int i = 0; i < columns_; ++i) {
      const char* name = sqlite3_column_name(statement_, i);
      names_.emplace_back(name ? name : "");
    }
  }
  ~SqliteStream() override {
    stop();
    const auto held = connection_->lock();
    sqlite3_finalize(statement_);
    sqlite3_finalize(convert_);
    sqlite3_close_v2(scratch_);
  }
  SqliteStream(const SqliteStream&) = delete;
  SqliteStream& operator=(const SqliteStream&) = delete;

  void execute(std::span<const Param> params) override {
    stop();
    bindAll(*connection_, statement_, params, true);
    inline_ = connection_->snapshot() == 0;
    if (inline_) {
      pendingInline_ = stepInline();
      return;
    }
    reading_ = true;
    connection_->reader().start(*this);
  }
  bool next() override {
    if (inline_) return nextInline();
    converted_.clear();
    if (current_.rows > 0 && ++row_ < current_.rows) return true;
    row_ = 0;
    if (!reading_) return false;
    StreamFailure failure;
    if (connection_->reader().take(*this, current_, failure)) return current_.rows > 0;
    if (failure.code == SQLITE_ROW) {
      // The statement stands on a row too large to copy: it is read there, and the rest of
      // the result is stepped here, without reading ahead.
      connection_->reader().stop(*this);
      reading_ = false;
      current_ = {};
      inline_ = true;
      onRow_ = true;
      pendingInline_ = false;
      return true;
    }
    stop();
    // Memory ran out in SQLite as it would anywhere else: the same failure, the same status.
    if ((failure.code & 0xFF) == SQLITE_NOMEM) throw std::bad_alloc();
    if (failure.code != SQLITE_OK) {
      throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(failure.code),
                          failure.message);
    }
    return false;
  }
  int columnCount() const override { return columns_; }
  std::string columnName(int column) const override {
    return column >= 0 && column < columns_ ? names_[column] : "";
  }
  bool isNull(int column) const override {
    if (inline_) {
      const auto held = connection_->lock();
      return !onRow_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    const StreamCell* value = cell(column);
    return value == nullptr || value->type == SQLITE_NULL;
  }
  std::string_view text(int column) const override {
    if (inline_) {
      const auto held = connection_->lock();
      if (!onRow_) return {};
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
      if (bytes == nullptr) {
        // A value that is there but could not be given as text: memory ran out, never a blank.
        if (sqlite3_column_type(statement_, column) != SQLITE_NULL) throw std::bad_alloc();
        return {};
      }
      return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
    }
    const StreamCell* value = cell(column);
    if (value == nullptr || value->type == SQLITE_NULL) return {};
    if (value->type == SQLITE_TEXT || value->type == SQLITE_BLOB) return bytesOf(*value);
    return convertedText(*value);
  }
  double real(int column) const override {
    if (inline_) {
      const auto held = connection_->lock();
      return onRow_ ? sqlite3_column_double(statement_, column) : 0.0;
    }
    const StreamCell* value = cell(column);
    if (value == nullptr || value->type == SQLITE_NULL) return 0.0;
    if (value->type == SQLITE_FLOAT) return value->real;
    if (value->type == SQLITE_INTEGER) return static_cast<double>(value->integer);
    return convertedReal(*value);
  }
  void release() override { stop(); }

 private:
  // Rows per batch: with two batches ahead, a few hundred rows in memory per stream. A batch
  // ends early past kBatchBytes of values; a row holding a value of more than kCopiedBytes is
  // never copied (a text of hundreds of millions of characters is only SQLite's).
  static constexpr int kBatchRows = 256;
  static constexpr std::size_t kBatchBytes = 1 << 20;
  static constexpr int kCopiedBytes = 64 << 10;

  const StreamCell* cell(int column) const {
    if (row_ >= current_.rows || column < 0 || column >= columns_) return nullptr;
    return &current_.cells[static_cast<std::size_t>(row_) * columns_ + column];
  }
  std::string_view bytesOf(const StreamCell& value) const {
    return std::string_view(current_.bytes).substr(value.offset, value.size);
  }

  // The value through SQLite's own conversion: bound to "SELECT ?" and read back.
  sqlite3_stmt* converter(const StreamCell& value) const {
    if (scratch_ == nullptr) {
      if (sqlite3_open_v2(":memory:", &scratch_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr) != SQLITE_OK ||
          sqlite3_prepare_v2(scratch_, "SELECT ?", -1, &convert_, nullptr) != SQLITE_OK) {
        throw std::bad_alloc();  // an in-memory database that cannot open: no memory
      }
    }
    sqlite3_reset(convert_);
    const std::string_view bytes = bytesOf(value);
    switch (value.type) {
      case SQLITE_INTEGER:
        sqlite3_bind_int64(convert_, 1, value.integer);
        break;
      case SQLITE_FLOAT:
        sqlite3_bind_double(convert_, 1, value.real);
        break;
      case SQLITE_BLOB:
        sqlite3_bind_blob64(convert_, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_text64(convert_, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (const int rc = sqlite3_step(convert_); rc != SQLITE_ROW) {
      if ((rc & 0xFF) == SQLITE_NOMEM) throw std::bad_alloc();
      failWith(scratch_, rejectedBy(connection_->shown()));
    }
    return convert_;
  }
  std::string_view convertedText(const StreamCell& value) const {
    sqlite3_stmt* statement = converter(value);
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (bytes == nullptr) throw std::bad_alloc();  // the value is never NULL
    converted_.emplace_back(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    return converted_.back();
  }
  double convertedReal(const StreamCell& value) const {
    return sqlite3_column_double(converter(value), 0);
  }

  // Whether a value of the row the statement stands on is too large to copy. Its size is
  // asked in its own storage class, which converts nothing.
  bool holdsLargeValue() const {
    for (int i = 0; i < columns_; ++i) {
      const int type = sqlite3_column_type(statement_, i);
      if ((type == SQLITE_TEXT || type == SQLITE_BLOB) &&
          sqlite3_column_bytes(statement_, i) > kCopiedBytes) {
        return true;
      }
    }
    return false;
  }

  // Called by the reader (or by next() itself), never by two at once.
  void fill(StreamBatch& batch, bool& more, StreamFailure& failure) override {
    const auto held = connection_->lock();  // for the whole batch, not call by call
    while (batch.rows < kBatchRows && batch.bytes.size() < kBatchBytes) {
      const int rc = sqlite3_step(statement_);
      if (rc == SQLITE_DONE) {
        more = false;
        break;
      }
      if (rc != SQLITE_ROW) {
        failure = {rc, sqlite3_errmsg(connection_->db())};
        more = false;
        break;
      }
      if (holdsLargeValue()) {
        failure = {SQLITE_ROW, {}};  // not a failure: the row is read on the statement itself
        more = false;
        return;
      }
      bool whole = true;
      for (int i = 0; i < columns_ && whole; ++i) {
        StreamCell value;
        value.type = sqlite3_column_type(statement_, i);
        if (value.type == SQLITE_INTEGER) {
          value.integer = sqlite3_column_int64(statement_, i);
        } else if (value.type == SQLITE_FLOAT) {
          value.real = sqlite3_column_double(statement_, i);
        } else if (value.type != SQLITE_NULL) {
          const void* bytes = value.type == SQLITE_BLOB ? sqlite3_column_blob(statement_, i)
                                                        : sqlite3_column_text(statement_, i);
          value.size = static_cast<std::uint32_t>(sqlite3_column_bytes(statement_, i));
          value.offset = static_cast<std::uint32_t>(batch.bytes.size());
          // A value that is there but could not be given: memory ran out, never a blank.
          if (bytes == nullptr && (value.type == SQLITE_TEXT || value.size > 0)) {
            whole = false;
            break;
          }
          if (bytes != nullptr) batch.bytes.append(static_cast<const char*>(bytes), value.size);
        }
        batch.cells.push_back(value);
      }
      if (!whole) {
        batch.cells.resize(static_cast<std::size_t>(batch.rows) * columns_);  // not the row cut
        failure = {SQLITE_NOMEM, "sin memoria para leer la fila"};
        more = false;
        break;
      }
      ++batch.rows;
    }
    // A finished result holds no read lock; a failed one neither.
    if (!more) sqlite3_reset(statement_);
  }

  // Ends the reading ahead (wherever it is) and gives up the rest of the result.
  void stop() {
    if (reading_) connection_->reader().stop(*this);
    reading_ = false;
    current_ = {};
    converted_.clear();
    row_ = 0;
    onRow_ = pendingInline_ = false;
    const auto held = connection_->lock();
    sqlite3_reset(statement_);
  }

  bool stepInline() {
    const auto held = connection_->lock();
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    const std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(connection_->db());
    sqlite3_reset(statement_);
    if (rc == SQLITE_DONE) return false;
    if ((rc & 0xFF) == SQLITE_NOMEM) throw std::bad_alloc();
    throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(rc), message);
  }
  bool nextInline() {
    if (pendingInline_) {
      pendingInline_ = false;
      onRow_ = true;
      return true;
    }
    if (!onRow_) return false;
    onRow_ = stepInline();
    return onRow_;
  }

  std::shared_ptr<SqliteConnection> connection_;
  sqlite3_stmt* statement_;
  int columns_ = 0;
  std::vector<std::string> names_;
  bool inline_ = true;  // stepped by the caller, outside a snapshot
  bool pendingInline_ = false, onRow_ = false;
  bool reading_ = false;  // the reader knows the stream
  StreamBatch current_;   // the batch the caller reads
  int row_ = 0;
  mutable std::deque<std::string> converted_;  // the current row's converted texts
  mutable sqlite3* scratch_ = nullptr;
  mutable sqlite3_stmt* convert_ = nullptr;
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

  std::unique_ptr<Statement> prepare(std::string_view sql, bool streaming) override {
    // A SQLite statement is always read row by row; a stream is also read ahead.
    if (streaming) return std::make_unique<SqliteStream>(connection_, sql);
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
    connection_->setSnapshot(++snapshots_);
  }
  void endReadSnapshot() override {
    connection_->setSnapshot(0);
    run("COMMIT");
  }
  std::uint64_t readSnapshot() const override { return connection_->snapshot(); }
  void beginWrite() override {
    connection_->setSnapshot(0);
    run("BEGIN IMMEDIATE");
  }
  void commit() override { run("COMMIT"); }
  void rollback() override {
    connection_->setSnapshot(0);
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
