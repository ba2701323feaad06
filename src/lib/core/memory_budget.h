// A program-wide bound on bytes read into memory for the page at the same
// time (ZIP members, archive entries). A read waits until its bytes fit
// beside those held; the bytes are held until the last holder of the buffer
// lets go, so answers on their way to the page count too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "answer.h"

namespace vx {

inline constexpr std::uint64_t READ_BUDGET_BYTES = 1ull << 30;

// The answer to a read of a ZIP member or archive entry that the page gave a
// `limit` and that is larger: nothing was read, and the entry can still be
// asked for (the page keeps its own budget of what it takes from archives).
inline const std::string kEntryOverLimit = "ENTRY_OVER_LIMIT";

// kEntryOverLimit followed by the entry's size ("ENTRY_OVER_LIMIT 524288000"),
// so the page can plan which of its larger entries fit before reading any.
inline Answer entry_over_limit(std::uint64_t bytes) {
  return Answer::error(kEntryOverLimit + " " + std::to_string(bytes));
}

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

  // Waits until `bytes` fit (one request larger than the whole budget waits
  // until nothing else is held), then holds them.
  void acquire(std::uint64_t bytes);
  void release(std::uint64_t bytes);

  std::uint64_t held() const;
  // The most ever held at once.
  std::uint64_t peak() const;

 private:
  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
  std::uint64_t peak_ = 0;
};

// The process-wide budget of reads for the page.
MemoryBudget& read_budget();

// Bytes held under a budget: acquired on construction, released on
// destruction unless handed over to the buffer that share() makes.
class BudgetHold {
 public:
  BudgetHold(MemoryBudget* budget, std::uint64_t bytes);
  ~BudgetHold();
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;
  // The buffer, shared; the hold passes to it and ends when it is freed.
  SharedBytes share(Bytes bytes);

 private:
  MemoryBudget* budget_;
  std::uint64_t bytes_;
};

}  // namespace vx
