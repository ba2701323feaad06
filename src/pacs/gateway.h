// The client side of the PACS vendor's HTTP gateway: which host to ask,
// how many exchanges run at once, retries and answer caps.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "answer.h"
#include "fair_semaphore.h"
#include "gateway_http.h"
#include "identifiers.h"
#include "retry.h"

namespace vx::pacs {

constexpr std::size_t kGatewayPermits = 6;

inline constexpr std::string_view kNoGatewayMessage =
    "ยังไม่ได้ตั้งที่อยู่ PACS ของโรงพยาบาล: ใส่ที่ Settings › PACS";
inline constexpr std::string_view kBadGatewayMessage =
    "ที่อยู่ PACS ไม่ถูกต้อง: ใช้ IP หรือชื่อเครื่อง เช่น 10.1.2.3";

// QMX_PACS_HOST exactly as set; nothing when it is not set.
std::optional<std::string> pacs_host_from_environment();

// The host to ask: the override when it is set and passes the host rule as
// it stands (not trimmed), else the page's address trimmed, which must pass it.
Checked<std::string> choose_gateway_host(std::string_view gateway, const std::optional<std::string>& override_host);

// "http://{host}/EVService/EVService.dll"
std::string gateway_url(std::string_view host);

struct GatewaySettings {
  HttpSettings http;
  RetryPolicy retry;
  std::size_t permits = kGatewayPermits;
  // Read afresh on every request.
  std::function<std::optional<std::string>()> override_host = pacs_host_from_environment;
  RetryClock* clock = nullptr;  // the steady clock when null
};

class Gateway {
 public:
  explicit Gateway(GatewaySettings settings = {});

  // POSTs a finished form body to the gateway named by the page (or by the
  // environment) and gives the answer of at most `limit` bytes, or the one
  // message text of the failure. Blocks; any number of callers at once.
  Checked<Bytes> post(std::string_view gateway, const std::string& body, std::size_t limit);

 private:
  GatewaySettings settings_;
  FairSemaphore permits_;
  HttpAgent agent_;
};

// The process-wide gateway client, created on first use.
Gateway& process_gateway();

}  // namespace vx::pacs
