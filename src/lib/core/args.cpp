/*
 * Turns the JSON arguments of one call into typed C++ values, or throws ArgError with a text that
 * names the key, the command and the cause. Getters for mandatory keys go through require() and
 * test the JSON type before they call get(), so no silent number conversion can happen. The
 * optional getters look the key up themselves, because require() throws for an absent one. Args
 * holds a reference to the Call, which must outlive it and any reference that object() returns.
 */
#include "args.h"

#include <limits>

namespace vx {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view cause) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += cause;
  return text;
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      // Dumping the text as JSON adds the quotes and escapes: a"b is shown as "a\"b".
      return "string " + Json(value.get<std::string>()).dump();
    // Signed and unsigned are read apart, since a value above the int64 maximum would come out
    // negative through get<std::int64_t>().
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      // dump() keeps the short form, 1.5, where std::to_string would give 1.500000.
      return "floating point `" + value.dump() + "`";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "map";
    case Json::value_t::array:
      return "sequence";
    default:
      return "unknown value";
  }
}

void Args::fail(const char* key, const std::string& cause) const {
  throw ArgError(invalid_args_text(call_.command, key, cause));
}

const Json& Args::require(const char* key) const {
  if (call_.args.is_object()) {
    // A key that holds null counts as present here, so it fails later in the getter's type check
    // and not as a missing key.
    auto it = call_.args.find(key);
    if (it != call_.args.end()) return *it;
  }
  fail(key, "command " + call_.command + " missing required key " + key);
}

std::string Args::text(const char* key) const {
  const Json& v = require(key);
  if (!v.is_string()) fail(key, "invalid type: " + describe_json(v) + ", expected a string");
  return v.get<std::string>();
}

bool Args::boolean(const char* key) const {
  const Json& v = require(key);
  if (!v.is_boolean()) fail(key, "invalid type: " + describe_json(v) + ", expected a boolean");
  return v.get<bool>();
}

std::uint64_t Args::unsigned_in_range(const char* key, std::uint64_t max, const char* type) const {
  const Json& v = require(key);
  if (v.is_number_integer()) {
    // The sign is tested before the conversion: -1 read as uint64 becomes 18446744073709551615,
    // which would pass the limit of u64(). A number stored as signed may still be positive, so the
    // storage type alone does not decide.
    bool negative = !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
    if (negative || v.get<std::uint64_t>() > max) {
      fail(key, "invalid value: " + describe_json(v) + ", expected " + type);
    }
    return v.get<std::uint64_t>();
  }
  // Floats end here even when whole: 2.0 is refused like 1.5.
  fail(key, "invalid type: " + describe_json(v) + ", expected " + type);
}

std::uint16_t Args::u16(const char* key) const {
  // The cast loses nothing: 65535 passes the range check, 65536 has already thrown.
  return static_cast<std::uint16_t>(unsigned_in_range(key, std::numeric_limits<std::uint16_t>::max(), "u16"));
}

std::uint32_t Args::u32(const char* key) const {
  return static_cast<std::uint32_t>(unsigned_in_range(key, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t Args::u64(const char* key) const {
  return unsigned_in_range(key, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::optional<std::string> Args::optional_text(const char* key) const {
  if (!call_.args.is_object()) return std::nullopt;
  auto it = call_.args.find(key);
  if (it == call_.args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(key, "invalid type: " + describe_json(*it) + ", expected a string");
  return it->get<std::string>();
}

std::optional<std::uint64_t> Args::optional_u64(const char* key) const {
  if (!call_.args.is_object()) return std::nullopt;
  auto it = call_.args.find(key);
  if (it == call_.args.end() || it->is_null()) return std::nullopt;
  // Only absence and null are forgiven; a present value gets the full checks of u64().
  return u64(key);
}

std::vector<std::string> Args::texts(const char* key) const {
  const Json& v = require(key);
  if (!v.is_array()) fail(key, "invalid type: " + describe_json(v) + ", expected a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) {
    // One wrong element fails the whole list, and the text describes that element, not the array.
    // An empty array gives an empty vector.
    if (!item.is_string()) fail(key, "invalid type: " + describe_json(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

const Json& Args::object(const char* key) const {
  const Json& v = require(key);
  if (!v.is_object()) fail(key, "invalid type: " + describe_json(v) + ", expected a map");
  return v;
}

Channel Args::channel(const char* key) const {
  const Json& v = require(key);
  auto id = v.is_object() ? v.find("__channel") : v.end();
  // The order of these tests matters: id may be dereferenced only once it is known not to be
  // end(). An argument such as {"__channel": 7} passes and gives channel 7.
  if (!v.is_object() || id == v.end() || !id->is_number_integer() ||
      (!id->is_number_unsigned() && id->get<std::int64_t>() < 0)) {
    fail(key, "invalid type: " + describe_json(v) + ", expected a channel");
  }
  return Channel(id->get<std::uint64_t>(), call_.send_channel);
}

}  // namespace vx
