/*
 * Posts one JSON body with libcurl and reduces the result to accepted, refused or failed.
 * post_to_server prepares the handle, the two callbacks fill the Exchange while curl_easy_perform
 * runs, and outcome_of judges it afterwards. Setup errors, lost connections and malformed replies
 * all end in the same failure text.
 */
#include "service.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vx::improve {

// The kind decides what the senders do next: Refused is final and takes the month or id out of the
// store, while Failed leaves it there for another try. Status 429 and 400 are tested before
// body_complete, because on_header cuts those transfers short and the body is then never complete.
PostOutcome outcome_of(const Exchange& exchange) {
  if (!exchange.answered) return failed(kNoConnectionMessage);
  if (exchange.status == 429) return failed(kTooManyRequestsMessage);
  if (exchange.status == 400) return refused();
  if (exchange.status != 200 || !exchange.body_complete) return failed(kNoConnectionMessage);
  // Without exceptions, a parse error comes back as a discarded value, which the next line
  // catches.
  Json reply = Json::parse(exchange.body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded() || !reply.is_object()) return failed(kNoConnectionMessage);
  auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return failed(kNoConnectionMessage);
  return accepted(std::move(reply));
}

namespace {

struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body = 0;
  Exchange exchange;
  bool body_too_large = false;
};

// Each header line; the empty line ends a header block. Any final status but
// 200 ends the exchange there: its body is never read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") return n;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // With a 100 block followed by a 200 block, the first blank line passes here and the second one
  // records 200.
  if (status < 200) return n;  // an interim answer
  t->exchange.answered = true;
  t->exchange.status = status;
  // Returning 0 for a line that has bytes makes libcurl abort the transfer. The status is stored
  // by then, so outcome_of can still tell 400 from 429.
  return status == 200 ? n : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Tested before the append, so the body never grows past max_body; a body of exactly that size
  // passes. Returning 0 aborts the transfer.
  if (t->exchange.body.size() + n > t->max_body) {
    t->body_too_large = true;
    return 0;
  }
  t->exchange.body.append(data, n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

PostOutcome post_to_server(const ServiceSettings& settings, const Json& body) {
  static std::once_flag init;
  // call_once keeps two threads that post for the first time from running the global setup
  // together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!settings.url.starts_with("https://")) return failed(kNoConnectionMessage);

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return failed(kNoConnectionMessage);
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return failed(kNoConnectionMessage);
  // No "Expect: 100-continue": the body goes with the request.
  curl_slist* more = curl_slist_append(headers.get(), "Expect:");
  // On success the list keeps its head, so headers still owns both entries; on failure the first
  // entry is untouched and headers frees it.
  if (!more) return failed(kNoConnectionMessage);

  // Invalid UTF-8 is replaced instead of throwing. libcurl does not copy the payload or the header
  // list, so both must live until curl_easy_perform returns.
  const std::string payload = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  Transfer t;
  t.curl = curl.get();
  t.max_body = settings.max_answer_bytes;
  CURL* c = curl.get();
  // The chain stops at the first option that cannot be set, and then nothing is sent. Suppressing
  // CONNECT headers keeps a proxy's own reply out of on_header, which would otherwise see its
  // blank line as the end of a header block.
  bool set = curl_easy_setopt(c, CURLOPT_URL, settings.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count())) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  if (set && !settings.ca_file.empty()) set = curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str()) == CURLE_OK;
  if (!set) return failed(kNoConnectionMessage);

  const CURLcode result = curl_easy_perform(c);
  t.exchange.body_complete = result == CURLE_OK && !t.body_too_large;
  return outcome_of(t.exchange);
}

}  // namespace vx::improve
