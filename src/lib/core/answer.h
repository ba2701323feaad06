// What a command gives back: a JSON value (null included), raw bytes,
// an error text, or nothing at all (the program restarts or exits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
// Raw bytes shared without copying between a cache and the bridge.
using SharedBytes = std::shared_ptr<const Bytes>;

inline SharedBytes share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

class Answer {
 public:
  enum class Kind { Json, Bytes, Error, None };

  static Answer json(Json value) { return Answer(Kind::Json, std::move(value), nullptr, {}); }
  static Answer null() { return json(nullptr); }
  static Answer bytes(SharedBytes data) { return Answer(Kind::Bytes, nullptr, std::move(data), {}); }
  static Answer bytes(Bytes data) { return bytes(share(std::move(data))); }
  static Answer error(std::string text) { return Answer(Kind::Error, nullptr, nullptr, std::move(text)); }
  // The call is never answered: the process restarts or hands over to an installer.
  static Answer none() { return Answer(Kind::None, nullptr, nullptr, {}); }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  const Json& value() const { return json_; }
  const SharedBytes& data() const { return bytes_; }
  const std::string& error_text() const { return error_; }

 private:
  Answer(Kind kind, Json json, SharedBytes bytes, std::string error)
      : kind_(kind), json_(std::move(json)), bytes_(std::move(bytes)), error_(std::move(error)) {}

  Kind kind_;
  Json json_;
  SharedBytes bytes_;
  std::string error_;
};

}  // namespace vx
