/*
 * Checks that a semaphore hands its permits to waiting threads in arrival order, and that
 * releasing a Permit twice gives back just one.
 */
#include "fair_semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vx::pacs {
namespace {

TEST(FairSemaphore, WaitersAreServedInArrivalOrder) {
  FairSemaphore semaphore(1);
  // Holds the only permit so that all five threads must queue; the release below starts the chain.
  semaphore.acquire();
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      FairSemaphore::Permit permit(semaphore);
      // Declared before the lock, so the lock goes first and the permit is passed on last, after
      // the number is stored.
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let it queue before the next one
  }
  semaphore.release();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(FairSemaphore, SeveralPermitsServeSeveralAtOnce) {
  FairSemaphore semaphore(2);
  FairSemaphore::Permit a(semaphore);
  FairSemaphore::Permit b(semaphore);
  EXPECT_EQ(semaphore.available(), 0u);
  b.release();
  b.release();  // once only
  EXPECT_EQ(semaphore.available(), 1u);
}

}  // namespace
}  // namespace vx::pacs
