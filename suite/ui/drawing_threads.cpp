#include "suite/ui/drawing_threads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>

namespace dorka::suite {

namespace {

enum class Threads { NotStarted, Started, Failed };
Threads threads = Threads::NotStarted;

bool startPoolThreads() {
  constexpr int kMostThreads = 4;
  constexpr uint kStackBytes = 512 * 1024;
  constexpr int kStartWaitMs = 20000;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kStackBytes);
  const int count = std::clamp(pool->maxThreadCount(), 1, kMostThreads);
  pool->setMaxThreadCount(count);
  // Each task holds its thread until every one has a thread of its own.
  struct Gate {
    QSemaphore in, out;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < count; ++i) {
    pool->start([gate] {
      gate->in.release();
      gate->out.acquire();
    });
  }
  const bool all = gate->in.tryAcquire(count, kStartWaitMs);
  // A task no thread took is taken off the queue: the application, as it ends, would wait for
  // it for ever.
  if (!all) pool->clear();
  gate->out.release(count);
  return all;
}

}  // namespace

bool startDrawingThreads(std::unique_ptr<QApplication>& owned) {
  if (threads == Threads::NotStarted) {
    threads = startPoolThreads() ? Threads::Started : Threads::Failed;
  }
  if (threads == Threads::Started) return true;
  static_cast<void>(owned.release());
  return false;
}

bool drawingThreadsFailed() {
  return threads == Threads::Failed;
}

}  // namespace dorka::suite
