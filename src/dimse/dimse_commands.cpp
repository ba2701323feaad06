/*
 * Turns dispatcher calls into client operations and their results into Answers. What runs inside
 * answer_of has its std::runtime_error turned into an error Answer, while an exception from
 * arguments read before it goes on to the dispatcher.
 */
#include "dimse_commands.h"

#include "args.h"
#include "echo.h"
#include "failure.h"
#include "node.h"
#include "send.h"
#include "series.h"
#include "studies.h"
#include "uid_rule.h"

namespace vx::dimse {

Answer dimse_echo(const Call& call, const Settings& settings) {
  NodeReading node = node_argument(call);
  return answer_of([&] {
    echo(node.checked(), settings);
    return Answer::null();
  });
}

Answer dimse_studies(const Call& call, const Settings& settings) {
  NodeReading node = node_argument(call);
  std::string hn = Args(call).text("hn");
  return answer_of([&] {
    // checked() runs inside the body, so a Failure it throws becomes the command's answer.
    const Peer& peer = node.checked();
    std::string hn9 = padded_hn(hn);
    return Answer::json(pacs::studies_json(find_studies(peer, hn9, settings)));
  });
}

Answer dimse_series(const Call& call, const Settings& settings) {
  NodeReading node = node_argument(call);
  std::string study_uid = Args(call).text("studyUid");
  return answer_of([&] {
    const Peer& peer = node.checked();
    // A malformed UID is refused before find_series is called.
    if (!valid_uid(study_uid)) throw Failure(uid_refused_text(study_uid));
    return Answer::json(pacs::series_list_json(find_series(peer, study_uid, settings)));
  });
}

Answer dimse_send(const Call& call, const Settings& settings, StoreAssociations* associations) {
  return answer_of([&] {
    // The missing body is reported ahead of any problem with the node header, which is also read
    // inside answer_of here.
    if (!call.body) throw Failure("ไม่มีไฟล์ที่จะส่ง");
    Peer peer = node_header(call);
    // The body is not copied.
    if (associations) {
      associations->send(peer, call.body.bytes());
    } else {
      send_object(peer, call.body.bytes(), settings);
    }
    return Answer::null();
  });
}

}  // namespace vx::dimse
