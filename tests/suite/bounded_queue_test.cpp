#include "suite/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dorka::suite {
namespace {

using namespace std::chrono_literals;

// Long enough for a thread that would not block to have finished; the tests never depend on
// it for their result, only for catching a wait that should have happened.
constexpr auto kSettle = 50ms;

TEST(BoundedQueue, ItemsComeOutInTheOrderGivenAcrossThreads) {
  BoundedQueue<std::unique_ptr<int>> queue(3);
  constexpr int kItems = 10000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(queue.push(std::make_unique<int>(i)));
    queue.close();
  });
  std::vector<int> taken;
  while (auto item = queue.pop()) taken.push_back(**item);
  producer.join();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(taken[i], i);
  EXPECT_FALSE(queue.pop().has_value());  // closed and empty stays so
}

TEST(BoundedQueue, AProducerWaitsWhileTheQueueIsFull) {
  BoundedQueue<int> queue(2);
  ASSERT_TRUE(queue.push(1));
  ASSERT_TRUE(queue.push(2));
  EXPECT_FALSE(queue.tryPush(3));
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    EXPECT_TRUE(queue.push(3));
    pushed = true;
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(pushed) << "pushed past the bound";
  EXPECT_EQ(queue.pop(), 1);
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_EQ(queue.pop(), 3);
  EXPECT_FALSE(queue.tryPop().has_value());  // open and empty: nothing, no wait
}

TEST(BoundedQueue, CloseEndsATakersWaitAfterTheItemsGiven) {
  BoundedQueue<std::string> queue(4);
  auto taken = std::async(std::launch::async, [&] {
    std::vector<std::string> all;
    while (auto item = queue.pop()) all.push_back(*item);
    return all;
  });
  ASSERT_TRUE(queue.push("a"));
  ASSERT_TRUE(queue.push("b"));
  std::this_thread::sleep_for(kSettle);  // the taker is waiting for more
  queue.close();
  EXPECT_EQ(taken.get(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(queue.push("c")) << "a closed queue takes nothing more";
}

// Cancelling from the taker's side ends each kind of wait, on either side.
TEST(BoundedQueue, CancelEndsEveryWaitAndDropsWhatWaited) {
  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.push(1));
  auto producer = std::async(std::launch::async, [&] { return full.push(2); });
  BoundedQueue<int> empty(1);
  auto taker = std::async(std::launch::async, [&] { return empty.pop(); });
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(producer.wait_for(0s), std::future_status::timeout) << "did not wait while full";
  ASSERT_EQ(taker.wait_for(0s), std::future_status::timeout) << "did not wait while empty";
  full.cancel();
  empty.cancel();
  EXPECT_FALSE(producer.get());
  EXPECT_FALSE(taker.get().has_value());
  EXPECT_TRUE(full.cancelled());
  EXPECT_FALSE(full.pop().has_value()) << "the item waiting was dropped";
  EXPECT_FALSE(full.tryPush(3));
}

// Each item given wakes the taker that began waiting last, whose caches are warm; the others
// wait on, and closing the queue ends every wait.
TEST(BoundedQueue, AnItemWakesTheTakerThatWaitedLast) {
  BoundedQueue<int> queue(4);
  constexpr int kTakers = 3;
  std::vector<std::future<std::vector<int>>> takers;
  struct CloseAtEnd {  // no taker is left waiting when an assertion fails
    BoundedQueue<int>& queue;
    ~CloseAtEnd() { queue.close(); }
  } closeAtEnd{queue};
  for (int t = 0; t < kTakers; ++t) {
    takers.push_back(std::async(std::launch::async, [&queue] {
      std::vector<int> mine;
      if (auto item = queue.pop()) mine.push_back(*item);
      return mine;
    }));
    // The next one begins waiting only after this one does.
    while (queue.waitingTakers() != static_cast<std::size_t>(t + 1)) std::this_thread::yield();
  }
  ASSERT_TRUE(queue.push(7));
  ASSERT_EQ(takers[2].wait_for(10s), std::future_status::ready) << "not the taker that waited last";
  EXPECT_EQ(takers[2].get(), std::vector<int>{7});
  ASSERT_EQ(queue.waitingTakers(), 2u);
  ASSERT_TRUE(queue.push(8));
  ASSERT_EQ(takers[1].wait_for(10s), std::future_status::ready);
  EXPECT_EQ(takers[1].get(), std::vector<int>{8});
  ASSERT_EQ(takers[0].wait_for(kSettle), std::future_status::timeout) << "woken for nothing";
  queue.close();
  EXPECT_EQ(takers[0].get(), std::vector<int>{});
  EXPECT_EQ(queue.waitingTakers(), 0u);
}

TEST(BoundedQueue, AFailureReachesTheTakerAfterTheItemsBeforeIt) {
  BoundedQueue<int> queue(4);
  std::thread producer([&] {
    try {
      ASSERT_TRUE(queue.push(7));
      ASSERT_TRUE(queue.push(8));
      throw std::runtime_error("el disco fallo");
    } catch (...) {
      queue.fail(std::current_exception());
    }
  });
  producer.join();
  EXPECT_EQ(queue.pop(), 7);
  EXPECT_EQ(queue.tryPop(), 8);
  for (int again = 0; again < 2; ++again) {
    try {
      (void)queue.pop();
      ADD_FAILURE() << "the failure was not passed on";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "el disco fallo");
    }
  }
  EXPECT_FALSE(queue.push(9));
}

TEST(BoundedQueue, AFailureEndsATakerThatWaits) {
  BoundedQueue<int> queue(1);
  auto taker = std::async(std::launch::async, [&] { return queue.pop(); });
  std::this_thread::sleep_for(kSettle);
  queue.fail(std::make_exception_ptr(std::bad_alloc()));
  EXPECT_THROW(taker.get(), std::bad_alloc);
}

// The last item closes the queue with it: its taker knows at once that nothing more comes,
// which a close after it would tell only later.
TEST(BoundedQueue, TheLastItemGivenClosesTheQueueWithIt) {
  BoundedQueue<int> queue(2);
  ASSERT_TRUE(queue.push(1));
  EXPECT_EQ(queue.size(), 1u);
  ASSERT_TRUE(queue.tryPushLast(2));
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_FALSE(queue.push(3)) << "closed with the last item";
  EXPECT_EQ(queue.pop(), 1);
  EXPECT_FALSE(queue.drained()) << "an item still waits";
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_TRUE(queue.drained());
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_FALSE(queue.pop().has_value());

  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.push(1));
  EXPECT_FALSE(full.tryPushLast(2)) << "no room";
  EXPECT_FALSE(full.push(3)) << "closed all the same";
  EXPECT_EQ(full.pop(), 1);
  EXPECT_TRUE(full.drained());

  // A taker waiting for an item gets the last one.
  BoundedQueue<int> waited(1);
  auto taker = std::async(std::launch::async, [&] { return waited.pop(); });
  std::this_thread::sleep_for(kSettle);
  ASSERT_TRUE(waited.tryPushLast(4));
  EXPECT_EQ(taker.get(), 4);
  EXPECT_TRUE(waited.drained());
}

// Only a queue closed without a failure, and emptied, is drained; a failed or cancelled one is
// not, nor one still open.
TEST(BoundedQueue, DrainedMeansEveryItemTakenAndNoFailure) {
  BoundedQueue<int> open(2);
  EXPECT_FALSE(open.drained());
  BoundedQueue<int> failed(2);
  failed.fail(std::make_exception_ptr(std::runtime_error("no")));
  EXPECT_FALSE(failed.drained());
  BoundedQueue<int> cancelled(2);
  cancelled.close();
  cancelled.cancel();
  EXPECT_FALSE(cancelled.drained());
  BoundedQueue<int> closed(2);
  closed.close();
  EXPECT_TRUE(closed.drained());
}

// A producer that starts over finds the queue as built, whatever ended it before.
TEST(BoundedQueue, AReopenedQueueIsOpenAndEmpty) {
  BoundedQueue<int> queue(2);
  const std::function<void()> endings[] = {
      [&] { queue.close(); },
      [&] { queue.cancel(); },
      [&] { queue.fail(std::make_exception_ptr(std::runtime_error("no"))); },
      [&] { ASSERT_TRUE(queue.tryPushLast(9)); },
  };
  for (const auto& end : endings) {
    ASSERT_TRUE(queue.push(1));
    end();
    queue.reopen();
    EXPECT_EQ(queue.size(), 0u) << "an item from before";
    EXPECT_FALSE(queue.drained());
    EXPECT_FALSE(queue.cancelled());
    ASSERT_TRUE(queue.push(2));
    ASSERT_TRUE(queue.push(3));
    EXPECT_FALSE(queue.tryPush(4)) << "the bound is the same";
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), 3);
    EXPECT_FALSE(queue.tryPop().has_value()) << "the earlier failure is gone";
    queue.reopen();
  }
}

}  // namespace
}  // namespace dorka::suite
