/*
 * Performs one form POST through libcurl and sorts the result into done, retry or fail. Each call
 * keeps its state in an Exchange on the stack of post(); the header, body and progress callbacks
 * record there why they stop a transfer and make libcurl abort by their return value. post() then
 * reads those records before the curl code, because an abort of its own also surfaces as a curl
 * error. Only the share handle outlives a call: it carries connections and DNS results from one
 * exchange to the next, under one mutex for each kind of shared data.
 */
#include "gateway_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "fatal.h"

namespace vx::pacs {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kUnreachableHead = "ติดต่อ PACS ไม่ได้ (";
const std::string kUnreachableTail = ") · ต้องต่อเครือข่ายโรงพยาบาล";

std::string unreachable(const std::string& cause) { return kUnreachableHead + cause + kUnreachableTail; }

void init_curl_once() {
  // The flag is static, so the first agent initialises libcurl for the process; an agent built at
  // the same moment on another thread waits here until that has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads as many characters from `b` as
  // `a` holds. The casts matter too: std::tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

// Scheme, host and port of `url`, read relative to `base` when it is not absolute.
std::optional<Origin> origin_of(const std::string& base, const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Origin> origin;
  if ((base.empty() || curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) &&
      curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = Origin{scheme, host, port};
    }
    // The strings belong to this function and were copied into `origin` above. curl_free accepts
    // null, which covers the parts that were never fetched.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return origin;
}

bool same_origin(const Origin& a, const Origin& b) {
  return equals_ignoring_case(a.scheme, b.scheme) && equals_ignoring_case(a.host, b.host) && a.port == b.port;
}

// Returns a view into the caller's buffer. A header line arrives with its line ending, so CR and
// LF are cut from the back as well as blanks.
std::string_view trim_header_value(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

// The state of one exchange, seen by libcurl's callbacks.
struct Exchange {
  CURL* curl = nullptr;
  // Origin of the URL given to post(). Every redirect is compared with this one, not with the
  // previous hop.
  Origin origin;
  std::size_t limit = 0;
  Millis io_timeout{0};

  long status = 0;  // of the response whose head is being read
  std::string location;
  bool head_done = false;  // the final response's head has arrived
  bool refused_status = false;
  bool too_large = false;
  std::string refused_redirect;

  Bytes answer;

  Clock::time_point last_progress = Clock::now();
  // No real counter is -1, so the first progress call always counts as movement and restarts the
  // stall clock.
  curl_off_t last_down = -1;
  curl_off_t last_up = -1;
  bool stalled = false;
};

// Called once per header line, for every response of the exchange: interim answers, redirects and
// the final one. Returning anything but the line's length makes libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  // A status line opens a new head, so the Location of an earlier response must not carry over. In
  // "HTTP/1.1 302 Found" the three characters after the first space give 302; a line without a
  // space gives 0, which is then handled like an interim answer.
  if (line.starts_with("HTTP/")) {
    auto space = line.find(' ');
    x.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    x.location.clear();
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    if (x.status < 200) return length;  // an interim answer; the real one follows
    // A redirect without a Location cannot be followed, so it falls through and counts as the
    // final response.
    if (x.status >= 300 && x.status < 400 && !x.location.empty()) {
      char* current = nullptr;
      // Location may be relative, and it is relative to the hop now being read, which is what the
      // effective URL names. A target that cannot be parsed is refused like a foreign one.
      curl_easy_getinfo(x.curl, CURLINFO_EFFECTIVE_URL, &current);
      auto target = origin_of(current ? current : "", x.location);
      if (!target || !same_origin(*target, x.origin)) {
        x.refused_redirect = x.location;
        return 0;
      }
      return length;  // libcurl follows it
    }
    x.head_done = true;
    if (x.status >= 400) {
      x.refused_status = true;  // its body is not read
      return 0;
    }
    // The declared length only saves reallocations. One above the limit reserves nothing, so a
    // huge claim costs no memory; on_body still enforces the limit on the bytes that arrive.
    curl_off_t declared = -1;
    if (curl_easy_getinfo(x.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared > 0 &&
        static_cast<std::uint64_t>(declared) <= x.limit) {
      x.answer.reserve(static_cast<std::size_t>(declared));
    }
    return length;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos && equals_ignoring_case(line.substr(0, colon), "location")) {
    x.location = std::string(trim_header_value(line.substr(colon + 1)));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // Never more than limit + 1 bytes: one more than the limit proves it too large.
  std::size_t room = x.limit + 1 - x.answer.size();
  // With a limit of 10, 8 bytes stored and 5 arriving, room is 3, so 11 bytes are kept and the
  // answer is too large; exactly 10 would pass. The subtraction for `room` cannot wrap, because
  // going over the limit ends the transfer at once.
  std::size_t take = std::min(length, room);
  x.answer.insert(x.answer.end(), reinterpret_cast<const std::uint8_t*>(data),
                  reinterpret_cast<const std::uint8_t*>(data) + take);
  if (x.answer.size() > x.limit) {
    x.too_large = true;
    return 0;
  }
  return length;
}

// libcurl calls this regularly even while nothing moves, which is how silence gets noticed. A
// change in either counter restarts the clock, so a slow but steady transfer may last longer than
// io_timeout in total; a non-zero return aborts.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& x = *static_cast<Exchange*>(user);
  auto now = Clock::now();
  if (down != x.last_down || up != x.last_up) {
    x.last_down = down;
    x.last_up = up;
    x.last_progress = now;
    return 0;
  }
  if (now - x.last_progress >= x.io_timeout) {
    x.stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

// Holds the share handle and the mutexes its callbacks use. libcurl keeps a raw pointer to this
// object, so it lives on the heap at a fixed address.
struct HttpAgent::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // The requested access mode is ignored: readers exclude each other too, which a plain mutex
    // allows and which lets unlock work without knowing the mode.
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }
};

HttpAgent::HttpAgent(HttpSettings settings) : settings_(settings), shared_(std::make_unique<Shared>()) {
  init_curl_once();
  shared_->share = curl_share_init();
  expect(shared_->share != nullptr, "the HTTP client cannot start");
  // The lock callbacks and their user pointer are in place before any transfer can use the handle,
  // since concurrent post() calls touch the shared data at once.
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

// No post() may still be running here, as libcurl does not free a share that is in use. The
// mutexes outlive this call because members are destroyed after the destructor body.
HttpAgent::~HttpAgent() { curl_share_cleanup(shared_->share); }

AttemptOutcome HttpAgent::post(const std::string& url, const std::string& body, std::size_t limit) {
  Exchange x;
  x.limit = limit;
  x.io_timeout = settings_.io_timeout;
  // If the URL does not parse, the origin stays empty and no redirect target can match it.
  if (auto origin = origin_of("", url)) x.origin = *origin;

  CURL* curl = curl_easy_init();
  if (!curl) return AttemptOutcome::retry(unreachable("the HTTP client cannot start"));
  x.curl = curl;
  // Zeroed so that an empty first byte later means libcurl left no message of its own.
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  // A name with no value removes the header libcurl would add by itself; with it, a larger body
  // could be held back waiting for a "100 Continue".
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so `body` must stay alive until the perform call returns. The
  // explicit size keeps a zero byte inside it from ending the data early.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kGatewayUserAgent);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, settings_.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, settings_.max_idle_connections);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct: the environment's proxy settings do not apply
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  // Keeps libcurl from using signals for time-outs, which is needed when several threads run
  // transfers.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  // Progress reporting is off by default; without this line on_progress is never called and a
  // stalled transfer is not detected.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);

  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);

  // The recorded reasons are tested before `rc`: a callback that returned 0 leaves a generic write
  // error there, which would hide the real cause and turn a final failure into a retry.
  if (!x.refused_redirect.empty()) return AttemptOutcome::fail(unreachable("redirect to another host refused: " + x.refused_redirect));
  if (x.refused_status) {
    std::string text = "PACS ตอบกลับผิดพลาด (HTTP " + std::to_string(x.status) + ")";
    // These three statuses tell of a server that is overloaded or cannot reach the one behind it,
    // so another attempt may succeed. Other refusals, such as 404 or 500, fail at once.
    bool passing = x.status == 502 || x.status == 503 || x.status == 504;
    return passing ? AttemptOutcome::retry(std::move(text)) : AttemptOutcome::fail(std::move(text));
  }
  if (x.too_large) return AttemptOutcome::fail("ข้อมูลจาก PACS ใหญ่เกินไป");
  if (rc != CURLE_OK) {
    std::string cause = x.stalled ? "no data for " + std::to_string(settings_.io_timeout.count()) + " ms"
                        : error[0] ? std::string(error)
                                   : std::string(curl_easy_strerror(rc));
    // Once the final head has arrived the gateway was evidently reached, so the message speaks of
    // an incomplete answer instead of a missing connection.
    if (x.head_done) return AttemptOutcome::retry("รับข้อมูลจาก PACS ไม่ครบ: " + cause);
    return AttemptOutcome::retry(unreachable(cause));
  }
  return AttemptOutcome::done(std::move(x.answer));
}

}  // namespace vx::pacs
