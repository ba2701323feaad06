/*
 * Checks feedback without any network: what check_feedback accepts, the exact body it builds, and
 * what reference_of takes from a reply. A message either passes and yields a payload or fails with
 * a text for the user. The tables therefore pair each input with its error, where an empty one
 * means accepted.
 */
#include "feedback.h"

#include <gtest/gtest.h>

namespace vx::improve {
namespace {

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(Feedback, ChecksTheMessageBeforeSending) {
  struct Case {
    std::string kind, text, contact;
    std::string error;  // empty: accepted
  };
  const std::string too_long_text = too_long_message(2000);
  const std::string too_long_contact = too_long_message(100);
  // An unknown kind gets the same error as an empty text, and kinds are matched with their case,
  // so "Problem" is refused. Limits count code points after trimming: two spaces, 2000 letters and
  // a line break make 2003 code points, yet pass.
  const Case cases[] = {
      {"problem", "ok", "", ""},
      {"idea", "ok", "me@example.org", ""},
      {"other", "ok", "", ""},
      {"problem", "", "", std::string(kFeedbackEmptyMessage)},
      {"problem", " \t\r\n", "me", std::string(kFeedbackEmptyMessage)},
      {"problem", "\u3000\u00a0\u2003", "", std::string(kFeedbackEmptyMessage)},  // Unicode spaces only
      {"bug", "text", "", std::string(kFeedbackEmptyMessage)},
      {"Problem", "text", "", std::string(kFeedbackEmptyMessage)},
      {"problem", repeat("ก", 2000), "", ""},  // 6000 bytes, 2000 code points
      {"problem", "  " + repeat("ก", 2000) + "\n", "", ""},
      {"problem", repeat("ก", 2001), "", too_long_text},
      {"problem", repeat("a", 2001), "", too_long_text},
      {"problem", "text", repeat("ข", 100), ""},
      {"problem", "text", " " + repeat("ข", 100) + " ", ""},
      {"problem", "text", repeat("ข", 101), too_long_contact},
  };
  for (const Case& c : cases) {
    FeedbackCheck check = check_feedback(c.kind, c.text, c.contact, "1.4.5");
    EXPECT_EQ(check.error, c.error) << c.kind << " / " << c.text.size() << " / " << c.contact.size();
    // Error and payload exclude each other, so a caller may test either one.
    EXPECT_EQ(check.payload.has_value(), c.error.empty());
  }
  EXPECT_EQ(too_long_text, "ข้อความยาวเกินไป (ไม่เกิน 2000 ตัวอักษร)");
}

TEST(Feedback, TheBodyHoldsTheTrimmedTextsInNameOrder) {
  FeedbackCheck check = check_feedback("idea", "\u3000 ขอปุ่ม\u00a0", "\t LINE abc \n", "1.4.5");
  ASSERT_TRUE(check.payload);
  EXPECT_EQ(check.payload->dump(),
            R"({"action":"feedback","contact":"LINE abc","kind":"idea","platform":"linux-x64","text":"ขอปุ่ม","version":"1.4.5"})");
}

TEST(Feedback, TheReferenceKeepsTwelveLettersAndDigits) {
  struct Case {
    const char* reply;
    const char* reference;
  };
  // Everything but ASCII letters and digits is dropped first, and then the first twelve are kept:
  // "ticket 2025-0001-abc" becomes "ticket20250001abc" and is cut to "ticket202500". A ref that is
  // missing or not a string gives an empty reference, and the number 12 is not turned into text.
  const Case cases[] = {
      {R"({"ok":true,"ref":"ticket 2025-0001-abc"})", "ticket202500"},
      {R"({"ok":true,"ref":"AB-12"})", "AB12"},
      {R"({"ok":true,"ref":"เลข42"})", "42"},
      {R"({"ok":true})", ""},
      {R"({"ok":true,"ref":12})", ""},
      {R"({"ok":true,"ref":null})", ""},
      {R"({"ok":true,"ref":["a"]})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(reference_of(nlohmann::json::parse(c.reply)), c.reference) << c.reply;
}

}  // namespace
}  // namespace vx::improve
