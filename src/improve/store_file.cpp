/*
 * Turns the text of improve.json into a Stored record and back. Reading parses the whole text into
 * a JSON tree while watching for repeated members, then hands each top-level member to a reader
 * that checks its type. The first mismatch drops the whole result, so a caller never gets a
 * half-read record. Writing builds the text by hand and uses the JSON library just to quote
 * strings.
 */
#include "store_file.h"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace vx::improve {
namespace {

using Json = nlohmann::json;

// Parses one JSON value, refusing a byte-order mark and members given twice.
std::optional<Json> parse_json_strictly(std::string_view text) {
  // The library's parser skips a UTF-8 byte-order mark silently, so it has to be caught before
  // parsing.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool duplicate = false;
  // One set of names per object still open, innermost last. The same name in different objects is
  // therefore fine: {"a":{"x":1},"b":{"x":2}} passes, while {"x":1,"x":2} sets the flag.
  std::vector<std::set<std::string>> open_objects;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default:
        break;
    }
    // Returning false would make the parser drop the value and carry on, so a repeated name is
    // noted in the flag instead.
    return true;
  };
  // With exceptions off, a syntax error comes back as a discarded value, which the next line
  // tests.
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

// Decoding fails by returning false; the caller then gives up on the file.
// Integers are accepted only as written without sign, fraction or exponent.
bool read_unsigned(const Json& v, std::uint64_t max, std::uint64_t& out) {
  // The library keeps a number as unsigned only when it is plain digits that fit 64 bits: 3
  // passes, while -3, 3.0 and 3e0 do not. A longer whole number is kept as floating point and
  // fails here too.
  if (!v.is_number_unsigned()) return false;
  std::uint64_t n = v.get<std::uint64_t>();
  if (n > max) return false;
  out = n;
  return true;
}

bool read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool read_counts(const Json& v, CountMap& out) {
  if (!v.is_object()) return false;
  for (const auto& [key, value] : v.items()) {
    std::uint64_t n = 0;
    // The limit makes the cast below exact: 4294967295 is accepted, 4294967296 fails the whole
    // read.
    if (!read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), n)) return false;
    out[key] = static_cast<std::uint32_t>(n);
  }
  return true;
}

bool read_told(const Json& v, std::optional<Told>& out) {
  // The writer stores an absent value as null, so null succeeds and leaves out unset.
  if (v.is_null()) return true;
  // Presence is asked first because [] on a const object is undefined for a missing member.
  if (!v.is_object() || !v.contains("notice") || !v.contains("day") || !v.contains("at")) return false;
  Told told;
  if (!read_text(v["notice"], told.notice) || !read_text(v["day"], told.day) ||
      !read_unsigned(v["at"], std::numeric_limits<std::uint64_t>::max(), told.at)) {
    return false;
  }
  out = std::move(told);
  return true;
}

bool read_answer(const Json& v, std::optional<Answer>& out) {
  if (v.is_null()) return true;
  if (!v.is_object() || !v.contains("on") || !v.contains("notice") || !v.contains("day")) return false;
  Answer answer;
  if (!read_bool(v["on"], answer.on) || !read_text(v["notice"], answer.notice) || !read_text(v["day"], answer.day)) {
    return false;
  }
  out = std::move(answer);
  return true;
}

bool read_month(const Json& v, Month& out) {
  if (!v.is_object()) return false;
  // Unknown members are passed over and absent ones keep their defaults, so an empty object is a
  // valid month.
  for (const auto& [key, value] : v.items()) {
    if (key == "version") {
      if (!read_text(value, out.version)) return false;
    } else if (key == "counts") {
      if (!read_counts(value, out.counts)) return false;
    } else if (key == "errors") {
      if (!read_counts(value, out.errors)) return false;
    }
  }
  return true;
}

bool read_member(const std::string& key, const Json& value, Stored& s) {
  if (key == "told") return read_told(value, s.told);
  if (key == "answer") return read_answer(value, s.answer);
  if (key == "running") return read_bool(value, s.running);
  if (key == "last_day") return read_text(value, s.last_day);
  if (key == "id") return read_text(value, s.id);
  if (key == "months") {
    if (!value.is_object()) return false;
    for (const auto& [month, record] : value.items()) {
      // The [] creates the month that read_month fills in place. A failure can leave it half
      // filled, but parse_stored then discards the whole record.
      if (!read_month(record, s.months[month])) return false;
    }
    return true;
  }
  if (key == "sent") {
    if (value.is_null()) return true;
    std::string text;
    if (!read_text(value, text)) return false;
    s.sent = std::move(text);
    return true;
  }
  if (key == "tried") return read_bool(value, s.tried);
  if (key == "forget") {
    if (!value.is_array()) return false;
    for (const Json& item : value) {
      std::string text;
      if (!read_text(item, text)) return false;
      s.forget.push_back(std::move(text));
    }
    return true;
  }
  return true;  // unknown members are skipped
}

// dump adds the quotes and escapes. The replace handler puts U+FFFD for invalid UTF-8, where the
// default would throw; serialize_stored also runs inside the fatal-error hook, with the lock held.
std::string quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The comma goes before each entry but the first, so an empty map gives {} and nothing trails.
void write_counts(std::string& out, const CountMap& counts) {
  out += '{';
  bool first = true;
  for (const auto& [key, n] : counts) {
    if (!first) out += ',';
    first = false;
    out += quoted(key);
    out += ':';
    out += std::to_string(n);
  }
  out += '}';
}

}  // namespace

std::optional<Stored> parse_stored(std::string_view text) {
  std::optional<Json> json = parse_json_strictly(text);
  // The top level must be an object: "{}" reads as a record of defaults, while "[]" gives nothing.
  if (!json || !json->is_object()) return std::nullopt;
  Stored stored;
  for (const auto& [key, value] : json->items()) {
    if (!read_member(key, value, stored)) return std::nullopt;
  }
  return stored;
}

// Keep names and types in step with read_member: a known member written with another type would
// make the next start report the file as Unreadable, which stops saving until the user chooses
// again.
std::string serialize_stored(const Stored& s) {
  std::string out = "{\"told\":";
  if (s.told) {
    out += "{\"notice\":" + quoted(s.told->notice) + ",\"day\":" + quoted(s.told->day) +
           ",\"at\":" + std::to_string(s.told->at) + "}";
  } else {
    out += "null";
  }
  out += ",\"answer\":";
  if (s.answer) {
    out += std::string("{\"on\":") + (s.answer->on ? "true" : "false") + ",\"notice\":" + quoted(s.answer->notice) +
           ",\"day\":" + quoted(s.answer->day) + "}";
  } else {
    out += "null";
  }
  out += std::string(",\"running\":") + (s.running ? "true" : "false");
  out += ",\"last_day\":" + quoted(s.last_day);
  out += ",\"id\":" + quoted(s.id);
  out += ",\"months\":{";
  bool first = true;
  for (const auto& [month, record] : s.months) {
    if (!first) out += ',';
    first = false;
    out += quoted(month) + ":{\"version\":" + quoted(record.version) + ",\"counts\":";
    write_counts(out, record.counts);
    out += ",\"errors\":";
    write_counts(out, record.errors);
    out += '}';
  }
  out += "},\"sent\":";
  out += s.sent ? quoted(*s.sent) : std::string("null");
  out += std::string(",\"tried\":") + (s.tried ? "true" : "false");
  out += ",\"forget\":[";
  first = true;
  for (const std::string& id : s.forget) {
    if (!first) out += ',';
    first = false;
    out += quoted(id);
  }
  out += "]}";
  return out;
}

}  // namespace vx::improve
