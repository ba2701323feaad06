// Gateway images kept for the other window of a pair. Both windows of a
// pair open the same study, so the first window's download is handed to
// the second instead of asking the gateway twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "answer.h"

namespace vx::pacs {

constexpr std::size_t kImageCacheLimit = 512u * 1024 * 1024;

struct ImageKey {
  std::uint32_t pair = 0;
  std::string sop_uid;
  bool operator==(const ImageKey&) const = default;
};

struct ImageKeyHash {
  std::size_t operator()(const ImageKey& key) const {
    return std::hash<std::string>()(key.sop_uid) ^ (static_cast<std::size_t>(key.pair) * 0x9E3779B97F4A7C15ull);
  }
};

class ImageCache {
 public:
  explicit ImageCache(std::size_t limit = kImageCacheLimit) : limit_(limit) {}

  // The image for a request of window `label`: one stored by another window
  // is taken out of the cache; one stored by the same window stays.
  std::optional<SharedBytes> find_for(const ImageKey& key, const std::string& label);

  // Keeps an image downloaded by `label`, then drops the oldest entries while
  // the cache holds more than its limit.
  void store(const ImageKey& key, SharedBytes image, std::string label);

  // Drops every image of a pair.
  void purge(std::uint32_t pair);

  std::size_t total_bytes() const;
  std::size_t size() const;
  bool contains(const ImageKey& key) const;

 private:
  struct Entry {
    SharedBytes image;
    std::string label;  // the window whose request downloaded it
  };
  void remove_from_order(const ImageKey& key);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::unordered_map<ImageKey, Entry, ImageKeyHash> entries_;
  std::deque<ImageKey> order_;  // oldest first
  std::size_t total_bytes_ = 0;
};

// One lock per image of a pair being fetched, so that a second request for
// it waits for the first download instead of starting another.
class ImageFetches {
 public:
  // The key's lock, made when the key has none; lock it after this returns.
  std::shared_ptr<std::mutex> join(const ImageKey& key);
  // Forgets the key's lock (whichever it is now); unlock it after this.
  void leave(const ImageKey& key);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<ImageKey, std::shared_ptr<std::mutex>, ImageKeyHash> locks_;
};

ImageCache& process_image_cache();
ImageFetches& process_image_fetches();

// Drops a pair's cached gateway images: when one of its windows is destroyed,
// and when the pair forgets its received images.
void purge_image_cache(std::uint32_t pair);

}  // namespace vx::pacs
