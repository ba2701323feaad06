// Events from the native side to the pages. Safe to call from any thread:
// delivery happens on the event loop, in the order of the calls.
#pragma once

#include <string_view>

#include "answer.h"

namespace vx {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // To every window whose page listens to the event.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
  // To the window with that label, if it exists and listens.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  // To every listening window, with a payload already written as JSON text
  // (where the order of its keys is part of the message).
  virtual void emit_all_text(std::string_view event, std::string payload_json) = 0;
};

}  // namespace vx
