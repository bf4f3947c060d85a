#pragma once
// The one channel between a thread that makes things (batches of rows, chunks of lines) and
// the threads that take them: at most `capacity` items wait in it, in the order given. Every
// wait ends: a producer closes the queue (the items given are still taken) or fails it (the
// taker meets the failure after them), and a taker that stops cancels it, which ends both
// sides' waits at once and drops what was waiting. A signal ends the statement a producer
// runs, and so its wait, by the failure that statement throws. The places are allocated at once:
// giving and taking allocate nothing, so neither fails when memory runs out.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace dorka::suite {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : slots_(capacity == 0 ? 1 : capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits while the queue is full. False (the item not taken) once it is closed, failed or
  // cancelled.
  bool push(T item) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return count_ < slots_.size() || ended(); });
    if (ended()) return false;
    putLocked(std::move(item));
    return true;
  }
  // The same without waiting: false also when the queue is full.
  bool tryPush(T item) {
    std::lock_guard lock(mutex_);
    if (ended() || count_ >= slots_.size()) return false;
    putLocked(std::move(item));
    return true;
  }

  // Gives `item` as the last one: the queue closes with it, at once, so that whoever takes it
  // finds the queue drained(). False (the queue closed all the same) when there was no room or
  // the queue had ended.
  bool tryPushLast(T item) {
    std::lock_guard lock(mutex_);
    const bool room = !ended() && count_ < slots_.size();
    if (room) putLocked(std::move(item));
    closed_ = true;
    wakeAll();
    return room;
  }

  // The oldest item; waits while there is none. Nothing once the queue is closed and empty,
  // or cancelled; the failure it was failed with, once the items before it are taken.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    while (count_ == 0 && !ended()) {
      Taker self;
      self.next = takers_;
      takers_ = &self;
      self.woken.wait(lock, [&] { return self.wokenUp; });  // off the stack once woken
    }
    return takeAndWake(lock);
  }
  // The same without waiting: nothing also while the queue is open and empty.
  std::optional<T> tryPop() {
    std::unique_lock lock(mutex_);
    if (count_ == 0 && !ended()) return std::nullopt;
    return takeAndWake(lock);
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
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (std::optional<T>& slot : slots_) slot.reset();
    count_ = 0;
    wakeAll();
  }
  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Closed without a failure, and every item given taken: nothing more comes.
  bool drained() const {
    std::lock_guard lock(mutex_);
    return closed_ && !failure_ && !cancelled_ && count_ == 0;
  }
  // How many items wait: a moment's count, which the other side may change at once (the side
  // that alone gives, or alone takes, knows it can only fall, or only rise).
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // How many takers wait for an item at this moment.
  std::size_t waitingTakers() const {
    std::lock_guard lock(mutex_);
    std::size_t waiting = 0;
    for (const Taker* taker = takers_; taker != nullptr; taker = taker->next) ++waiting;
    return waiting;
  }

  // Open and empty again, as built, for a producer that starts over. Nothing may wait on the
  // queue meanwhile.
  void reopen() {
    std::lock_guard lock(mutex_);
    for (std::optional<T>& slot : slots_) slot.reset();
    first_ = count_ = 0;
    failure_ = nullptr;
    closed_ = cancelled_ = false;
  }

 private:
  bool ended() const { return closed_ || cancelled_; }
  // A taker waiting for an item, on its own stack.
  struct Taker {
    std::condition_variable woken;
    bool wokenUp = false;
    Taker* next = nullptr;
  };
  // The taker that began waiting last: whose caches are still warm, so that the threads an
  // item needs stay the same few, and the others sleep on.
  void wakeLatestTaker() {
    if (takers_ == nullptr) return;
    Taker* taker = std::exchange(takers_, takers_->next);
    taker->wokenUp = true;
    taker->woken.notify_one();
  }
  void wakeAll() {
    while (takers_ != nullptr) wakeLatestTaker();
    notFull_.notify_all();
  }
  void putLocked(T item) {
    slots_[(first_ + count_) % slots_.size()].emplace(std::move(item));
    ++count_;
    wakeLatestTaker();
  }
  // The oldest item, and a producer waiting for room woken once the lock is let go: woken
  // under it, the producer would only wait again for the lock, and on one core that costs two
  // more switches between the threads per item. The queue outlives the call (its taker is in
  // it), so notifying after unlocking is safe.
  std::optional<T> takeAndWake(std::unique_lock<std::mutex>& lock) {
    if (cancelled_) return std::nullopt;
    if (count_ == 0) {
      if (failure_) std::rethrow_exception(failure_);
      return std::nullopt;
    }
    std::optional<T> item(std::move(slots_[first_]));
    slots_[first_].reset();
    first_ = (first_ + 1) % slots_.size();
    --count_;
    lock.unlock();
    notFull_.notify_one();
    return item;
  }

  mutable std::mutex mutex_;
  Taker* takers_ = nullptr;  // those waiting for an item, the latest first
  std::condition_variable notFull_;
  std::vector<std::optional<T>> slots_;  // a ring: `count_` items from `first_`
  std::size_t first_ = 0, count_ = 0;
  std::exception_ptr failure_;
  bool closed_ = false, cancelled_ = false;
};

}  // namespace dorka::suite
