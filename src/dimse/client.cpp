/*
 * Turns a peer, a list of presentation contexts and the settings into an open association. Callers
 * fill a ContextList by chained calls, and associate copies it into the request; library errors
 * leave as a Failure carrying the user's message.
 */
#include "client.h"

#include "ul_error.h"
#include "failure.h"
#include "tables.h"

namespace vx::dimse {

ContextList& ContextList::add(std::string abstract_syntax, std::vector<std::string> transfer_syntaxes) {
  // The third context gets 1 + 2 * 2 = 5. The 128th gets 255, the last odd id a byte holds; a
  // 129th would wrap to 1, which is why associate refuses longer lists.
  auto id = static_cast<std::uint8_t>(1 + 2 * contexts_.size());
  contexts_.push_back(ul::ProposedContext{id, std::move(abstract_syntax), std::move(transfer_syntaxes)});
  return *this;
}

ContextList& ContextList::add_le(std::string abstract_syntax) {
  return add(std::move(abstract_syntax), BASIC_TRANSFER_SYNTAXES);
}

ContextList& ContextList::role(std::string sop_class) {
  roles_.push_back(ul::RoleSelection{std::move(sop_class), 0, 1});
  return *this;
}

std::string connect_failure_text(const Peer& peer, const std::string& text) {
  // Leaving out the first letter matches both "Rejected" and "rejected" in the library's text.
  if (text.find("ejected") != std::string::npos) {
    return "PACS ไม่รับการเชื่อมต่อ: ตรวจ AE title ของ PACS (" + peer.aet + ") และของเครื่องนี้ (" + peer.own_aet +
           ") ที่ลงทะเบียนไว้กับ PACS";
  }
  return "เชื่อมต่อ PACS ที่ " + peer.host + ":" + std::to_string(peer.port) + " ไม่ได้ (" + text + ")";
}

std::unique_ptr<ul::Association> associate(const Peer& peer, const ContextList& contexts, ul::Millis read_timeout,
                                           const Settings& settings) {
  if (contexts.contexts().size() > 128) throw Failure(connect_failure_text(peer, "too many presentation contexts"));
  ul::AssociationRequest request;
  request.calling_ae = peer.own_aet;
  request.called_ae = peer.aet;
  request.host = peer.host;
  request.port = peer.port;
  request.contexts = contexts.contexts();
  request.roles = contexts.roles();
  request.timeouts = ul::Timeouts{settings.connect_timeout, read_timeout, settings.io_timeout};
  request.implementation_class_uid = settings.implementation_uid;
  // At most seven characters are announced; a shorter name goes out whole.
  request.implementation_version_name = std::string(IMPLEMENTATION_VERSION_NAME.substr(0, 7));
  try {
    return ul::Association::request(request);
  } catch (const ul::Error& e) {
    throw Failure(connect_failure_text(peer, e.what()));
  }
}

std::unique_ptr<ul::Association> open_association(const Peer& peer, const Settings& settings) {
  ContextList contexts;
  contexts.add_le(std::string(kStudyRootFind));
  return associate(peer, contexts, settings.io_timeout, settings);
}

}  // namespace vx::dimse
