/*
 * Makes the random client id, records the notice shown and the answer given, and describes that
 * state as JSON. A yes runs through mark_told, which also creates a missing id; a no clears the
 * months but leaves the id. The changes are made only in the Stored object passed in, so saving it
 * is up to the caller.
 */
#include "consent.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vx::improve {
namespace {

// Asks again for the remainder after a short result, and repeats a call that a signal interrupted.
bool fill_from_getrandom(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool fill_from_urandom(unsigned char* out, std::size_t size) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

}  // namespace

// Writes each byte as two digits, high half first, so 0x2f becomes "2f" and 16 bytes give 32
// characters. Empty when both sources fail.
std::string new_client_id() {
  unsigned char bytes[16];
  if (!fill_from_getrandom(bytes, sizeof bytes) && !fill_from_urandom(bytes, sizeof bytes)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

bool is_client_id(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void mark_told(Stored& store, const std::string& day, std::uint64_t day_number) {
  // Being told again under the same notice version keeps the first day.
  if (!store.told || store.told->notice != kNoticeVersion) {
    store.told = Told{std::string(kNoticeVersion), day, day_number};
  }
  // No id is made after a no. If making one fails, the id stays empty and the next call tries
  // again.
  if (store.id.empty() && (!store.answer || store.answer->on)) store.id = new_client_id();
}

void record_answer(Stored& store, bool on, const std::string& day, std::uint64_t day_number) {
  // Must be set before mark_told, which would make no id while an earlier no still stood.
  store.answer = Answer{on, std::string(kNoticeVersion), day};
  if (on) {
    mark_told(store, day, day_number);
  } else {
    store.months.clear();
  }
}

nlohmann::json status_of(const Stored* s, const std::string& version) {
  nlohmann::json status;
  // Without a store, the state reads as answered and off, with nothing to ask.
  if (!s) {
    status = {{"answered", true}, {"on", false},       {"chosen", false}, {"day", nullptr},
              {"sent", nullptr},  {"deletable", false}, {"deleting", false}, {"ask", false},
              {"version", ""},    {"platform", std::string(kPlatform)}};
    return status;
  }
  nlohmann::json day = nullptr;
  if (s->answer) {
    day = s->answer->day;
  } else if (s->told) {
    day = s->told->day;
  }
  // A no counts as answered under any notice version, a yes only under the current one. Deletion
  // is offered only with an id and a send tried or done.
  status = {
      {"answered", s->answer && (!s->answer->on || s->answer->notice == kNoticeVersion)},
      {"on", counting_allowed(*s)},
      {"chosen", s->answer.has_value()},
      {"day", day},
      {"sent", s->sent ? nlohmann::json(*s->sent) : nlohmann::json(nullptr)},
      {"deletable", !s->id.empty() && (s->tried || s->sent.has_value())},
      {"deleting", !s->forget.empty()},
      {"ask", true},
      {"version", version},
      {"platform", std::string(kPlatform)},
  };
  return status;
}

}  // namespace vx::improve
