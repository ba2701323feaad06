/*
 * Posts a form body to the chosen gateway host and returns the answer or a refusal text. The host
 * is settled once per post, before the attempts, and every attempt then takes a permit from the
 * semaphore that all callers of the same Gateway share.
 */
#include "gateway.h"

#include <cstdlib>

namespace vx::pacs {

std::optional<std::string> pacs_host_from_environment() {
  const char* value = std::getenv("QMX_PACS_HOST");
  if (!value) return std::nullopt;
  return std::string(value);
}

Checked<std::string> choose_gateway_host(std::string_view gateway, const std::optional<std::string>& override_host) {
  // An override that fails the host rule is passed over without an error, and the page's address
  // decides.
  if (override_host && is_valid_pacs_host(*override_host)) return Checked<std::string>::ok(*override_host);
  std::string host = trim_white(gateway);
  if (host.empty()) return Checked<std::string>::refused(std::string(kNoGatewayMessage));
  if (!is_valid_pacs_host(host)) return Checked<std::string>::refused(std::string(kBadGatewayMessage));
  return Checked<std::string>::ok(std::move(host));
}

std::string gateway_url(std::string_view host) {
  return "http://" + std::string(host) + "/EVService/EVService.dll";
}

// settings_ must be initialised first: the other two members read from it, as the parameter has
// been moved from.
Gateway::Gateway(GatewaySettings settings)
    : settings_(std::move(settings)), permits_(settings_.permits), agent_(settings_.http) {}

Checked<Bytes> Gateway::post(std::string_view gateway, const std::string& body, std::size_t limit) {
  std::optional<std::string> override_host = settings_.override_host ? settings_.override_host() : std::nullopt;
  auto host = choose_gateway_host(gateway, override_host);
  if (!host) return Checked<Bytes>::refused(host.error());
  const std::string url = gateway_url(host.value());
  RetryClock& clock = settings_.clock ? *settings_.clock : steady_retry_clock();
  return run_attempts(
      [&] {
        // One permit per exchange, given back before any wait between attempts.
        FairSemaphore::Permit permit(permits_);
        // An exception becomes a failed attempt carrying its text, so it reaches run_attempts as
        // an outcome.
        try {
          return agent_.post(url, body, limit);
        } catch (const std::exception& e) {
          return AttemptOutcome::fail(e.what());
        }
      },
      settings_.retry, clock);
}

Gateway& process_gateway() {
  static Gateway gateway;
  return gateway;
}

}  // namespace vx::pacs
