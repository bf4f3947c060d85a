// The reader of a connection's streams, on streams of numbered rows: it fills each stream a few
// batches ahead, in turn, and sleeps until one runs low; a taker whose stream the reader is not
// filling fills it itself; a stop waits for the batch being filled; a failure comes after the
// batches before it; the batches' storage serves again.
#include "suite/sqlite_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace dorka::testing {
namespace {

using namespace std::chrono_literals;
using suite::sqlite::ReadAhead;
using suite::sqlite::StreamBatch;
using suite::sqlite::StreamCell;
using suite::sqlite::StreamFailure;
using suite::sqlite::StreamReader;

// Long enough for a reader that would fill to have filled; the tests never depend on it for
// their result, only for catching a fill that should not have happened.
constexpr auto kSettle = 50ms;
constexpr int kBatchesAhead = 3;  // as the reader reads ahead

bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  return done();
}

// Rows numbered from 0, `perBatch` to a batch; optionally a failure once `failAt` rows are given.
class NumberedStream final : public ReadAhead {
 public:
  enum class Failure { None, Code, Throw };
  NumberedStream(int rows, int perBatch) : rows_(rows), perBatch_(perBatch) {}

  void failAt(int row, Failure how, StreamFailure failure = {}) {
    failAt_ = row;
    how_ = how;
    failure_ = std::move(failure);
  }
  // The next fill waits in the middle until release().
  void holdNextFill() { held_ = true; }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
  }
  void rewind() { next_ = 0; }

  void fill(StreamBatch& batch, bool& more, StreamFailure& failure) override {
    inFill_ = true;
    {
      std::unique_lock lock(mutex_);
      fills_.push_back(std::this_thread::get_id());
      if (batch.cells.capacity() == 0) ++fresh_;
      released_.wait(lock, [&] { return !held_; });
    }
    while (batch.rows < perBatch_ && next_ < rows_ && next_ != failAt_) {
      StreamCell cell;
      cell.type = SQLITE_INTEGER;
      cell.integer = next_++;
      batch.cells.push_back(cell);
      ++batch.rows;
    }
    if (next_ == failAt_) {
      if (how_ == Failure::Throw) {
        inFill_ = false;
        throw std::bad_alloc();
      }
      failure = failure_;
      more = false;
    }
    if (next_ == rows_) more = false;
    inFill_ = false;
  }

  std::vector<std::thread::id> fills() const {
    std::lock_guard lock(mutex_);
    return fills_;
  }
  int fillsOn(std::thread::id thread) const {
    int n = 0;
    for (std::thread::id id : fills()) n += id == thread;
    return n;
  }
  int fresh() const {
    std::lock_guard lock(mutex_);
    return fresh_;
  }
  bool inFill() const { return inFill_; }

 private:
  const int rows_, perBatch_;
  int next_ = 0;  // the turn guards it
  int failAt_ = -1;
  Failure how_ = Failure::None;
  StreamFailure failure_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::thread::id> fills_;
  int fresh_ = 0;  // batches filled whose storage was new
  std::atomic<bool> inFill_{false};
};

// What a taker saw of a stream.
struct Taken {
  std::vector<std::int64_t> rows;
  int batches = 0, lastAt = -1;  // the batch taken as the last one
};

// Takes one batch into `taken`; false at the end.
bool takeOne(StreamReader& reader, NumberedStream& stream, StreamBatch& current, Taken& taken) {
  bool last = false;
  if (!reader.take(stream, current, last)) return false;
  EXPECT_GT(current.rows, 0);
  for (int i = 0; i < current.rows; ++i) taken.rows.push_back(current.cells[i].integer);
  if (last) {
    EXPECT_EQ(taken.lastAt, -1) << "two batches taken as the last one";
    taken.lastAt = taken.batches;
  }
  ++taken.batches;
  return true;
}

void expectNumbered(const Taken& taken, int rows) {
  ASSERT_EQ(taken.rows.size(), static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) ASSERT_EQ(taken.rows[i], i);
}

TEST(StreamReader, StreamsSharingAReaderEachGiveTheirRowsInOrder) {
  constexpr int kRows = 2000, kPerBatch = 10;
  StreamReader reader;
  std::vector<std::unique_ptr<NumberedStream>> streams;
  for (int i = 0; i < 3; ++i) streams.push_back(std::make_unique<NumberedStream>(kRows, kPerBatch));
  for (auto& stream : streams) reader.start(*stream);
  // Before the run takes anything the reader fills each stream ahead, and no further.
  for (auto& stream : streams) {
    ASSERT_TRUE(eventually([&] { return stream->fills().size() >= kBatchesAhead; }));
  }
  std::this_thread::sleep_for(kSettle);
  for (auto& stream : streams) {
    EXPECT_EQ(stream->fills().size(), static_cast<std::size_t>(kBatchesAhead)) << "read past";
    EXPECT_EQ(stream->fillsOn(std::this_thread::get_id()), 0);
  }

  // The run takes a batch of each in turn, as a run does.
  std::vector<StreamBatch> current(streams.size());
  std::vector<Taken> taken(streams.size());
  for (bool any = true; any;) {
    any = false;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      any = takeOne(reader, *streams[i], current[i], taken[i]) || any;
    }
  }
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    expectNumbered(taken[i], kRows);
    EXPECT_EQ(taken[i].batches, kRows / kPerBatch);
    EXPECT_EQ(taken[i].lastAt, kRows / kPerBatch - 1) << "the last batch not said so";
    // The storage of the batches taken serves again: no batch is allocated afresh in turn.
    EXPECT_LE(streams[i]->fresh(), kBatchesAhead + 2);
    reader.stop(*streams[i]);
  }
}

// The reader sleeps while a stream has batches ahead and is woken when it runs low, to fill it
// up again in one go: not once for each batch taken.
TEST(StreamReader, TheReaderIsWokenWhenAStreamRunsLow) {
  StreamReader reader;
  NumberedStream stream(1000, 10);
  reader.start(stream);
  ASSERT_TRUE(eventually([&] { return stream.fills().size() >= kBatchesAhead; }));
  std::this_thread::sleep_for(kSettle);  // asleep
  StreamBatch current;
  Taken taken;
  ASSERT_TRUE(takeOne(reader, stream, current, taken));  // two left ahead
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(stream.fills().size(), static_cast<std::size_t>(kBatchesAhead))
      << "woken for a single batch";
  ASSERT_TRUE(takeOne(reader, stream, current, taken));  // one left: low
  EXPECT_TRUE(eventually([&] { return stream.fills().size() >= kBatchesAhead + 2; }));
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(stream.fills().size(), static_cast<std::size_t>(kBatchesAhead + 2));
  EXPECT_EQ(stream.fillsOn(std::this_thread::get_id()), 0) << "the taker filled a batch ahead";
  while (takeOne(reader, stream, current, taken)) {
  }
  expectNumbered(taken, 1000);
  reader.stop(stream);
}

// While the reader is held in one stream's fill (its statement slow), the run reads the other
// stream of the connection itself and never waits; stopping the held stream waits for its fill,
// after which nothing fills it.
TEST(StreamReader, ATakerFillsItsStreamWhileTheReaderIsBusyWithAnother) {
  StreamReader reader;
  NumberedStream slow(100, 10), other(500, 10);
  slow.holdNextFill();
  reader.start(slow);
  ASSERT_TRUE(eventually([&] { return slow.inFill(); }));
  reader.start(other);
  StreamBatch current;
  Taken taken;
  while (takeOne(reader, other, current, taken)) {
  }
  expectNumbered(taken, 500);
  EXPECT_EQ(other.fillsOn(std::this_thread::get_id()), static_cast<int>(other.fills().size()))
      << "a batch of the other stream came from the busy reader";
  reader.stop(other);

  auto stopped = std::async(std::launch::async, [&] {
    reader.stop(slow);
    return slow.inFill();
  });
  EXPECT_EQ(stopped.wait_for(kSettle), std::future_status::timeout)
      << "stop() returned while the stream was being filled";
  slow.release();
  EXPECT_FALSE(stopped.get()) << "stop() returned before the fill ended";
  const std::size_t fills = slow.fills().size();
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(slow.fills().size(), fills) << "filled after stop()";

  // Started again from the first row, it reads as a new stream, the earlier batches gone.
  slow.rewind();
  reader.start(slow);
  Taken again;
  StreamBatch fresh;
  while (takeOne(reader, slow, fresh, again)) {
  }
  expectNumbered(again, 100);
  reader.stop(slow);
}

// A failure reaches the taker after the batches read before it, on whichever thread the batch
// that met it was filled; memory running out in a fill is SQLITE_NOMEM.
TEST(StreamReader, AFailureComesAfterTheBatchesBeforeIt) {
  struct Case {
    const char* what;
    NumberedStream::Failure how;
    StreamFailure failure;
    int expectedCode;
  };
  const Case cases[] = {
      {"SQLite failed",
       NumberedStream::Failure::Code,
       {SQLITE_IOERR, "disk I/O error"},
       SQLITE_IOERR},
      {"a row too large to copy", NumberedStream::Failure::Code, {SQLITE_ROW, {}}, SQLITE_ROW},
      {"memory ran out", NumberedStream::Failure::Throw, {}, SQLITE_NOMEM},
  };
  for (const Case& c : cases) {
    for (bool readAhead : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (readAhead ? ", read ahead" : ", read by the taker"));
      StreamReader reader;
      NumberedStream busy(10, 10), stream(1000, 10);
      if (!readAhead) {  // the reader held in another stream: the taker fills every batch
        busy.holdNextFill();
        reader.start(busy);
        ASSERT_TRUE(eventually([&] { return busy.inFill(); }));
      }
      stream.failAt(35, c.how, c.failure);
      reader.start(stream);
      StreamBatch current;
      Taken taken;
      try {
        while (takeOne(reader, stream, current, taken)) {
        }
        ADD_FAILURE() << "the failure read as the end";
      } catch (const StreamFailure& failure) {
        EXPECT_EQ(failure.code, c.expectedCode);
        EXPECT_EQ(failure.message, c.failure.message);
      }
      expectNumbered(taken, 35);
      EXPECT_EQ(taken.lastAt, -1) << "a batch before a failure taken as the last one";
      reader.stop(stream);
      busy.release();
      if (!readAhead) reader.stop(busy);
    }
  }
}

}  // namespace
}  // namespace dorka::testing
