/*
 * Counts bytes against a limit and makes readers block until theirs fit. A BudgetHold ties the
 * count to a scope, and share() moves that duty into the deleter of the shared buffer.
 */
#include "memory_budget.h"

#include <algorithm>
#include <utility>

namespace vx {

void MemoryBudget::acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // With a limit of 100 and 60 held, a request for 50 waits until at most 50 are held; one for 150
  // waits for 0.
  freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= limit_; });
  held_ += bytes;
  peak_ = std::max(peak_, held_);
}

void MemoryBudget::release(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
  }
  // Waiters ask for different sizes, so all must recheck.
  freed_.notify_all();
}

std::uint64_t MemoryBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::uint64_t MemoryBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

MemoryBudget& read_budget() {
  static MemoryBudget* budget = new MemoryBudget(READ_BUDGET_BYTES);
  return *budget;
}

BudgetHold::BudgetHold(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
  if (budget_) budget_->acquire(bytes_);
}

BudgetHold::~BudgetHold() {
  if (budget_) budget_->release(bytes_);
}

SharedBytes BudgetHold::share(Bytes bytes) {
  // Clearing budget_ keeps the destructor from releasing the same bytes again.
  MemoryBudget* budget = std::exchange(budget_, nullptr);
  if (!budget) return vx::share(std::move(bytes));
  const std::uint64_t held = bytes_;
  return SharedBytes(new const Bytes(std::move(bytes)), [budget, held](const Bytes* b) {
    delete b;
    budget->release(held);
  });
}

}  // namespace vx
