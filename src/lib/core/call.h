// One call of a program command as the bridge delivers it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "answer.h"
#include "body.h"

namespace vx {

// Sends one message on a channel that the page handed to a command.
using ChannelSend = std::function<void(std::uint64_t channel, const Json& message)>;

struct Call {
  std::string command;
  // The window whose web view made the call; the page never passes it.
  std::string label;
  // The JSON arguments (an object), or an empty object for a raw call.
  Json args = Json::object();
  // A raw request body (dimse_send) and the request headers, names in lower case.
  Body body;
  std::map<std::string, std::string> headers;
  ChannelSend send_channel;
};

// A progress channel handed to a command as an argument.
class Channel {
 public:
  Channel() = default;
  Channel(std::uint64_t id, ChannelSend send) : id_(id), send_(std::move(send)) {}
  void send(const Json& message) const {
    if (send_) send_(id_, message);
  }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
  ChannelSend send_;
};

}  // namespace vx
