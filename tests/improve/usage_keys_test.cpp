/*
 * Pins down which strings may be used as counter keys and how raw input is turned into them.
 * Tables of accepted and rejected texts drive is_usage_key and is_canonical_error_key, while
 * error_key, windows_os_key and ram_key are checked for the exact key they build. The operating
 * system and memory keys are also passed back to is_usage_key, so a builder and the grammar cannot
 * drift apart on the tested values.
 */
#include "usage_keys.h"

#include <gtest/gtest.h>

#include "environment.h"

namespace vx::improve {
namespace {

TEST(UsageKeys, TheGrammarAcceptsOnlyItsVocabulary) {
  for (const char* key :
       {"day", "start", "unclean", "mpr", "mpr.3d", "use.sync-scroll", "use.window-second", "layout.4x6", "layout.1x1",
        "load.pacs.10-30", "load.files.lt1", "os.mac-15", "os.win-10", "os.win-11", "displays.3", "ram.gt32",
        "tool.deviation", "open.received", "exam.other", "exam.CT", "size.500-2000", "search.gt30",
        "fail.pacs-search"}) {
    EXPECT_TRUE(is_usage_key(key)) << key;
  }
  // Near misses of valid keys: wrong case, an empty or extra segment, a number just outside its
  // range, a stray space, or a group name with one letter too many.
  for (const char* key :
       {"", "Day", "use.Sync-scroll", "use.", "layout.5x1", "layout.1x7", "layout.10x1", "layout.1X1", "layout.1x",
        "load.pacs", "load.pacs.", "load.disk.lt1", "load.pacs.10-30.x", "os.win-12", "os.mac-1", "os.mac-100",
        "os.linux-6", "os.win10", "displays.4", "displays.0", "mpr.2d", "mpr.", "size.lt10", "exam.ct", "fail.",
        "fail", "x.day", "layouts.1x1", "displayss.1", "unknown.x", "use.sync-scroll ", " use.sync-scroll",
        "start.", "ram.8", "tool.WL", "open.hn.x"}) {
    EXPECT_FALSE(is_usage_key(key)) << key;
  }
  // Ties the grammar to the feature list: an entry in kUsageCounterKeys that the grammar does not
  // accept after the use. prefix fails here.
  for (std::string_view feature : kUsageCounterKeys) EXPECT_TRUE(is_usage_key("use." + std::string(feature)));
}

TEST(UsageKeys, ErrorKeysKeepKnownNamesAndValidPlaces) {
  struct Case {
    std::string name;
    std::string place;
    std::string key;
  };
  // Sits on the length limit of the file name before its extension: 60 letters are kept, and the
  // case that adds one more letter falls back to other. The line and column numbers have a similar
  // edge, with seven digits kept and eight refused.
  const std::string sixty(60, 'a');
  const Case cases[] = {
      {"TypeError", "index-1a2B.js:12:3405", "TypeError@index-1a2B.js:12:3405"},
      {"QuotaExceededError", "", "QuotaExceededError@other"},
      {"Foo", "index.js:1:2", "Error@index.js:1:2"},
      {"TypeError", "", "TypeError@other"},
      {"TypeError", "C:\\x\\y.js:1:2", "TypeError@other"},
      {"TypeError", "src/y.js:1:2", "TypeError@other"},
      {"TypeError", "app.js:12345678:1", "TypeError@other"},
      {"TypeError", "app.js:1:12345678", "TypeError@other"},
      {"TypeError", "app.js:1234567:1234567", "TypeError@app.js:1234567:1234567"},
      {"TypeError", "app.js:1", "TypeError@other"},
      {"TypeError", "app.js::1", "TypeError@other"},
      {"TypeError", "app.js:1:2:3", "TypeError@other"},
      {"TypeError", "app.js:-1:2", "TypeError@other"},
      {"TypeError", ".js:1:2", "TypeError@other"},
      {"TypeError", "a.JS:1:2", "TypeError@other"},
      {"TypeError", "a.b.js:1:2", "TypeError@other"},
      {"TypeError", "a b.js:1:2", "TypeError@other"},
      {"Panic", "main.rs:7:9", "Panic@main.rs:7:9"},
      {"Panic", "state.cpp:120:5", "Panic@state.cpp:120:5"},
      {"Panic", "state.h:1:1", "Panic@state.h:1:1"},
      {"Panic", "state.hpp:1:1", "Panic@other"},
      {"Panic", "other", "Panic@other"},
      {"error", "a.js:1:2", "Error@a.js:1:2"},
      {"Error", sixty + ".js:1:1", "Error@" + sixty + ".js:1:1"},
      {"Error", sixty + "a.js:1:1", "Error@other"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_key(c.name, c.place), c.key) << c.name << " " << c.place;
}

TEST(UsageKeys, CanonicalErrorKeys) {
  for (const char* key : {"TypeError@app.js:10:20", "Panic@other", "Panic@state.cpp:1:2", "Error@other"}) {
    EXPECT_TRUE(is_canonical_error_key(key)) << key;
  }
  // Unlike error_key, this check repairs nothing: an unknown name, a malformed place or a second @
  // makes the whole key invalid.
  for (const char* key : {"TypeError", "Foo@app.js:1:2", "Panic@bad place", "Panic@", "Panic@app.js:1",
                          "@other", "Panic@other@other", "panic@other"}) {
    EXPECT_FALSE(is_canonical_error_key(key)) << key;
  }
}

TEST(Environment, WindowsBuildNumbers) {
  struct Case {
    std::string text;
    const char* key;  // null: no key
  };
  // The boundary is 22000: that build gives os.win-11 and 21999 gives os.win-10. Trailing NUL
  // characters and a single leading plus are tolerated. Zero, other stray characters and values
  // above 32 bits give no key. Texts holding NULs are built with an explicit length, since a plain
  // literal would end at the first one.
  const Case cases[] = {
      {"22000", "os.win-11"}, {"21999", "os.win-10"}, {"19045", "os.win-10"}, {"26100", "os.win-11"},
      {std::string("22631\0\0", 7), "os.win-11"}, {"+19045", "os.win-10"}, {"1", "os.win-10"},
      {"4294967295", "os.win-11"}, {"0", nullptr}, {"", nullptr}, {"+", nullptr}, {"19045a", nullptr},
      {"abc", nullptr}, {"-1", nullptr}, {" 19045", nullptr}, {"4294967296", nullptr}, {"++1", nullptr},
      {std::string("\0", 1), nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> key = windows_os_key(c.text);
    if (c.key) {
      EXPECT_EQ(key, c.key) << c.text;
      EXPECT_TRUE(is_usage_key(*key));
    } else {
      EXPECT_FALSE(key) << c.text;
    }
  }
}

TEST(Environment, MemoryRanges) {
  constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
  struct Case {
    std::uint64_t total;
    const char* key;
  };
  // Each limit has one GiB of slack, so a total slightly over a nominal size keeps the smaller
  // key: 9 GiB less one byte is still ram.le8, while exactly 9 GiB is ram.16. In the same way 17
  // GiB moves on to ram.32 and 33 GiB to ram.gt32.
  const Case cases[] = {{1, "ram.le8"},          {8 * GiB, "ram.le8"},  {9 * GiB - 1, "ram.le8"},
                        {9 * GiB, "ram.16"},     {16 * GiB, "ram.16"},  {17 * GiB, "ram.32"},
                        {32 * GiB, "ram.32"},    {33 * GiB, "ram.gt32"}, {64 * GiB, "ram.gt32"},
                        {~std::uint64_t{0}, "ram.gt32"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ram_key(c.total), c.key) << c.total;
    EXPECT_TRUE(is_usage_key(*ram_key(c.total)));
  }
  // A total of zero gives no key instead of the smallest range.
  EXPECT_FALSE(ram_key(0));
  // Asks the machine running the test, so no exact amount can be expected.
  EXPECT_GT(total_memory_bytes(), 0u);
}

}  // namespace
}  // namespace vx::improve
