// Identifiers that PACS commands take from the page or from a peer: patient
// numbers (HN), DICOM UIDs, AE titles, host names and the description of a
// DICOM peer (NodeArgs). Checks return the value to use or the message that
// refuses it; a refused value is quoted as received, cut to a fixed length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "call.h"

namespace vx::pacs {

// A checked value, or the message that refuses it.
template <class T>
class Checked {
 public:
  static Checked ok(T value) { return Checked(true, std::move(value), {}); }
  static Checked refused(std::string message) { return Checked(false, T{}, std::move(message)); }

  bool is_ok() const { return ok_; }
  explicit operator bool() const { return is_ok(); }
  const T& value() const { return value_; }
  T& value() { return value_; }
  const std::string& error() const { return error_; }

 private:
  Checked(bool ok, T value, std::string error) : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
  bool ok_;
  T value_;
  std::string error_;
};

// How many characters of a refused value its message quotes.
constexpr std::size_t kQuotedUidChars = 70;
constexpr std::size_t kQuotedAeTitleChars = 20;
constexpr std::size_t kQuotedHostChars = 40;

constexpr std::size_t kMaxUidBytes = 64;
constexpr std::size_t kMaxAeTitleBytes = 16;
constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxHnDigits = 9;

inline constexpr std::string_view kHnMessage = "HN ต้องเป็นตัวเลข ไม่เกิน 9 หลัก";
inline constexpr std::string_view kPortMessage = "port ต้องเป็น 1–65535";

// Removes Unicode White_Space (space, tab, line breaks, no-break space,
// ideographic space, ...) from both ends; the inner text is untouched.
std::string trim_white(std::string_view text);

// The first `count` characters (UTF-8 code points) of a text.
std::string first_chars(std::string_view text, std::size_t count);

// 1 to 64 bytes, at least two dot-separated groups of ASCII digits, none
// empty. Not trimmed: a trailing space or NUL refuses the value.
bool is_valid_uid(std::string_view value);
// "UID ไม่ถูกต้อง: {}" quoting the first 70 characters.
std::string uid_message(std::string_view refused);
// The UID itself, or the UID message.
Checked<std::string> check_uid(std::string_view value);

// Trimmed, 1 to 16 bytes of 0x20..0x7E without the backslash.
Checked<std::string> check_ae_title(std::string_view value);

// 1 to 253 bytes, each an ASCII letter or digit, ".", ":" or "-". The text
// is taken as given, without trimming.
bool is_valid_pacs_host(std::string_view value);

// Trimmed, 1 to 9 ASCII digits, left-padded with "0" to nine digits.
Checked<std::string> check_hn(std::string_view hn);

// One DICOM peer as the page describes it.
struct NodeArgs {
  std::string aet;
  std::string host;
  std::uint16_t port = 0;
  std::string retrieve;
  std::string own_aet;  // "ownAet"
};

// A NodeArgs after check_node: what every client association is opened with.
struct CheckedNode {
  std::string aet;
  std::string host;
  std::string own_aet;
  std::uint16_t port = 0;
  bool move = false;  // C-MOVE instead of C-GET for image retrieval
};

enum class NodeField { Aet, Host, Port, Retrieve, OwnAet };

// The field named by a key, compared exactly; other keys are ignored.
std::optional<NodeField> node_args_field(std::string_view key);

// A port: a JSON integer from 0 to 65535; anything else gives the reader's reason.
std::variant<std::uint16_t, std::string> read_u16(const Json& value);

// Reads a NodeArgs from its JSON form: an object with the five keys (in any
// order, others ignored) or an array of exactly five values in field order.
// A failure gives the reader's reason ("missing field `ownAet`",
// "invalid length 4, expected struct NodeArgs with 5 elements", ...).
std::variant<NodeArgs, std::string> parse_node_args(const Json& value);

// Reads a NodeArgs from JSON text (a request header). Unlike a parsed
// value, the text still shows a key given twice: "duplicate field `aet`".
std::variant<NodeArgs, std::string> parse_node_args_text(std::string_view text);

// Reads the command argument `node`; throws vx::ArgError with the host's
// "invalid args `node` for command `...`: ..." text when it cannot.
NodeArgs read_node_args(const Call& call);

// Port, peer AE title, host, own AE title, in this order; the first refusal
// ends the check with its message.
Checked<CheckedNode> check_node(const NodeArgs& node);

}  // namespace vx::pacs
