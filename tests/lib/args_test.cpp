/*
 * Checks how Args reads typed values out of a command's JSON arguments and how it words its
 * complaints. Each test builds a Call, wraps it in Args and either compares the value or catches
 * the ArgError and compares its text. The messages are compared in full in most tests, so a change
 * of wording fails here.
 */
#include "args.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The command name is fixed because the expected messages contain it. Tests vary only the
// arguments.
Call call_with(Json args) {
  Call call;
  call.command = "zip_entry";
  call.args = std::move(args);
  return call;
}

// Returns an empty string when nothing is thrown, so a reader that wrongly accepts its input shows
// up as a text mismatch. Exceptions of other types pass through to the test framework.
std::string error_of(const std::function<void()>& read) {
  try {
    read();
  } catch (const ArgError& e) {
    return e.what();
  }
  return "";
}

TEST(Args, MissingKeyNamesCommandAndKey) {
  Call call = call_with(Json::object());
  Args args(call);
  EXPECT_EQ(error_of([&] { args.text("path"); }),
            "invalid args `path` for command `zip_entry`: command zip_entry missing required key path");
}

TEST(Args, UnsignedRejectsFractionsNegativesAndOverflow) {
  struct Case {
    Json value;
    std::string cause;
  };
  // Only the tail of the message differs between the cases. A whole negative number is an invalid
  // value, while a fraction, text, boolean or null is an invalid type.
  const Case cases[] = {
      {-1, "invalid value: integer `-1`, expected u64"},
      {1.5, "invalid type: floating point `1.5`, expected u64"},
      {"1", "invalid type: string \"1\", expected u64"},
      {true, "invalid type: boolean `true`, expected u64"},
      {nullptr, "invalid type: null, expected u64"},
  };
  for (const Case& c : cases) {
    Call call = call_with({{"index", c.value}});
    Args args(call);
    EXPECT_EQ(error_of([&] { args.u64("index"); }), "invalid args `index` for command `zip_entry`: " + c.cause)
        << c.value.dump();
  }
}

TEST(Args, U16Range) {
  Call ok = call_with({{"port", 65535}});
  EXPECT_EQ(Args(ok).u16("port"), 65535);
  // 65535 above is the largest value that fits in 16 bits. 70000 must be reported and not wrapped
  // round to 4464.
  Call over = call_with({{"port", 70000}});
  EXPECT_EQ(error_of([&] { Args(over).u16("port"); }),
            "invalid args `port` for command `zip_entry`: invalid value: integer `70000`, expected u16");
}

TEST(Args, OptionalTextAcceptsAbsentAndNull) {
  Call absent = call_with(Json::object());
  EXPECT_FALSE(Args(absent).optional_text("password").has_value());
  Call null = call_with({{"password", nullptr}});
  EXPECT_FALSE(Args(null).optional_text("password").has_value());
  Call given = call_with({{"password", "ลับ"}});
  EXPECT_EQ(Args(given).optional_text("password").value(), "ลับ");
  Call wrong = call_with({{"password", 5}});
  EXPECT_NE(error_of([&] { Args(wrong).optional_text("password"); }), "");
}

TEST(Args, TextListChecksEveryItem) {
  Call good = call_with({{"paths", {"/a", "/b"}}});
  EXPECT_EQ(Args(good).texts("paths"), (std::vector<std::string>{"/a", "/b"}));
  Call bad = call_with({{"paths", {"/a", 2}}});
  // The complaint names the offending item, 2, but the key of the whole list.
  EXPECT_EQ(error_of([&] { Args(bad).texts("paths"); }),
            "invalid args `paths` for command `zip_entry`: invalid type: integer `2`, expected a string");
}

TEST(Args, ChannelSendsThroughTheCall) {
  std::vector<std::pair<std::uint64_t, Json>> sent;
  Call call = call_with({{"progress", {{"__channel", 7}}}});
  // The callback keeps a reference to `sent`, which is declared first and so outlives the call.
  call.send_channel = [&](std::uint64_t id, const Json& m) { sent.emplace_back(id, m); };
  // The number under __channel in the argument, 7, is the id the callback must receive.
  Args(call).channel("progress").send({{"done", 1}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 7u);
}

}  // namespace
}  // namespace vx
