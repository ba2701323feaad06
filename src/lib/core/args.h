// Reading a command's arguments strictly by JSON type.
//
// A missing key or a value of the wrong type fails the command before any of
// its work, with the text
//   invalid args `key` for command `name`: <cause>
// where the cause is "command <name> missing required key <key>" or a
// description of the mismatch. Nothing is converted silently: 1.5 or -1 is
// not an unsigned integer, "1" is not a number.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call.h"

namespace vx {

class ArgError : public std::runtime_error {
 public:
  explicit ArgError(const std::string& text) : std::runtime_error(text) {}
};

// Builds the "invalid args" text for a key of a command.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view cause);

// Describes a JSON value for mismatch texts: "string \"x\"", "integer `-1`",
// "floating point `1.5`", "boolean `true`", "null", "map", "sequence".
std::string describe_json(const Json& value);

class Args {
 public:
  explicit Args(const Call& call) : call_(call) {}

  std::string text(const char* key) const;
  bool boolean(const char* key) const;
  std::uint16_t u16(const char* key) const;
  std::uint32_t u32(const char* key) const;
  std::uint64_t u64(const char* key) const;
  // Absent key or null: no value.
  std::optional<std::string> optional_text(const char* key) const;
  std::optional<std::uint64_t> optional_u64(const char* key) const;
  std::vector<std::string> texts(const char* key) const;
  // Any JSON object, for records that a module decodes itself (NodeArgs).
  const Json& object(const char* key) const;
  Channel channel(const char* key) const;

  // Throws the "invalid args" error for a key with the given cause.
  [[noreturn]] void fail(const char* key, const std::string& cause) const;

 private:
  const Json& require(const char* key) const;
  std::uint64_t unsigned_in_range(const char* key, std::uint64_t max, const char* type) const;

  const Call& call_;
};

}  // namespace vx
