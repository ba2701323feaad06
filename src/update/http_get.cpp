/*
 * Performs one blocking GET with libcurl and gathers the body in memory. http_get keeps a Transfer
 * on its stack and hands it to three callbacks: on_header notes a redirect's target, on_body
 * checks status and size before storing a piece, and on_progress watches for cancellation and a
 * low average speed. A callback that stops the exchange first sets a flag, because libcurl's code
 * alone would not give the reason. Afterwards the flags, status and code are reduced to one
 * failure.
 */
#include "http_get.h"

#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace vx::update {
namespace {

// The pointers are borrowed from http_get's frame and used only while the exchange runs. start is
// set on construction and serves both the speed check and the reported duration.
struct Transfer {
  CURL* curl = nullptr;
  const HttpOptions* options = nullptr;
  const PieceReceived* on_piece = nullptr;
  HttpResult* result = nullptr;
  bool refused_status = false;
  bool too_large = false;
  bool too_slow = false;
  bool cancelled = false;
  std::string location = {};  // of the last redirect answer
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // The line is not NUL-terminated, so it is handled by length, and the size test keeps the
  // comparison inside it.
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "location:";
  if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    // Copied, since libcurl's buffer is gone after the callback. A later redirect overwrites an
    // earlier one.
    t.location = line;
  }
  // Returning any other count would make libcurl abort the transfer.
  return size * count;
}

bool success(long status) { return status >= 200 && status <= 299; }

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // Refused at the first piece, so an error page never ends up in the body.
  if (!success(status)) {
    t.refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Stays negative when the server declares no length.
  curl_off_t declared = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  auto& body = t.result->body;
  // The declared length fails early, the running total covers an absent or false one. With a limit
  // of 1000, a declared 1200 stops at the first piece; undeclared, a piece taking the body from
  // 900 to 1100 stops there.
  if ((declared >= 0 && static_cast<std::uint64_t>(declared) > t.options->max_bytes) ||
      body.size() + length > t.options->max_bytes) {
    t.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  body.insert(body.end(), data, data + length);
  // The callback may be empty. When set, it gets the size so far, this piece included, and no
  // total if none was declared.
  if (*t.on_piece) {
    std::optional<std::uint64_t> total;
    if (declared >= 0) total = static_cast<std::uint64_t>(declared);
    (*t.on_piece)(body.size(), total);
  }
  return length;
}

long seconds_since(std::chrono::steady_clock::time_point start) {
  // Part seconds are dropped: 2.9 s is reported as 2.
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

// Called by libcurl during the exchange, at least once a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.options->cancel && t.options->cancel->load()) {
    t.cancelled = true;
    return 1;
  }
  const std::uint64_t rate = t.options->min_average_rate;
  // A rate of 0 switches the check off. Otherwise the time allowed grows with the body: 10 s of
  // grace and 1000 bytes per second allow 60 s for 50000 bytes. This catches a trickle that the
  // stall time-out lets through.
  if (rate > 0) {
    auto elapsed = std::chrono::steady_clock::now() - t.start;
    auto allowed = std::chrono::seconds(t.options->rate_grace_s) +
                   std::chrono::duration<double>(static_cast<double>(t.result->body.size()) / static_cast<double>(rate));
    if (elapsed > allowed) {
      t.too_slow = true;
      return 1;
    }
  }
  return 0;
}

}  // namespace

HttpResult http_get(const std::string& url, const char* accept, const HttpOptions& options,
                    const PieceReceived& on_piece) {
  // libcurl's global set-up has to come before any handle; simultaneous first calls wait here
  // until it is done.
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.failure = HttpResult::Failure::Transport;
    result.transport_error = "the request could not be prepared";
    return result;
  }
  std::string accept_header = std::string("Accept: ") + accept;
  // libcurl does not copy the list, so it has to live until the exchange is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), &curl_slist_free_all);
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl.get(), &options, &on_piece, &result};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have their own protocol list, so an http address cannot lead on to a local file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for time-outs, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  // Less than 1 byte per second for the stall time ends the exchange.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.total_timeout_s);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress calls are off by default; without this on_progress would not run, and neither
  // cancelling nor the speed check would work.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  // Lets libcurl refuse a declared length over the limit before any body arrives; on_body covers
  // the rest.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));

  CURLcode rc = curl_easy_perform(c);
  // Read even after a failure, because the choice below depends on it; it is 0 when no answer
  // came.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // Taken before the body may be cleared, so a failed result still tells how much arrived.
  result.received = result.body.size();
  result.seconds = seconds_since(transfer.start);

  using Failure = HttpResult::Failure;
  // A redirect that was not followed ends on the 3xx answer: say what was
  // refused, not the status.
  if (result.status >= 300 && result.status <= 399 && rc == CURLE_TOO_MANY_REDIRECTS) {
    result.failure = Failure::Transport;
    result.transport_error = "more than 5 redirects";
  } else if (result.status >= 300 && result.status <= 399 && rc == CURLE_UNSUPPORTED_PROTOCOL) {
    result.failure = Failure::Transport;
    result.transport_error = "a redirect to " + (transfer.location.empty() ? "another protocol" : transfer.location) +
                             " was refused (only http and https are followed)";
  } else if (transfer.refused_status || (result.status != 0 && !success(result.status))) {
    // Tested ahead of the code, since on_body's refusal would otherwise appear as a mere write
    // error.
    result.failure = Failure::Status;
  } else if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    result.failure = Failure::TooLarge;
  } else if (transfer.cancelled) {
    // This flag and too_slow precede the general case because both end in libcurl's abort code,
    // which would read as a transport failure.
    result.failure = Failure::Cancelled;
  } else if (transfer.too_slow) {
    result.failure = Failure::TooSlow;
  } else if (rc != CURLE_OK) {
    result.failure = Failure::Transport;
    // The buffer stays empty when libcurl has no detail to give, so its general text for the code
    // is used.
    result.transport_error = error_text[0] ? error_text : curl_easy_strerror(rc);
  }
  // A partial body is dropped so that it cannot be taken for a complete one.
  if (result.failure != Failure::None) result.body.clear();
  return result;
}

}  // namespace vx::update
