#include "node.h"

#include "failure.h"
#include "identifiers.h"

namespace vx::dimse {
namespace {

NodeReading reading_of(const pacs::NodeArgs& args) {
  NodeReading out;
  auto checked = pacs::check_node(args);
  if (auto* node = std::get_if<pacs::CheckedNode>(&checked)) {
    out.peer = Peer{node->aet, node->host, node->port, node->own_aet, node->move};
  } else {
    out.refusal = std::get<std::string>(checked);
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
  for (unsigned char c : it->second) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) throw Failure("ไม่ได้ระบุ PACS");
  }
  return reading_of(pacs::parse_node_args(it->second)).checked();
}

std::string padded_hn(const std::string& hn) { return pacs::padded_hn(hn); }

std::string checked_ae_title(const std::string& title) { return pacs::check_ae_title(title); }

}  // namespace vx::dimse
