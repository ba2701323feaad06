// improve_send and improve_forget: reports and deletion requests. The
// statistics lock is held only around store changes, never during an exchange.
#include <algorithm>
#include <set>

#include "calendar.h"
#include "clock.h"
#include "consent.h"
#include "improve.h"
#include "reports.h"
#include "state.h"

namespace vx::improve {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void queue_for_deletion(Stored& store, const std::string& id) {
  if (!contains(store.forget, id)) store.forget.push_back(id);
}

// Takes the lock itself, so the caller must not hold it. Every copy of the id goes, which is why
// send_forget can skip repeats in its own copy of the queue.
void drop_from_queue(ImproveState& state, const std::string& id) {
  StateMutex::Guard lock(state.mutex);
  std::erase(state.store.forget, id);
  save_store(state);
}

}  // namespace

// Works from a copy of the queue so that the lock is free during each post. An id leaves the
// stored queue only after the service has accepted or refused it; a failed post ends the run and
// keeps that id and the later ones for the next call.
bool Statistics::send_forget(bool* refused) {
  std::lock_guard sender(forget_sender_);
  ImproveState* state = state_.load();
  if (!state) return true;
  std::vector<std::string> queue;
  {
    StateMutex::Guard lock(state->mutex);
    queue = state->store.forget;
  }
  std::set<std::string> done;
  for (const std::string& id : queue) {
    if (!done.insert(id).second) continue;
    // An id edited by hand into another form was never sent by this program.
    if (!is_client_id(id)) {
      drop_from_queue(*state, id);
      continue;
    }
    const PostOutcome::Kind outcome = poster_(forget_payload(id)).kind;
    if (outcome == PostOutcome::Kind::Failed) return false;
    if (outcome == PostOutcome::Kind::Refused && refused) *refused = true;
    drop_from_queue(*state, id);
  }
  return true;
}

// Handles each due month in three steps: build the report under the lock, post it without the
// lock, then lock again and compare the id, since forget may have run in between.
bool Statistics::send_months() {
  ImproveState* state = state_.load();
  if (!state) return true;
  const Today today = today_at(clock_.unix_seconds());
  std::vector<std::string> due;
  {
    StateMutex::Guard lock(state->mutex);
    due = due_months(state->store, today.month, today.number);
  }
  for (const std::string& month : due) {
    Json report;
    std::string used;
    {
      StateMutex::Guard lock(state->mutex);
      Stored& store = state->store;
      auto record = store.months.find(month);
      // Looked up afresh for each month, because consent, the id or the month itself may have
      // changed during the previous post.
      if (record == store.months.end() || !counting_allowed(store) || !is_client_id(store.id)) return true;
      report = usage_report(store.id, month, record->second);
      // Set and saved before the post, so that if the program ends during the exchange, a later
      // forget still queues this id.
      store.tried = true;
      save_store(*state);
      used = store.id;
    }
    const PostOutcome outcome = poster_(report);
    bool id_changed = false;
    {
      StateMutex::Guard lock(state->mutex);
      Stored& store = state->store;
      id_changed = store.id != used;
      // A failed exchange may still have reached the service, so an id replaced meanwhile is
      // queued for deletion. The month is not erased here and can be tried again.
      if (outcome.kind == PostOutcome::Kind::Failed) {
        if (id_changed && !contains(store.forget, used)) {
          store.forget.push_back(used);
          save_store(*state);
        }
        return false;
      }
      if (id_changed) {
        queue_for_deletion(store, used);
      } else {
        // A refused month is erased like an accepted one and is not posted again; only acceptance
        // moves sent, and only forwards.
        store.months.erase(month);
        if (outcome.kind == PostOutcome::Kind::Accepted && (!store.sent || *store.sent < month)) store.sent = month;
      }
      save_store(*state);
    }
    if (id_changed) {
      send_forget();
      return true;
    }
  }
  return true;
}

Json Statistics::send(const Broadcast& broadcast) {
  // A second run while one is under way only answers the status.
  if (sending_.exchange(true)) return status_view();
  // Clears the flag on every way out, exceptions included; otherwise no later send would get past
  // the check above.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{sending_};

  if (ImproveState* state = state_.load()) {
    StateMutex::Guard lock(state->mutex);
    if (state->dirty) save_store(*state);
  }
  send_forget();
  send_months();
  Json status = status_view();
  if (broadcast) broadcast(status);
  return status;
}

bool Statistics::forget(const Broadcast& broadcast, bool* refused) {
  ImproveState* state = state_.load();
  bool saved = true;
  if (state) {
    const Today today = today_at(clock_.unix_seconds());
    StateMutex::Guard lock(state->mutex);
    Stored& store = state->store;
    state->hold = false;
    record_answer(store, false, today.day, today.number);
    // Reports may have reached the service under this id.
    if (!store.id.empty() && store.tried) queue_for_deletion(store, store.id);
    // The id is cleared after it was queued. A report in mid-exchange then sees a different id and
    // queues the old one again, even if its deletion request has already gone out.
    store.id.clear();
    store.sent.reset();
    store.tried = false;
    saved = save_store(*state);
  }
  // Sent before the exchange, so the windows need not wait for the network to show the new state.
  if (broadcast) broadcast(status_view());
  send_forget(refused);
  if (!saved) {
    StateMutex::Guard lock(state->mutex);
    // A save made during send_forget may already have written the choice; then dirty is false and
    // no second try is needed.
    saved = state->dirty ? save_store(*state) : true;
  }
  if (broadcast) broadcast(status_view());
  return saved;
}

}  // namespace vx::improve
