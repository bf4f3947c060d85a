#include "suite/sqlite_stream.h"

#include <deque>
#include <new>

#include "suite/bulk_lookups.h"
#include "suite/sqlite_connection.h"
#include "suite/sqlite_stream_connections.h"

namespace dorka::suite::sqlite {

namespace {

// A streaming result inside a read snapshot, read ahead by a StreamReader, so the engine reads
// while the run builds. The stream has a connection of its own in the snapshot when
// StreamConnections gives one (with its own reader); otherwise the run's connection's reader
// and the run's own statements take turns on the one connection (SqliteConnection::lock()), in
// the one transaction of the snapshot. Each value is kept in its storage class; read in another
// one (a number as text, a text as a double), it is converted by SQLite itself, on a private
// in-memory connection, so it reads exactly as on the statement. Outside a snapshot the
// statement is stepped as any other.
class SqliteStream final : public Statement, private ReadAhead, private StreamConnectionUser {
 public:
  SqliteStream(std::shared_ptr<SqliteConnection> connection,
               std::shared_ptr<StreamConnections> streams, std::string_view sql)
      : connection_(std::move(connection)),
        streams_(std::move(streams)),
        sql_(sql),
        statement_(prepareOne(*connection_, sql)),
        on_(connection_.get()),
        stepping_(statement_) {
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
    if (streams_) takeConnectionOfItsOwn(params);
    on_->reader().start(*this);
    reading_ = true;
  }
  void holdRowsAs(const TableDef& def) override { holdAs_ = &def; }
  Held nextHeld(HeldBatch& batch) override {
    if (ended_) {
      throw DatabaseError(rejectedBy(connection_->shown()), kStreamOutlivedItsTransaction);
    }
    if (holdAs_ == nullptr || inline_) return Held::RowByRow;
    if (!reading_) return Held::End;
    std::swap(current_.held, batch);  // its storage goes back with the batch
    if (!takeBatch()) return Held::End;
    if (inline_) {  // never for held rows, which are copied whatever their size: read here
      pendingInline_ = true;
      return Held::RowByRow;
    }
    std::swap(batch, current_.held);
    return Held::Rows;
  }
  bool next() override {
    if (ended_) {
      throw DatabaseError(rejectedBy(connection_->shown()), kStreamOutlivedItsTransaction);
    }
    if (inline_) return nextInline();
    converted_.clear();
    if (current_.rows > 0 && ++row_ < current_.rows) return true;
    row_ = 0;
    if (!reading_) {
      current_ = {};
      return false;
    }
    if (!takeBatch()) return false;
    return inline_ || current_.rows > 0;  // a row too large to copy is read on the statement
  }
  int columnCount() const override { return columns_; }
  std::string columnName(int column) const override {
    return column >= 0 && column < columns_ ? names_[column] : "";
  }
  bool isNull(int column) const override {
    if (inline_) {
      const auto held = on_->lock();
      return !onRow_ || sqlite3_column_type(stepping_, column) == SQLITE_NULL;
    }
    const StreamCell* value = cell(column);
    return value == nullptr || value->type == SQLITE_NULL;
  }
  std::string_view text(int column) const override {
    if (inline_) {
      const auto held = on_->lock();
      if (!onRow_) return {};
      return columnText(stepping_, column);
    }
    const StreamCell* value = cell(column);
    if (value == nullptr || value->type == SQLITE_NULL) return {};
    if (value->type == SQLITE_TEXT || value->type == SQLITE_BLOB) return bytesOf(*value);
    return convertedText(*value);
  }
  double real(int column) const override {
    if (inline_) {
      const auto held = on_->lock();
      return onRow_ ? sqlite3_column_double(stepping_, column) : 0.0;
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

  // The reader's next batch into current_ (the one before it, and its storage, going back):
  // false at the end. A failure that ended the reading is thrown.
  bool takeBatch() {
    bool last = false;
    try {
      if (!on_->reader().take(*this, current_, last)) {
        stop();
        return false;
      }
    } catch (const StreamFailure& failure) {
      if (failure.code == SQLITE_ROW) {
        // The statement stands on a row too large to copy: it is read there, and the rest of
        // the result is stepped here, without reading ahead.
        stopReading();
        current_ = {};
        inline_ = true;
        onRow_ = true;
        pendingInline_ = false;
        return true;
      }
      stop();
      // Memory ran out in SQLite as it would anywhere else: the same failure, the same status.
      if ((failure.code & 0xFF) == SQLITE_NOMEM) throw std::bad_alloc();
      throw DatabaseError(rejectedBy(connection_->shown()), sqliteReason(failure.code),
                          failure.message);
    }
    // The rest of the rows are in hand: the connection is free for another stream at once.
    if (last) {
      stopReading();
      leaveConnectionOfItsOwn();
    }
    return true;
  }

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
    converted_.emplace_back(columnText(converter(value), 0));  // the value is never NULL
    return converted_.back();
  }
  double convertedReal(const StreamCell& value) const {
    return sqlite3_column_double(converter(value), 0);
  }

  // Whether a value of the row the statement stands on is too large to copy. Its size is
  // asked in its own storage class, which converts nothing.
  bool holdsLargeValue() const {
    for (int i = 0; i < columns_; ++i) {
      sqlite3_value* value = sqlite3_column_value(stepping_, i);
      const int type = sqlite3_value_type(value);
      if ((type == SQLITE_TEXT || type == SQLITE_BLOB) &&
          sqlite3_value_bytes(value) > kCopiedBytes) {
        return true;
      }
    }
    return false;
  }

  // The next row of a batch being filled: false at the end of the rows (`more` false) or at a
  // failure (`failure` says it).
  bool stepRow(bool& more, StreamFailure& failure) {
    const int rc = sqlite3_step(stepping_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failure = {rc, sqlite3_errmsg(on_->db())};
    more = false;
    return false;
  }

  // Called by the reader (or by next() itself), never by two at once.
  void fill(StreamBatch& batch, bool& more, StreamFailure& failure) override {
    const auto held = on_->lock();  // for the whole batch, not call by call
    if (holdAs_ != nullptr) {
      fillHeld(batch, more, failure);
      return;
    }
    while (batch.rows < kBatchRows && batch.bytes.size() < kBatchBytes) {
      if (!stepRow(more, failure)) break;
      if (holdsLargeValue()) {
        failure = {SQLITE_ROW, {}};  // not a failure: the row is read on the statement itself
        more = false;
        return;
      }
      bool whole = true;
      for (int i = 0; i < columns_ && whole; ++i) {
        StreamCell value;
        sqlite3_value* column = sqlite3_column_value(stepping_, i);  // found once, read here
        value.type = sqlite3_value_type(column);
        if (value.type == SQLITE_INTEGER) {
          value.integer = sqlite3_value_int64(column);
        } else if (value.type == SQLITE_FLOAT) {
          value.real = sqlite3_value_double(column);
        } else if (value.type != SQLITE_NULL) {
          const void* bytes =
              value.type == SQLITE_BLOB ? sqlite3_value_blob(column) : sqlite3_value_text(column);
          value.size = static_cast<std::uint32_t>(sqlite3_value_bytes(column));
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
    if (!more) sqlite3_reset(stepping_);
  }

  // The row the statement stands on, read as the batch's rows are: each value once, in the
  // storage class SQLite gives it, converted by SQLite itself.
  class CurrentRow final : public Statement {
   public:
    explicit CurrentRow(sqlite3_stmt* statement) : statement_(statement) {}
    void execute(std::span<const Param>) override {}
    bool next() override { return false; }
    int columnCount() const override { return sqlite3_column_count(statement_); }
    std::string columnName(int) const override { return {}; }
    // The column's value is taken once, here, and read as the statement's own column calls
    // would read it: each of those finds the column again.
    bool isNull(int column) const override {
      value_ = sqlite3_column_value(statement_, column);
      column_ = column;
      type_ = sqlite3_value_type(value_);
      return type_ == SQLITE_NULL;
    }
    // After isNull() of the same column, as holdRow() asks.
    std::string_view text(int column) const override {
      if (column != column_ && isNull(column)) return {};
      if (type_ == SQLITE_NULL) return {};
      if (type_ == SQLITE_BLOB) {  // an empty one has no bytes, and that is no failure
        const void* bytes = sqlite3_value_blob(value_);
        const int size = sqlite3_value_bytes(value_);
        if (bytes == nullptr && size > 0) throw std::bad_alloc();
        return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
      }
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value_));
      if (bytes == nullptr) throw std::bad_alloc();  // not NULL: memory ran out
      return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(value_))};
    }
    double real(int column) const override {
      if (column != column_) isNull(column);
      return sqlite3_value_double(value_);
    }

   private:
    sqlite3_stmt* statement_;
    mutable sqlite3_value* value_ = nullptr;
    mutable int column_ = -1;
    mutable int type_ = SQLITE_NULL;
  };

  // The rows held as holdAs_'s columns and grouped by employee, straight from the statement:
  // each value read and copied once.
  void fillHeld(StreamBatch& batch, bool& more, StreamFailure& failure) {
    const CurrentRow row(stepping_);
    batch.held.clear();
    while (batch.rows < kBatchRows && batch.held.rows.bytes() < kBatchBytes) {
      if (!stepRow(more, failure)) break;
      batch.held.hold(row, *holdAs_);
      ++batch.rows;
    }
    // A finished result holds no read lock; a failed one neither.
    if (!more) sqlite3_reset(stepping_);
  }

  // Ends the reading ahead (wherever it is) and gives up the rest of the result.
  void stop() {
    stopReading();
    ended_ = false;
    current_ = {};
    converted_.clear();
    row_ = 0;
    onRow_ = pendingInline_ = false;
    {
      const auto held = on_->lock();
      sqlite3_reset(stepping_);
    }
    leaveConnectionOfItsOwn();
  }
  // Nothing reads ahead any more; the rows in hand stay.
  void stopReading() {
    if (reading_) on_->reader().stop(*this);
    reading_ = false;
  }

  // The statement prepared and bound again on a connection of its own, when the snapshot gives
  // one; the run's connection reads it otherwise, and also when it cannot be prepared there
  // (whatever failed is then met on the run's connection, as always).
  void takeConnectionOfItsOwn(std::span<const Param> params) {
    std::shared_ptr<SqliteConnection> own = streams_->lease(*this);
    if (!own) return;
    sqlite3_stmt* statement = nullptr;
    const auto giveUp = [&] {
      {
        const auto held = own->lock();
        sqlite3_finalize(statement);
      }
      streams_->giveBack(std::move(own), *this);
    };
    try {
      statement = prepareOne(*own, sql_);
      bindAll(*own, statement, params, true);
    } catch (const DatabaseError&) {
      giveUp();
      return;
    } catch (...) {
      giveUp();  // memory ran out: as anywhere else
      throw;
    }
    own_ = std::move(own);
    on_ = own_.get();
    stepping_ = statement;
  }
  // Called with nothing reading ahead.
  void leaveConnectionOfItsOwn() {
    if (!own_) return;
    {
      const auto held = own_->lock();
      sqlite3_finalize(stepping_);
    }
    on_ = connection_.get();
    stepping_ = statement_;
    streams_->giveBack(std::move(own_), *this);
    own_.reset();
  }
  void snapshotEnding() noexcept override {
    stopReading();
    current_ = {};
    converted_.clear();
    row_ = 0;
    inline_ = onRow_ = pendingInline_ = false;
    if (own_) {
      const auto held = own_->lock();
      sqlite3_finalize(stepping_);
    }
    on_ = connection_.get();
    stepping_ = statement_;
    own_.reset();  // the snapshot's end closes it
    ended_ = true;
  }

  bool stepInline() {
    const auto held = on_->lock();
    const int rc = sqlite3_step(stepping_);
    if (rc == SQLITE_ROW) return true;
    const std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(on_->db());
    sqlite3_reset(stepping_);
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

  std::shared_ptr<SqliteConnection> connection_;  // the run's
  std::shared_ptr<StreamConnections> streams_;
  std::string sql_;
  sqlite3_stmt* statement_;                // on the run's connection
  std::shared_ptr<SqliteConnection> own_;  // the stream's own connection, while it has one
  SqliteConnection* on_;                   // the connection the result is read on
  sqlite3_stmt* stepping_;                 // and its statement
  bool ended_ = false;  // the snapshot ended while the stream was read on its own connection
  int columns_ = 0;
  std::vector<std::string> names_;
  bool inline_ = true;  // stepped by the caller, outside a snapshot
  bool pendingInline_ = false, onRow_ = false;
  bool reading_ = false;              // the reader knows the stream
  const TableDef* holdAs_ = nullptr;  // the rows read ahead are held as its columns
  StreamBatch current_;               // the batch the caller reads
  int row_ = 0;
  mutable std::deque<std::string> converted_;  // the current row's converted texts
  mutable sqlite3* scratch_ = nullptr;
  mutable sqlite3_stmt* convert_ = nullptr;
};

}  // namespace

std::unique_ptr<Statement> prepareStream(std::shared_ptr<SqliteConnection> connection,
                                         std::shared_ptr<StreamConnections> streams,
                                         std::string_view sql) {
  return std::make_unique<SqliteStream>(std::move(connection), std::move(streams), sql);
}

}  // namespace dorka::suite::sqlite
