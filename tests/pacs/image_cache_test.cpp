/*
 * Checks the cache that passes a downloaded image from one window of a pair to the other, and the
 * locks that let both windows share one download. An entry is keyed by pair number and image UID
 * and remembers the label that stored it: that label can read it repeatedly, while another label
 * takes it out. The byte total follows every store, take and purge, and the oldest entries leave
 * when it exceeds the limit.
 */
#include "image_cache.h"

#include <gtest/gtest.h>

namespace vx::pacs {
namespace {

// Only the size matters to most tests; the fill byte just gives the image some content.
SharedBytes image_of(std::size_t size, std::uint8_t fill = 7) { return share(Bytes(size, fill)); }

TEST(ImageCache, PartnerTakesOwnWindowKeeps) {
  ImageCache cache;
  const ImageKey key{0, "1.2.3.4.5"};
  cache.store(key, image_of(100), "main");

  auto again = cache.find_for(key, "main");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->size(), 100u);
  EXPECT_TRUE(cache.contains(key));

  auto taken = cache.find_for(key, "second");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->get(), again->get());  // the same bytes, no copy
  EXPECT_FALSE(cache.contains(key));
  EXPECT_EQ(cache.total_bytes(), 0u);
  // The partner gets the image once. A second request finds nothing and would have to download
  // again.
  EXPECT_FALSE(cache.find_for(key, "second"));
}

TEST(ImageCache, KeysAreExactPerPair) {
  ImageCache cache;
  cache.store({1, "1.2.3.4.5"}, image_of(10), "p1");
  // A miss under pair 0 must leave the entry of pair 1 in place, as the last line of this test
  // takes it.
  EXPECT_FALSE(cache.find_for({0, "1.2.3.4.5"}, "main"));
  EXPECT_FALSE(cache.find_for({1, "1.2.3.4.50"}, "p1-second"));
  EXPECT_TRUE(cache.find_for({1, "1.2.3.4.5"}, "p1-second"));
}

TEST(ImageCache, OldestLeaveAboveTheLimit) {
  // 300 and 250 units under a limit of 512: the first one goes.
  ImageCache cache(512);
  cache.store({0, "a"}, image_of(300), "main");
  cache.store({0, "b"}, image_of(250), "main");
  EXPECT_FALSE(cache.contains({0, "a"}));
  EXPECT_TRUE(cache.contains({0, "b"}));
  EXPECT_EQ(cache.total_bytes(), 250u);

  // An image larger than the whole limit pushes everything out, itself too.
  cache.store({0, "c"}, image_of(600), "main");
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.total_bytes(), 0u);

  // A key taken out earlier is gone from the order as well: it never evicts a newer entry.
  cache.store({0, "d"}, image_of(200), "main");
  // Taking the entry out must also give back its 200 bytes. Otherwise the two stores below would
  // reach 600, above 512, and evict something.
  cache.find_for({0, "d"}, "second");
  cache.store({0, "e"}, image_of(200), "main");
  cache.store({0, "f"}, image_of(200), "main");
  EXPECT_TRUE(cache.contains({0, "e"}));
  EXPECT_TRUE(cache.contains({0, "f"}));
  EXPECT_EQ(cache.total_bytes(), 400u);
}

TEST(ImageCache, StoringAKeyTwiceCountsTheNewSize) {
  ImageCache cache(1000);
  cache.store({0, "a"}, image_of(100), "main");
  // The second store replaces the first, so the total is 300 and not 400, and the owner changes to
  // "second".
  cache.store({0, "a"}, image_of(300), "second");
  EXPECT_EQ(cache.total_bytes(), 300u);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.find_for({0, "a"}, "main"));  // stored by "second" now: main takes it
  EXPECT_EQ(cache.total_bytes(), 0u);
}

TEST(ImageCache, PurgeDropsOnlyThatPair) {
  ImageCache cache;
  cache.store({0, "a"}, image_of(10), "main");
  cache.store({1, "a"}, image_of(20), "p1");
  cache.store({0, "b"}, image_of(30), "second");
  cache.store({1, "b"}, image_of(40), "p1-second");
  cache.purge(0);
  EXPECT_EQ(cache.size(), 2u);
  // What remains is pair 1 with 20 + 40 bytes.
  EXPECT_EQ(cache.total_bytes(), 60u);
  EXPECT_FALSE(cache.contains({0, "a"}));
  EXPECT_TRUE(cache.contains({1, "b"}));
  // Purging a pair without entries changes nothing.
  cache.purge(2);
  EXPECT_EQ(cache.total_bytes(), 60u);
}

TEST(ImageFetches, OneLockPerKeyUntilLeft) {
  ImageFetches fetches;
  auto first = fetches.join({0, "a"});
  auto same = fetches.join({0, "a"});
  auto other_pair = fetches.join({1, "a"});
  EXPECT_EQ(first, same);
  EXPECT_NE(first, other_pair);
  EXPECT_EQ(fetches.size(), 2u);
  fetches.leave({0, "a"});
  auto fresh = fetches.join({0, "a"});
  // Once the key has been left, a later join starts with a new lock instead of the one handed out
  // before.
  EXPECT_NE(fresh, first);
}

}  // namespace
}  // namespace vx::pacs
