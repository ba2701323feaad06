/*
 * Hands an image downloaded by one window to the other window of its pair, within a byte limit,
 * and gives concurrent requests for one image a common mutex. The entry map, the deque of keys by
 * age and the byte total change together under the cache's own mutex. A caller joins a key, locks
 * the mutex it gets, looks in the cache, stores what it had to download, then leaves and unlocks.
 */
#include "image_cache.h"

#include <algorithm>

namespace vx::pacs {

std::optional<SharedBytes> ImageCache::find_for(const ImageKey& key, const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  SharedBytes image = it->second.image;
  if (it->second.label != label) {
    total_bytes_ -= image->size();
    entries_.erase(it);
    // A key left behind here would be queued twice after the next store, and its old place would
    // evict the new image too early.
    remove_from_order(key);
  }
  return image;
}

void ImageCache::store(const ImageKey& key, SharedBytes image, std::string label) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    total_bytes_ += image->size();
    entries_.emplace(key, Entry{std::move(image), std::move(label)});
    order_.push_back(key);
  } else {
    // Two downloads of one image raced: keep the newer, count its own size.
    total_bytes_ = total_bytes_ - it->second.image->size() + image->size();
    // The key keeps its old place in order_, so a replaced image does not become younger.
    it->second = Entry{std::move(image), std::move(label)};
  }
  // With a limit of 100, entries of 60 and 30 and a new one of 40 make 130; dropping the 60 leaves
  // 70. An image larger than the limit is dropped as well.
  while (total_bytes_ > limit_ && !order_.empty()) {
    ImageKey oldest = std::move(order_.front());
    order_.pop_front();
    auto victim = entries_.find(oldest);
    if (victim != entries_.end()) {
      total_bytes_ -= victim->second.image->size();
      entries_.erase(victim);
    }
  }
}

void ImageCache::purge(std::uint32_t pair) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [pair](const auto& entry) { return entry.first.pair == pair; });
  std::erase_if(order_, [pair](const ImageKey& key) { return key.pair == pair; });
  total_bytes_ = 0;
  for (const auto& [key, entry] : entries_) total_bytes_ += entry.image->size();
}

std::size_t ImageCache::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_bytes_;
}

std::size_t ImageCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool ImageCache::contains(const ImageKey& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

void ImageCache::remove_from_order(const ImageKey& key) {
  std::erase_if(order_, [&key](const ImageKey& k) { return k == key; });
}

std::shared_ptr<std::mutex> ImageFetches::join(const ImageKey& key) {
  std::lock_guard lock(mutex_);
  // A new key gets a null pointer first. The caller shares ownership, so the mutex outlives its
  // erase in leave().
  auto& slot = locks_[key];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

void ImageFetches::leave(const ImageKey& key) {
  std::lock_guard lock(mutex_);
  locks_.erase(key);
}

std::size_t ImageFetches::size() const {
  std::lock_guard lock(mutex_);
  return locks_.size();
}

ImageCache& process_image_cache() {
  static ImageCache cache;
  return cache;
}

ImageFetches& process_image_fetches() {
  static ImageFetches fetches;
  return fetches;
}

void purge_image_cache(std::uint32_t pair) { process_image_cache().purge(pair); }

}  // namespace vx::pacs
