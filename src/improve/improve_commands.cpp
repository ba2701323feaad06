/*
 * Connects the page's commands to the Statistics object: each handler reads its arguments, calls
 * the matching method and wraps the result as an answer. Commands that change consent or send data
 * also emit the status to all windows. The handlers keep references to statistics and events, so
 * both must outlive the command table.
 */
#include "args.h"
#include "improve.h"

namespace vx::improve {

void register_improve_commands(CommandTable& commands, Statistics& statistics, EventSink& events) {
  Broadcast broadcast = [&events](const Json& status) { events.emit_all("qmx-improve", status); };

  commands.set("improve_status", [&statistics](Call&) { return vx::Answer::json(statistics.status_view()); });
  commands.set("improve_told", [&statistics, broadcast](Call&) {
    statistics.told();
    broadcast(statistics.status_view());
    return vx::Answer::json(statistics.status_view());
  });
  commands.set("improve_set", [&statistics, broadcast](Call& call) {
    const bool on = Args(call).boolean("on");
    const bool saved = statistics.set(on);
    Json status = statistics.status_view();
    // The windows get the status even when the save failed, because the choice still holds until
    // the program closes; the error text goes to the caller alone.
    broadcast(status);
    if (!saved) return vx::Answer::error(std::string(kSaveFailureMessage));
    return vx::Answer::json(std::move(status));
  });
  commands.set("improve_count", [&statistics](Call& call) {
    statistics.count_usage(Args(call).text("key"));
    // The answer is null whether or not the key was counted.
    return vx::Answer::null();
  });
  commands.set("improve_error", [&statistics](Call& call) {
    Args args(call);
    const std::string name = args.text("name");
    const std::string place = args.text("place");
    statistics.count_error(name, place);
    return vx::Answer::null();
  });
  commands.set("improve_preview", [&statistics](Call&) { return vx::Answer::json(statistics.preview()); });
  // send broadcasts by itself once its exchanges are over; a call made while another send runs
  // answers the status without a broadcast.
  commands.set("improve_send", [&statistics, broadcast](Call&) { return vx::Answer::json(statistics.send(broadcast)); });
  commands.set("improve_forget", [&statistics, broadcast](Call&) {
    // Stays false unless the service turns a request down; a failed connection does not set it.
    bool refused = false;
    if (!statistics.forget(broadcast, &refused)) return vx::Answer::error(std::string(kSaveFailureMessage));
    Json status = statistics.status_view();
    // The page says the sent data was deleted only when the service took the request.
    if (refused) status["refused"] = true;
    return vx::Answer::json(std::move(status));
  });
  commands.set("feedback_send", [&statistics](Call& call) {
    Args args(call);
    const std::string kind = args.text("kind");
    const std::string text = args.text("text");
    const std::string contact = args.text("contact");
    return statistics.feedback(kind, text, contact);
  });
}

}  // namespace vx::improve
