#pragma once
// Streams of a read snapshot read ahead: one thread per connection fills each stream's batches
// in turn while the run works; see SqliteStream in sqlite_stream.cpp. A stream may have a
// connection, and so a thread, of its own (sqlite_stream_connections.h).
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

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
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::system_error&) {
        // No thread to be had (a memory limit): take() fills each batch, as it does whenever
        // the reader is not filling the stream.
      }
    }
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
  // the end, with the failure's message if one ended it. `last`: the batch holds the rest of
  // the rows, and the statement has nothing more to give.
  bool take(ReadAhead& stream, StreamBatch& current, StreamFailure& failure, bool& last) {
    std::unique_lock lock(mutex_);
    if (!current.cells.empty() || !current.held.rows.empty() || current.rows > 0) {
      stream.spare_.push_back(std::move(current));
    }
    current = {};
    last = false;
    for (;;) {
      if (!stream.ready_.empty()) {
        current = std::move(stream.ready_.front());
        stream.ready_.pop_front();
        last = stream.ready_.empty() && stream.finished_ && stream.error_.code == SQLITE_OK;
        // The reader is woken once a stream runs low, not for each batch: it then fills the
        // stream up again in one go, and sleeps (and switches) a batch in kRefillAt as often.
        if (stream.ready_.size() <= kBatchesAhead - kRefillAt) work_.notify_one();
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
  static constexpr std::size_t kBatchesAhead = 3, kRefillAt = 2;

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
    try {
      if (batch.rows > 0) stream.ready_.push_back(std::move(batch));
    } catch (const std::bad_alloc&) {
      more = false;  // the batch is lost: the stream ends there, short of memory
      failure = {SQLITE_NOMEM, {}};
    }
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

class StreamConnections;

// A stream of `sql` on the connection: read ahead inside a read snapshot (on a connection of its
// own when `streams` gives one), stepped as any statement outside one.
std::unique_ptr<Statement> prepareStream(std::shared_ptr<SqliteConnection> connection,
                                         std::shared_ptr<StreamConnections> streams,
                                         std::string_view sql);

}  // namespace dorka::suite::sqlite
