/*
 * Checks identifiers and reads the description of a DICOM peer in two stages. The parse functions
 * look only at JSON shape, types and presence and yield a NodeArgs; check_node then applies the
 * value rules and yields a CheckedNode with trimmed texts. Parsing from a value and from text meet
 * in parse_any, whose templates work on both JSON types. Failures of either stage travel back as
 * message strings; read_node_args passes a parse failure on to Args::fail.
 */
#include "identifiers.h"

#include <set>

#include "args.h"

namespace vx::pacs {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the well-formed UTF-8 sequence text[at, at + length); nothing when
// it is not one.
std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t length) {
  auto lead = static_cast<unsigned char>(text[at]);
  // The high bits of the lead byte give the length, for example 110xxxxx for two bytes. 0 marks a
  // byte that cannot start a sequence, such as a continuation byte. The caller must make sure that
  // `length` bytes exist from `at`.
  std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (expected == 0 || expected != length) return std::nullopt;
  char32_t c = expected == 1 ? lead : expected == 2 ? (lead & 0x1F) : expected == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 starts with 3 and ends as 0x3000, the
    // ideographic space.
    c = (c << 6) | (byte & 0x3F);
  }
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  // Unlike the table in decode, a bad lead byte counts as length 1 here; decode then refuses it,
  // and trimming stops there.
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '.' || c == ':' ||
         c == '-';
}

std::string quoted_ae_message(std::string_view trimmed) {
  return "AE title ไม่ถูกต้อง: \"" + first_chars(trimmed, kQuotedAeTitleChars) +
         "\" (ตัวอักษรอังกฤษหรือตัวเลข ไม่เกิน 16 ตัว)";
}

constexpr const char* kNodeArgsExpectation = "struct NodeArgs";
constexpr const char* kNodeArgsArrayExpectation = "struct NodeArgs with 5 elements";
// The order must match NodeField: the index is cast to the enum and back, marks the entry in
// `seen`, and is the position in the array form.
constexpr std::string_view kFieldNames[] = {"aet", "host", "port", "retrieve", "ownAet"};


// Stores one field's value; gives the reader's reason when its type is wrong.
std::optional<std::string> store_field(NodeArgs& node, NodeField field, const Json& value) {
  if (field == NodeField::Port) {
    auto port = read_u16(value);
    if (auto* reason = std::get_if<std::string>(&port)) return *reason;
    node.port = std::get<std::uint16_t>(port);
    return std::nullopt;
  }
  if (!value.is_string()) return "invalid type: " + describe_json(value) + ", expected a string";
  std::string text = value.get<std::string>();
  switch (field) {
    case NodeField::Aet: node.aet = std::move(text); break;
    case NodeField::Host: node.host = std::move(text); break;
    case NodeField::Retrieve: node.retrieve = std::move(text); break;
    case NodeField::OwnAet: node.own_aet = std::move(text); break;
    // Port has already returned above; this case only completes the switch.
    case NodeField::Port: break;
  }
  return std::nullopt;
}

// A value of the order-keeping reader as the plain JSON type.
const Json& plain(const Json& value) { return value; }
// The two JSON types differ, so the value goes through its text form. The result is a temporary
// that lives until the store_field call using it has ended.
Json plain(const nlohmann::ordered_json& value) { return Json::parse(value.dump()); }

template <class Object>
std::variant<NodeArgs, std::string> parse_object(const Object& object) {
  NodeArgs node;
  bool seen[5] = {};
  // A wrong type stops the loop at once, while missing fields are looked for only afterwards, in
  // field order. So {"port":"x"} reports the type of port, not the missing aet.
  for (auto it = object.begin(); it != object.end(); ++it) {
    auto field = node_args_field(it.key());
    if (!field) continue;
    if (auto reason = store_field(node, *field, plain(*it))) return *reason;
    seen[static_cast<int>(*field)] = true;
  }
  for (int i = 0; i < 5; ++i) {
    if (!seen[i]) return "missing field `" + std::string(kFieldNames[i]) + "`";
  }
  return node;
}

template <class Array>
std::variant<NodeArgs, std::string> parse_array(const Array& array) {
  if (array.size() != 5) {
    return "invalid length " + std::to_string(array.size()) + ", expected " + kNodeArgsArrayExpectation;
  }
  NodeArgs node;
  for (int i = 0; i < 5; ++i) {
    // Position alone decides the field here: element 2 is the port, element 4 the own AE title.
    if (auto reason = store_field(node, static_cast<NodeField>(i), plain(array[i]))) return *reason;
  }
  return node;
}

template <class AnyJson>
std::variant<NodeArgs, std::string> parse_any(const AnyJson& value) {
  if (value.is_object()) return parse_object(value);
  if (value.is_array()) return parse_array(value);
  return "invalid type: " + describe_json(plain(value)) + ", expected " + kNodeArgsExpectation;
}

}  // namespace

// Works inwards from both ends, one whole UTF-8 sequence at a time. Malformed bytes are not white
// space, so they end the trimming and stay in the result.
std::string trim_white(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
    // A sequence cut off by the end of the text is left alone, since decoding it would read past
    // the end.
    if (begin + length > end) break;
    auto c = decode(text, begin, length);
    if (!c || !is_white_space(*c)) break;
    begin += length;
  }
  while (end > begin) {
    // Walks back from the last byte over at most three continuation bytes to find the lead byte.
    // For a trailing E3 80 80 it moves back two bytes, decodes U+3000 and drops all three.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    auto c = decode(text, start, end - start);
    if (!c || !is_white_space(*c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    // Steps over one lead byte, then over its continuation bytes, so the cut never splits a
    // character: one character of "กข" is three bytes. A text with fewer characters is returned
    // whole.
    ++at;
    while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  }
  return std::string(text.substr(0, at));
}

bool is_valid_uid(std::string_view value) {
  if (value.empty() || value.size() > kMaxUidBytes) return false;
  // At least one dot is required, so "123" is refused although it is all digits.
  if (value.find('.') == std::string_view::npos) return false;
  // Digits since the last dot. Zero at a dot means a leading or doubled dot, as in ".1" or "1..2";
  // zero at the end means a trailing one, as in "1.".
  std::size_t group = 0;
  for (char c : value) {
    if (c == '.') {
      if (group == 0) return false;
      group = 0;
    } else if (is_ascii_digit(c)) {
      ++group;
    } else {
      return false;
    }
  }
  return group > 0;
}

std::string uid_message(std::string_view refused) {
  return "UID ไม่ถูกต้อง: " + first_chars(refused, kQuotedUidChars);
}

Checked<std::string> check_uid(std::string_view value) {
  if (!is_valid_uid(value)) return Checked<std::string>::refused(uid_message(value));
  return Checked<std::string>::ok(std::string(value));
}

Checked<std::string> check_ae_title(std::string_view value) {
  std::string trimmed = trim_white(value);
  bool ok = !trimmed.empty() && trimmed.size() <= kMaxAeTitleBytes;
  for (char c : trimmed) {
    // Compared as unsigned, so the bytes of non-ASCII characters lie above 0x7E and are refused. A
    // space inside the title is allowed; those at the ends are already gone.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || byte == '\\') ok = false;
  }
  if (!ok) return Checked<std::string>::refused(quoted_ae_message(trimmed));
  return Checked<std::string>::ok(std::move(trimmed));
}

bool is_valid_pacs_host(std::string_view value) {
  if (value.empty() || value.size() > kMaxHostBytes) return false;
  for (char c : value) {
    if (!is_host_char(c)) return false;
  }
  return true;
}

Checked<std::string> check_hn(std::string_view hn) {
  std::string trimmed = trim_white(hn);
  bool ok = !trimmed.empty() && trimmed.size() <= kMaxHnDigits;
  for (char c : trimmed) {
    if (!is_ascii_digit(c)) ok = false;
  }
  if (!ok) return Checked<std::string>::refused(std::string(kHnMessage));
  // The length was checked above, so the subtraction cannot wrap: "12345" becomes "000012345".
  return Checked<std::string>::ok(std::string(kMaxHnDigits - trimmed.size(), '0') + trimmed);
}

std::optional<NodeField> node_args_field(std::string_view key) {
  for (int i = 0; i < 5; ++i) {
    if (key == kFieldNames[i]) return static_cast<NodeField>(i);
  }
  return std::nullopt;
}

std::variant<std::uint16_t, std::string> read_u16(const Json& value) {
  // A number with a fraction part is not an integer to the JSON library, so 104.0 is an invalid
  // type, while 70000 and -1 are invalid values. 0 passes here and is refused later by check_node.
  if (!value.is_number_integer()) return "invalid type: " + describe_json(value) + ", expected u16";
  bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (negative || value.get<std::uint64_t>() > 65535) {
    return "invalid value: " + describe_json(value) + ", expected u16";
  }
  return static_cast<std::uint16_t>(value.get<std::uint64_t>());
}

std::variant<NodeArgs, std::string> parse_node_args(const Json& value) { return parse_any(value); }

std::variant<NodeArgs, std::string> parse_node_args_text(std::string_view text) {
  using Ordered = nlohmann::ordered_json;
  // The parsed object keeps one value per key, so a repeated field is noticed
  // while parsing, where the keys still come one by one.
  std::set<std::string> seen;
  std::optional<std::string> duplicate;
  Ordered::parser_callback_t watch = [&](int depth, Ordered::parse_event_t event, Ordered& parsed) {
    // Depth 1 means the keys of the outermost object; keys nested in a value are not looked at.
    // Only known field names count, and the first one repeated is kept for the message.
    if (event == Ordered::parse_event_t::key && depth == 1 && !duplicate) {
      std::string key = parsed.get<std::string>();
      if (node_args_field(key) && !seen.insert(key).second) duplicate = key;
    }
    return true;
  };
  Ordered value;
  try {
    // The ordered type keeps the fields as they stand in the text, so parse_object reports the
    // first wrong type in reading order.
    value = Ordered::parse(text.begin(), text.end(), watch);
  } catch (const Ordered::exception& e) {
    return std::string(e.what());
  }
  // Tested after the whole text has parsed, so a syntax error is reported before a duplicate, and
  // a duplicate before a wrong type or a missing field.
  if (duplicate && value.is_object()) return "duplicate field `" + *duplicate + "`";
  return parse_any(value);
}

NodeArgs read_node_args(const Call& call) {
  Args args(call);
  // The code after both fail() calls relies on them not returning: it goes on to take the key and
  // the parsed node as present.
  if (!call.args.is_object() || !call.args.contains("node")) {
    args.fail("node", "command " + call.command + " missing required key node");
  }
  auto node = parse_node_args(call.args.at("node"));
  if (auto* reason = std::get_if<std::string>(&node)) args.fail("node", *reason);
  return std::get<NodeArgs>(std::move(node));
}

Checked<CheckedNode> check_node(const NodeArgs& node) {
  if (node.port == 0) return Checked<CheckedNode>::refused(std::string(kPortMessage));
  auto aet = check_ae_title(node.aet);
  if (!aet) return Checked<CheckedNode>::refused(aet.error());
  // is_valid_pacs_host does not trim, so it is done here, and the trimmed text is what the
  // CheckedNode carries.
  std::string host = trim_white(node.host);
  if (!is_valid_pacs_host(host)) {
    return Checked<CheckedNode>::refused("ที่อยู่ PACS ไม่ถูกต้อง: \"" + first_chars(host, kQuotedHostChars) + "\"");
  }
  // Only the exact text "move" selects C-MOVE. Any other value, even "MOVE" or an empty one, is
  // accepted and means C-GET.
  bool move = node.retrieve == "move";
  auto own = check_ae_title(node.own_aet);
  if (!own) return Checked<CheckedNode>::refused(own.error());
  return Checked<CheckedNode>::ok(CheckedNode{aet.value(), std::move(host), own.value(), node.port, move});
}

}  // namespace vx::pacs
