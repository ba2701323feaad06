// The statistics service's texts and outcomes.
#pragma once

#include <string_view>

#include "improve.h"

namespace vx::improve {

inline constexpr std::string_view kTooManyRequestsMessage = "ส่งบ่อยเกินไป: ลองใหม่ในอีก 1 ชั่วโมง";
inline constexpr std::string_view kNoConnectionMessage = "ต่อ server ไม่ได้: ตรวจอินเทอร์เน็ตแล้วลองใหม่";

inline PostOutcome accepted(Json reply) { return {PostOutcome::Kind::Accepted, std::move(reply), {}}; }
inline PostOutcome refused() { return {PostOutcome::Kind::Refused, nullptr, {}}; }
inline PostOutcome failed(std::string_view message) { return {PostOutcome::Kind::Failed, nullptr, std::string(message)}; }

// How an exchange ended, as far as the outcome depends on it.
struct Exchange {
  bool answered = false;   // a final status line and headers arrived
  long status = 0;
  bool body_complete = false;  // the whole body was read (only for status 200)
  std::string body;
};

// The outcome of a finished exchange; pure.
PostOutcome outcome_of(const Exchange& exchange);

}  // namespace vx::improve
