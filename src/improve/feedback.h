// Feedback: checking the user's message and reading the service's reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vx::improve {

inline constexpr std::size_t kFeedbackTextMax = 2000;
inline constexpr std::size_t kFeedbackContactMax = 100;
inline constexpr std::string_view kFeedbackEmptyMessage = "พิมพ์ข้อความก่อนส่ง";
inline constexpr std::string_view kFeedbackRefusedMessage = "server ไม่รับข้อมูลนี้";

// "ข้อความยาวเกินไป (ไม่เกิน {} ตัวอักษร)" with the limit.
std::string too_long_message(std::size_t limit);

// The text without white space (Unicode White_Space) at both ends.
std::string trim_white_space(std::string_view text);

// The number of code points of UTF-8 text.
std::size_t code_points(std::string_view text);

// The body to post (FeedbackPayload), or the error text for the user.
struct FeedbackCheck {
  std::optional<nlohmann::json> payload;
  std::string error;
};
FeedbackCheck check_feedback(const std::string& kind, const std::string& text, const std::string& contact,
                             const std::string& version);

// The first 12 ASCII letters and digits of the reply's "ref" text, or empty.
std::string reference_of(const nlohmann::json& reply);

}  // namespace vx::improve
