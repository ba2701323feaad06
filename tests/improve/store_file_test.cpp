/*
 * Takes the stored statistics from JSON text to a Stored value and back. Fixture files go through
 * parse_stored, which gives no value for text it rejects, and the members it does read are
 * compared with known values. The writing tests compare serialize_stored output with exact text,
 * so member order, key order and escaping are pinned down here.
 */
#include "store_file.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using testing::fixture;
using testing::read_file;

TEST(StoreFile, ReaderTable) {
  for (const char* name : testing::kReadableFixtures) {
    EXPECT_TRUE(parse_stored(read_file(fixture(name))).has_value()) << name;
  }
  for (const char* name : testing::kUnreadableFixtures) {
    EXPECT_FALSE(parse_stored(read_file(fixture(name))).has_value()) << name;
  }
}

TEST(StoreFile, ReadsEveryMember) {
  Stored s = *parse_stored(read_file(fixture("full.json")));
  // Both optionals are dereferenced below, so the test has to stop here when either is empty.
  ASSERT_TRUE(s.told && s.answer);
  EXPECT_EQ(*s.told, (Told{"1", "2025-01-05", 20093}));
  EXPECT_EQ(*s.answer, (Answer{true, "1", "2025-01-06"}));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.last_day, "2025-02-03");
  EXPECT_EQ(s.id, "0123456789abcdef0123456789abcdef");
  // Counted before the lookups, because indexing an absent month would add it.
  ASSERT_EQ(s.months.size(), 2u);
  EXPECT_EQ(s.months["2025-01"].version, "1.4.4");
  EXPECT_EQ(s.months["2025-01"].counts, (CountMap{{"day", 3}, {"use.cine", 2}}));
  EXPECT_EQ(s.months["2025-01"].errors, (CountMap{{"TypeError@app.js:10:20", 1}}));
  EXPECT_EQ(s.sent, "2024-12");
  EXPECT_TRUE(s.tried);
  EXPECT_EQ(s.forget, std::vector<std::string>{"fedcba9876543210fedcba9876543210"});
}

TEST(StoreFile, MissingMembersTakeTheirDefaults) {
  EXPECT_EQ(*parse_stored("{}"), Stored{});
  // This fixture must parse to the same value as an empty object.
  EXPECT_EQ(*parse_stored(read_file(fixture("nulls.json"))), Stored{});
  Stored s = *parse_stored(read_file(fixture("unknown-members.json")));
  EXPECT_EQ(s.months["2025-01"].counts, (CountMap{{"start", 2}}));
  EXPECT_EQ(s.months["2025-01"].version, "");
  Stored largest = *parse_stored(read_file(fixture("largest-values.json")));
  // The top of the range must come through exactly: 64 bits for `at` here, 32 bits for a count
  // below.
  EXPECT_EQ(largest.told->at, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(largest.months["2025-01"].counts["start"], std::numeric_limits<std::uint32_t>::max());
}

TEST(StoreFile, WritesTheCompactFormInItsFixedOrder) {
  // full.json is written exactly as the program writes it.
  const std::string full = read_file(fixture("full.json"));
  EXPECT_EQ(serialize_stored(*parse_stored(full)), full);
  EXPECT_EQ(serialize_stored(Stored{}),
            R"({"told":null,"answer":null,"running":false,"last_day":"","id":"","months":{},"sent":null,"tried":false,"forget":[]})");
  // Unknown members are not written back.
  const std::string rewritten = serialize_stored(*parse_stored(read_file(fixture("unknown-members.json"))));
  EXPECT_EQ(rewritten.find("colour"), std::string::npos);
  EXPECT_EQ(rewritten.find("extra"), std::string::npos);
  EXPECT_EQ(rewritten.find("shade"), std::string::npos);
}

TEST(StoreFile, EscapesTextsAndKeepsThaiAsUtf8) {
  Stored s;
  s.last_day = "a\"b\\c\n\x01 ไทย";
  s.months["2025-01"].counts["k\"ey"] = 1;
  const std::string text = serialize_stored(s);
  EXPECT_NE(text.find(R"("last_day":"a\"b\\c\n\u0001 ไทย")"), std::string::npos) << text;
  EXPECT_EQ(*parse_stored(text), s);
}

TEST(StoreFile, KeysAreOrderedByteByByte) {
  Stored s;
  s.months["2025-01"].counts = {{"use.cine", 1}, {"day", 1}, {"Z", 1}, {"layout.1x1", 1}, {"layout.1x", 1}};
  const std::string text = serialize_stored(s);
  // Byte order puts Z (0x5A) before d (0x64), and layout.1x before layout.1x1 because a prefix
  // sorts first.
  EXPECT_NE(text.find(R"("counts":{"Z":1,"day":1,"layout.1x":1,"layout.1x1":1,"use.cine":1})"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace vx::improve
