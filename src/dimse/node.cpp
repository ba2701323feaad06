/*
 * Turns a node description, from a command argument or a request header, into a checked Peer. Both
 * routes go through reading_of(), which stores a refusal as text instead of throwing; checked()
 * turns that text into a Failure when the peer is needed. The header route does so at once, the
 * argument route leaves it to the caller.
 */
#include "node.h"

#include "failure.h"
#include "identifiers.h"

namespace vx::dimse {
namespace {

NodeReading reading_of(const pacs::NodeArgs& args) {
  NodeReading out;
  auto checked = pacs::check_node(args);
  if (checked) {
    const pacs::CheckedNode& node = checked.value();
    out.peer = Peer{node.aet, node.host, node.port, node.own_aet, node.move};
  } else {
    out.refusal = checked.error();
  }
  return out;
}

}  // namespace

const Peer& NodeReading::checked() const {
  if (!peer) throw Failure(refusal);
  return *peer;
}

NodeReading node_argument(const Call& call) { return reading_of(pacs::read_node_args(call)); }

Peer node_header(const Call& call) {
  auto it = call.headers.find("node");
  if (it == call.headers.end()) throw Failure("ไม่ได้ระบุ PACS");
  // Read as unsigned, so bytes above 0x7F compare as large values and are refused; tab is the one
  // control character let through.
  for (unsigned char c : it->second) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) throw Failure("ไม่ได้ระบุ PACS");
  }
  auto parsed = pacs::parse_node_args_text(it->second);
  if (auto* reason = std::get_if<std::string>(&parsed)) throw Failure(*reason);
  return reading_of(std::get<pacs::NodeArgs>(parsed)).checked();
}

std::string padded_hn(const std::string& hn) {
  auto checked = pacs::check_hn(hn);
  if (!checked) throw Failure(checked.error());
  return checked.value();
}

std::string checked_ae_title(const std::string& title) {
  auto checked = pacs::check_ae_title(title);
  if (!checked) throw Failure(checked.error());
  return checked.value();
}

}  // namespace vx::dimse
