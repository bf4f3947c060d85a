#pragma once
// Streams of a read snapshot read ahead: one thread per connection fills each stream's batches
// in turn while the run works; see SqliteStream in sqlite_stream.cpp. A stream may have a
// connection, and so a thread, of its own (sqlite_stream_connections.h).
#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "suite/bounded_queue.h"
#include "suite/engine.h"
#include "suite/held_rows.h"

namespace dorka::suite::sqlite {

class SqliteConnection;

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
  HeldBatch held;  // or the rows held as a table's columns (Statement::holdRowsAs)
  int rows = 0;
};

// What ended a stream that failed: SQLite's result code and its text. StreamReader::take()
// throws it once the batches read before it are taken.
struct StreamFailure {
  int code = SQLITE_OK;
  std::string message;
};

// A stream that a StreamReader fills: its batches read ahead, and the turn to step it.
class ReadAhead {
 public:
  // Steps up to a batch of rows; `more` false at the end or on a failure.
  virtual void fill(StreamBatch& batch, bool& more, StreamFailure& failure) = 0;

 protected:
  ReadAhead() = default;
  ~ReadAhead() = default;

 private:
  friend class StreamReader;
  static constexpr std::size_t kBatchesAhead = 3, kRefillAt = 2;
  struct Token {};

  // The batches read, in order: closed after the last one, failed with the StreamFailure that
  // ended the reading.
  BoundedQueue<StreamBatch> ready_{kBatchesAhead};
  // Batches taken, whose storage serves again: those ahead, the one being filled and the one
  // in the taker's hands are all there are.
  BoundedQueue<StreamBatch> spare_{kBatchesAhead + 2};
  // The turn to step the statement, here while nobody steps it: whoever takes it (the reader,
  // the taker, the stream's owner while the stream is stopped) alone fills a batch, and alone
  // reads or writes `finished_`.
  BoundedQueue<Token> turn_{1};
  bool finished_ = true;  // the last batch, or the failure, is in ready_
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
    wake_.cancel();  // no stream is left: the reader's wait ends
    if (thread_.joinable()) thread_.join();
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Reads the stream ahead from its statement's next row; the stream is stopped.
  void start(ReadAhead& stream) {
    stream.ready_.reopen();
    stream.finished_ = false;
    {
      std::lock_guard lock(mutex_);
      streams_.push_back(&stream);
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { loop(); });
        } catch (const std::exception&) {
          // No thread to be had (a memory limit): take() fills each batch, as it does whenever
          // the reader is not filling the stream.
        }
      }
    }
    stream.turn_.push({});
    wake_.tryPush({});
  }
  // Once it returns, nothing fills the stream any more, and the batches read ahead are gone.
  void stop(ReadAhead& stream) {
    {
      std::lock_guard lock(mutex_);
      std::erase(streams_, &stream);  // the reader no longer finds it
    }
    stream.turn_.pop();  // the reader gives it back after the batch it is filling, if any
    stream.ready_.cancel();
  }
  // The stream's next batch into `current` (whose storage is kept for later batches); false at
  // the end. A StreamFailure that ended the reading is thrown after the batches before it.
  // `last`: the batch holds the rest of the rows, and the statement has nothing more to give.
  bool take(ReadAhead& stream, StreamBatch& current, bool& last) {
    if (!current.cells.empty() || !current.held.rows.empty() || current.rows > 0) {
      stream.spare_.tryPush(std::move(current));
    }
    current = {};
    last = false;
    std::optional<StreamBatch> batch;
    while (!(batch = stream.ready_.tryPop()) && stream.turn_.tryPop()) {
      // Nobody fills the stream: the taker does, unless it has ended or a batch came meanwhile.
      const bool ended = stream.finished_;
      if (!ended && stream.ready_.size() == 0) fillOne(stream);
      stream.turn_.push({});
      if (ended) break;
    }
    // Otherwise the reader is filling the next batch: it comes as soon as it is read.
    if (!batch) batch = stream.ready_.pop();
    if (!batch) return false;
    current = std::move(*batch);
    last = stream.ready_.drained();
    // The reader is woken once a stream runs low, not for each batch: it then fills the
    // stream up again in one go, and sleeps (and switches) a batch in kRefillAt as often.
    if (!last && stream.ready_.size() <= ReadAhead::kBatchesAhead - ReadAhead::kRefillAt) {
      wake_.tryPush({});
    }
    return true;
  }

 private:
  // Fills the stream's next batch; called by the holder of its turn, who has seen room for it
  // (only the taker makes room, and only the holder of the turn gives).
  static void fillOne(ReadAhead& stream) {
    StreamBatch batch;
    if (std::optional<StreamBatch> spare = stream.spare_.tryPop()) batch = std::move(*spare);
    batch.cells.clear();
    batch.bytes.clear();
    batch.rows = 0;
    bool more = true;
    StreamFailure failure;
    try {
      stream.fill(batch, more, failure);
    } catch (...) {
      more = false;  // memory ran out
      failure = {SQLITE_NOMEM, {}};
    }
    if (more) {
      if (batch.rows > 0) stream.ready_.push(std::move(batch));
      return;
    }
    stream.finished_ = true;
    if (failure.code != SQLITE_OK) {
      if (batch.rows > 0) stream.ready_.push(std::move(batch));
      stream.ready_.fail(std::make_exception_ptr(std::move(failure)));
    } else if (batch.rows > 0) {
      stream.ready_.tryPushLast(std::move(batch));
    } else {
      stream.ready_.close();
    }
  }

  // A stream that wants a batch, with its turn taken; each in turn, so that none waits for
  // another.
  ReadAhead* claimWanted() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      ReadAhead* stream = streams_[(next_ + i) % streams_.size()];
      if (stream->ready_.size() >= ReadAhead::kBatchesAhead || !stream->turn_.tryPop()) continue;
      if (!stream->finished_) {
        next_ = (next_ + i + 1) % streams_.size();
        return stream;
      }
      stream->turn_.push({});
    }
    return nullptr;
  }

  void loop() {
    do {
      while (ReadAhead* stream = claimWanted()) {
        fillOne(*stream);
        stream->turn_.push({});  // the last the reader does with it: stop() may end it now
      }
    } while (wake_.pop());
  }

  std::mutex mutex_;  // guards the streams' list, which the run changes while the reader reads it
  std::vector<ReadAhead*> streams_;
  std::size_t next_ = 0;
  BoundedQueue<ReadAhead::Token> wake_{
      1};  // a stream ran low (a wake-up while one waits is that one)
  std::thread thread_;
};

class StreamConnections;

// A stream of `sql` on the connection: read ahead inside a read snapshot (on a connection of its
// own when `streams` gives one), stepped as any statement outside one.
std::unique_ptr<Statement> prepareStream(std::shared_ptr<SqliteConnection> connection,
                                         std::shared_ptr<StreamConnections> streams,
                                         std::string_view sql);

}  // namespace dorka::suite::sqlite
