// Starts fake_gateway.py on an ephemeral port of 127.0.0.1 for one test and
// talks to its control endpoints.
#pragma once

#include <string>

#include "answer.h"
#include "gateway.h"

namespace vx::pacs::testing {

// Settings for talking to the fake: short time-outs and retry waits a tenth
// of the real ones, and no host from the environment.
inline GatewaySettings fast_settings() {
  GatewaySettings s;
  s.http.connect_timeout = Millis(500);
  s.http.io_timeout = Millis(1000);
  s.retry.delays = {Millis(100), Millis(200), Millis(300), Millis(400)};
  s.retry.budget = Millis(1500);
  s.override_host = [] { return std::nullopt; };
  return s;
}

class FakeGateway {
 public:
  FakeGateway();
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // "127.0.0.1:<port>": what the page would enter as the gateway address.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Replaces the script and clears the log (see fake_gateway.py).
  void script(const Json& script);
  // {"requests": [...], "peak": n}
  Json log();

 private:
  std::string control(const std::string& path, const std::string* body);
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace vx::pacs::testing
