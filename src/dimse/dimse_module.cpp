/*
 * Binds the commands to one shared set of settings, store, receiver and retriever. Pushed images
 * reach the store through the receiver, announce tells the receiving window, and the window then
 * collects them with take_received and received. Cleaning up works on window pairs, whose number
 * is derived from the window label.
 */
#include "dimse_module.h"

#include "args.h"
#include "dimse_commands.h"
#include "failure.h"
#include "node.h"
#include "uid_rule.h"
#include "window_labels.h"

namespace vx::dimse {

// Members are built in the order the class declares them, and later ones take references or values
// from earlier ones: store_ reads hooks_, the member, because the parameter has been moved from by
// then. Keep settings_, hooks_, store_ and receiver_ ahead of their users.
Module::Module(Settings settings, HostHooks hooks)
    : settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      store_(hooks_.window_exists),
      receiver_(settings_, store_),
      retriever_(settings_, store_, receiver_),
      store_associations_(settings_) {}

Answer Module::echo(const Call& call) { return dimse_echo(call, settings_); }
Answer Module::studies(const Call& call) { return dimse_studies(call, settings_); }
Answer Module::series(const Call& call) { return dimse_series(call, settings_); }
Answer Module::send(const Call& call) { return dimse_send(call, settings_, &store_associations_); }

Answer Module::image(const Call& call) {
  NodeReading node = node_argument(call);
  Args args(call);
  std::string study = args.text("studyUid");
  std::string series = args.text("seriesUid");
  std::string sop = args.text("sopUid");
  return answer_of([&] {
    const Peer& peer = node.checked();
    // All three UIDs must pass before the retriever is asked for anything.
    for (const std::string* uid : {&study, &series, &sop}) {
      if (!valid_uid(*uid)) throw Failure(uid_refused_text(*uid));
    }
    return Answer::bytes(retriever_.image(peer, study, series, sop, call.label));
  });
}

Answer Module::listen(const Call& call) {
  Args args(call);
  std::string own_aet = args.text("ownAet");
  std::uint16_t port = args.u16("port");
  bool on = args.boolean("on");
  // The callback captures this, so the module must outlive the listening.
  auto error = receiver_.listen(own_aet, port, on, [this](int count) { announce(count); });
  return error ? Answer::error(*error) : Answer::null();
}

Answer Module::received(const Call& call) {
  std::string sop = Args(call).text("sopUid");
  if (!valid_uid(sop)) return Answer::error(uid_refused_text(sop));
  int open = store_.open_windows_in_pair(pair_of_label(call.label));
  // The shared bytes go to the bridge as they are: nothing is copied here.
  SharedBytes bytes = store_.take(Kind::Pushed, sop, call.label, open);
  if (!bytes) return Answer::error("ภาพนี้ไม่อยู่ในหน่วยความจำแล้ว");
  return Answer::bytes(std::move(bytes));
}

Answer Module::forget(const Call& call) {
  std::uint32_t pair = pair_of_label(call.label);
  auto window = store_.receiving_window();
  // True only when a receiving window is set and belongs to the pair being forgotten.
  bool receiving = window && pair_of_label(*window) == pair;
  store_.forget_pair(pair, receiving);
  if (hooks_.purge_gateway_cache) hooks_.purge_gateway_cache(pair);
  return Answer::null();
}

Answer Module::take_received(const Call&) {
  Json list = Json::array();
  for (std::string& uid : store_.take_pending_uids()) list.push_back(std::move(uid));
  return Answer::json(std::move(list));
}

void Module::window_destroyed(const std::string& label) {
  std::uint32_t pair = pair_of_label(label);
  auto [first, second] = pair_labels(pair);
  int remaining = 0;
  for (const std::string& other : {first, second}) {
    // The closing window is left out by its label, so the count does not depend on whether the
    // host still reports it as existing.
    if (other != label && hooks_.window_exists(other)) ++remaining;
  }
  store_.drop_closed_window(label, pair, remaining);
}

void Module::announce(int count) {
  // The count is copied because tell may run after announce has returned. The receiving window is
  // looked up when tell runs, so a change made in between is respected.
  auto tell = [this, count] {
    auto window = store_.receiving_window();
    if (window && hooks_.events) hooks_.events->emit_to(*window, "qmx-received", count);
  };
  if (hooks_.post) {
    hooks_.post(tell);
  } else {
    // Without a post hook the event is emitted on the calling thread.
    tell();
  }
}

}  // namespace vx::dimse
