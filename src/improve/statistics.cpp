/*
 * Runs the program's statistics: loads the stored state, counts usage and errors into the current
 * month, and answers for consent, preview and feedback. load_store publishes the state through
 * state_; while that pointer is null, counting does nothing and the views return their empty
 * forms. Methods that use the state take its lock, except the fatal-error hook, which tries it
 * once and gives up. Counts are saved when the interval has passed, while consent changes and a
 * clean exit are saved at once.
 */
#include <utility>

#include "calendar.h"
#include "clock.h"
#include "consent.h"
#include "counting.h"
#include "environment.h"
#include "feedback.h"
#include "improve.h"
#include "reports.h"
#include "service.h"
#include "state.h"
#include "usage_keys.h"

namespace vx::improve {
namespace {

constexpr auto kSaveInterval = std::chrono::seconds(20);

// Whole seconds since the last save attempt are more than 19.
bool save_is_due(const ImproveState& state) {
  // Monotonic time keeps the interval right when the wall clock is changed. The cast drops the
  // fraction, so after 19.9 seconds the save still waits.
  return std::chrono::duration_cast<std::chrono::seconds>(state.clock.monotonic() - state.last_save) >= kSaveInterval;
}

}  // namespace

Statistics::Statistics(std::string app_version, Poster poster, const Clock& clock, Options options)
    : app_version_(std::move(app_version)), poster_(std::move(poster)), clock_(clock), options_(options) {}

Statistics::Statistics(std::string app_version, Poster poster)
    : Statistics(std::move(app_version), std::move(poster), system_clock(), Options{}) {}

void Statistics::load_store(const std::filesystem::path& app_data_dir, const std::string& version) {
  if (app_data_dir.empty()) return;
  // Never destroyed: the fatal-error hook and pool threads may reach it until the process ends.
  auto* state = new ImproveState(app_data_dir / "improve.json", version, clock_);
  const Today today = today_at(clock_.unix_seconds());
  StoreFile file = read_store_file(state->path);
  switch (file.kind) {
    case StoreFile::Kind::Missing:
      break;
    case StoreFile::Kind::Unreadable:
      // Left exactly as it is; counting stays off until the user chooses again.
      state->store.answer = Answer{false, std::string(kNoticeVersion), today.day};
      // While this is set, save_store reports success without writing; set() clears it.
      state->hold = true;
      break;
    case StoreFile::Kind::Read:
      state->store = std::move(file.stored);
      // A flag still true in the file means no clean exit was saved for the previous run. It has
      // to be read before the line below sets it again for this run.
      if (state->store.running) bump_month_count(state->store, "unclean", today.month, version);
      break;
  }
  state->store.running = true;
  state->last_save = clock_.monotonic();
  state->dirty = false;
  // Puts the running flag on disk now, which is what lets the next start notice a crash. No lock
  // is needed, as no other thread can see the state yet.
  save_store(*state);

  ImproveState* empty = nullptr;
  // The first load wins: a later call finds a pointer already there, deletes its own state and
  // installs no second hook.
  if (!state_.compare_exchange_strong(empty, state)) {
    delete state;
    return;
  }
  if (options_.install_fatal_hook) install_fatal_hook();
}

void Statistics::install_fatal_hook() {
  // The lambda keeps this, so the object must live as long as the hook can be called. The earlier
  // hook still runs, after the error is counted.
  previous_hook_ = set_fatal_hook([this](const FatalPlace& place, std::string_view message) {
    panic_hook(place);
    if (previous_hook_) previous_hook_(place, message);
  });
}

void Statistics::panic_hook(const FatalPlace& place) {
  ImproveState* state = state_.load();
  // A Guard would wait here, and forever if the failing thread itself holds the lock. Success
  // obliges the unlock at the end.
  if (!state || !state->mutex.try_lock_at_once()) return;
  const std::size_t slash = place.file.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? place.file : place.file.substr(slash + 1);
  const std::string where = file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
  const Today today = today_at(clock_.unix_seconds());
  // Saved without asking save_is_due, because there may be no later chance in this process.
  if (improve::count_error(state->store, error_key("Panic", where), today.month, state->version)) save_store(*state);
  state->mutex.unlock();
}

void Statistics::mark_clean_exit() {
  ImproveState* state = state_.load();
  if (!state) return;
  StateMutex::Guard lock(state->mutex);
  state->store.running = false;
  save_store(*state);
}

void Statistics::count_usage(std::string_view key) {
  const Today today = today_at(clock_.unix_seconds());
  ImproveState* state = state_.load();
  if (!state) return;
  StateMutex::Guard lock(state->mutex);
  Stored& store = state->store;
  // The first permitted use on a new date also counts one "day". While counting is not allowed
  // last_day stays as it is, so consent given later that day still gets the day counted.
  if (counting_allowed(store) && store.last_day != today.day) {
    store.last_day = today.day;
    bump_month_count(store, "day", today.month, state->version);
    state->dirty = true;
  }
  if (bump_month_count(store, key, today.month, state->version)) {
    state->dirty = true;
    if (save_is_due(*state)) save_store(*state);
  }
}

void Statistics::count_environment() {
  // Linux has no member of the os family; the memory range is counted.
  if (std::optional<std::string> key = ram_key(total_memory_bytes())) {
    if (is_usage_key(*key)) count_usage(*key);
  }
}

Json Statistics::status_view() const {
  ImproveState* state = state_.load();
  if (!state) return status_of(nullptr, {});
  StateMutex::Guard lock(state->mutex);
  return status_of(&state->store, state->version);
}

void Statistics::told() {
  ImproveState* state = state_.load();
  if (!state) return;
  const Today today = today_at(clock_.unix_seconds());
  StateMutex::Guard lock(state->mutex);
  mark_told(state->store, today.day, today.number);
  save_store(*state);
}

bool Statistics::set(bool on) {
  ImproveState* state = state_.load();
  if (!state) return true;
  const Today today = today_at(clock_.unix_seconds());
  StateMutex::Guard lock(state->mutex);
  // Must come before the save, which would otherwise be skipped and still report true. The file
  // that could not be read is replaced from here on.
  state->hold = false;
  record_answer(state->store, on, today.day, today.number);
  return save_store(*state);
}

void Statistics::count_error(std::string_view name, std::string_view place) {
  ImproveState* state = state_.load();
  if (!state) return;
  const Today today = today_at(clock_.unix_seconds());
  StateMutex::Guard lock(state->mutex);
  // The qualified name reaches the free function; the member of the same name would hide it.
  if (improve::count_error(state->store, error_key(name, place), today.month, state->version)) {
    state->dirty = true;
    if (save_is_due(*state)) save_store(*state);
  }
}

Json Statistics::preview() const {
  Json reports = Json::array();
  ImproveState* state = state_.load();
  if (!state) return reports;
  StateMutex::Guard lock(state->mutex);
  for (const auto& [month, record] : state->store.months) {
    reports.push_back(usage_report(state->store.id, month, record));
  }
  return reports;
}

vx::Answer Statistics::feedback(const std::string& kind, const std::string& text, const std::string& contact) const {
  FeedbackCheck check = check_feedback(kind, text, contact, app_version_);
  if (!check.payload) return vx::Answer::error(check.error);
  // The statistics lock is not held here, so a slow exchange does not hold up counting.
  PostOutcome outcome = poster_(*check.payload);
  switch (outcome.kind) {
    case PostOutcome::Kind::Accepted:
      return vx::Answer::json(reference_of(outcome.reply));
    case PostOutcome::Kind::Refused:
      return vx::Answer::error(std::string(kFeedbackRefusedMessage));
    case PostOutcome::Kind::Failed:
      break;
  }
  return vx::Answer::error(outcome.message);
}

}  // namespace vx::improve
