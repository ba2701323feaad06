/*
 * Checks a feedback message before it is posted and reads the reference out of the reply.
 * check_feedback trims both texts first and measures what is left, so outer white space never
 * counts towards a limit; it gives either a payload or an error text. The helpers walk UTF-8 by
 * hand, forwards by the lead byte and backwards over continuation bytes.
 */
#include "feedback.h"

#include <cstdint>

#include "records.h"

namespace vx::improve {
namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at i (the text is valid UTF-8: it came
// through the JSON reader); gives its length in bytes.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length. For E3 80 80, 0xE3 is below 0xF0, so n is 3; the bits grow
  // from 0x3 to 0xC0 to 0x3000, which is white space.
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // Keeps the loop below from reading past the end when the last sequence is cut short.
  if (i + n > s.size()) n = s.size() - i;
  std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  length = n;
  return c;
}

// Where the last code point before end starts.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string too_long_message(std::size_t limit) {
  return "ข้อความยาวเกินไป (ไม่เกิน " + std::to_string(limit) + " ตัวอักษร)";
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // A text of white space alone has begin at its end already, so this loop does not run and
  // previous_start never gets an end of 0.
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so a Thai letter of three bytes
    // counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

FeedbackCheck check_feedback(const std::string& kind, const std::string& text, const std::string& contact,
                             const std::string& version) {
  const std::string trimmed_text = trim_white_space(text);
  const std::string trimmed_contact = trim_white_space(contact);
  if (trimmed_text.empty() || (kind != "idea" && kind != "other" && kind != "problem")) {
    return {std::nullopt, std::string(kFeedbackEmptyMessage)};
  }
  // When both texts are too long, the user sees the limit of the message text first.
  if (code_points(trimmed_text) > kFeedbackTextMax) return {std::nullopt, too_long_message(kFeedbackTextMax)};
  if (code_points(trimmed_contact) > kFeedbackContactMax) return {std::nullopt, too_long_message(kFeedbackContactMax)};
  nlohmann::json payload = {{"action", "feedback"},
                            {"contact", trimmed_contact},
                            {"kind", kind},
                            {"platform", std::string(kPlatform)},
                            {"text", trimmed_text},
                            {"version", version}};
  return {std::move(payload), {}};
}

std::string reference_of(const nlohmann::json& reply) {
  std::string reference;
  auto ref = reply.find("ref");
  if (ref == reply.end() || !ref->is_string()) return reference;
  // Other characters are skipped and do not end the reference: "AB-12" gives "AB12".
  for (char c : ref->get_ref<const std::string&>()) {
    if (reference.size() == 12) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) reference += c;
  }
  return reference;
}

}  // namespace vx::improve
