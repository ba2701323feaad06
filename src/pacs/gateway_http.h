// One HTTP exchange with the PACS gateway, through one process-wide client
// agent whose idle connections are shared by every exchange.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "retry.h"

namespace vx::pacs {

struct HttpSettings {
  Millis connect_timeout{5000};
  // Longest time without a byte sent or received, including the wait for
  // the response head: the read and the write time-out.
  Millis io_timeout{30000};
  long max_redirects = 5;
  long max_idle_connections = 100;
};

inline constexpr const char* kGatewayUserAgent = "EV Insite";

class HttpAgent {
 public:
  explicit HttpAgent(HttpSettings settings = {});
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // POSTs a form body and reads an answer of at most `limit` bytes. Blocks;
  // safe to call from many threads at once. Redirects are followed only
  // within the URL's own host and port.
  AttemptOutcome post(const std::string& url, const std::string& body, std::size_t limit);

 private:
  struct Shared;
  const HttpSettings settings_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace vx::pacs
