/*
 * Collects the bytes of one archive entry as it is unpacked, and checks entries against the page's
 * remaining room. Data goes to memory, or to the spill with just the first DICOM_PROBE_BYTES in
 * memory; in head-only mode that head is all that is stored.
 */
#include <algorithm>

#include "packed_parts.h"
#include "spill.h"

namespace vx::packed {

bool PageRoom::fits(std::uint64_t size) const {
  // Testing size first keeps the subtraction from wrapping. With a limit of 100 and 70 kept, 30
  // fits and 31 does not.
  return !options_.page_limit || (size <= *options_.page_limit && kept_ <= *options_.page_limit - size);
}

void PageRoom::list_over(UnpackResult& result, std::string name) const {
  result.entries.push_back({std::move(name), OverPageLimit{}});
  if (options_.on_over_page_limit) options_.on_over_page_limit(result.entries.size() - 1);
}

EntryData::EntryData(const UnpackOptions& options, std::uint64_t expected, bool head_only)
    : spill_(head_only ? nullptr : options.spill), head_only_(head_only) {
  if (spill_ || head_only_) {
    start_ = spill_ ? spill_->size() : 0;
    memory_.reserve(DICOM_PROBE_BYTES);
  } else {
    memory_.reserve(static_cast<std::size_t>(expected));
  }
}

EntryData::~EntryData() {
  // An entry that was never kept, for example after a failed append, gives its spill space back.
  if (spill_ && !kept_) spill_->truncate(start_);
}

bool EntryData::append(std::span<const std::uint8_t> bytes) {
  if (!spill_ && !head_only_) {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
    return true;
  }
  if (memory_.size() < DICOM_PROBE_BYTES) {
    std::size_t n = std::min<std::size_t>(DICOM_PROBE_BYTES - memory_.size(), bytes.size());
    memory_.insert(memory_.end(), bytes.begin(), bytes.begin() + static_cast<long>(n));
  }
  if (spill_ && !spill_->append(bytes)) return false;
  size_ += bytes.size();
  return true;
}

EntryContent EntryData::keep() {
  kept_ = true;
  if (!spill_) return std::move(memory_);
  return SpilledEntry{spill_, start_, size_};
}

}  // namespace vx::packed
