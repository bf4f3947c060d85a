#pragma once
// The one channel between a thread that makes things (batches of rows, chunks of lines) and
// the threads that take them: at most `capacity` items wait in it, in the order given. Every
// wait ends: a producer closes the queue (the items given are still taken) or fails it (the
// taker meets the failure after them), and a taker that stops cancels it, which ends both
// sides' waits at once and drops what was waiting. A signal ends the statement a producer
// runs, and so its wait, by the failure that statement throws.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace dorka::suite {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits while the queue is full. False (the item not taken) once it is closed, failed or
  // cancelled.
  bool push(T item) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return items_.size() < capacity_ || ended(); });
    if (ended()) return false;
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
    return true;
  }
  // The same without waiting: false also when the queue is full.
  bool tryPush(T item) {
    std::lock_guard lock(mutex_);
    if (ended() || items_.size() >= capacity_) return false;
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
    return true;
  }

  // The oldest item; waits while there is none. Nothing once the queue is closed and empty,
  // or cancelled; the failure it was failed with, once the items before it are taken.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [&] { return !items_.empty() || ended(); });
    return takeLocked();
  }
  // The same without waiting: nothing also while the queue is open and empty.
  std::optional<T> tryPop() {
    std::lock_guard lock(mutex_);
    if (items_.empty() && !ended()) return std::nullopt;
    return takeLocked();
  }

  // No item comes after those given.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wakeAll();
  }
  // The producer failed: the taker meets `failure` after the items given before it.
  void fail(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
    closed_ = true;
    wakeAll();
  }
  // The taker stops: every wait ends, what was waiting is dropped, nothing more is taken.
  void cancel() {
    std::deque<T> dropped;  // destroyed without the lock
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      dropped.swap(items_);
      wakeAll();
    }
  }
  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  bool ended() const { return closed_ || cancelled_; }
  void wakeAll() {
    notEmpty_.notify_all();
    notFull_.notify_all();
  }
  std::optional<T> takeLocked() {
    if (cancelled_) return std::nullopt;
    if (items_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return std::nullopt;
    }
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<T> items_;
  std::exception_ptr failure_;
  bool closed_ = false, cancelled_ = false;
};

}  // namespace dorka::suite
