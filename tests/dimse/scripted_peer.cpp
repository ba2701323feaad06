/*
 * Plays the far end of a DICOM connection from a script run on a background thread. ScriptedPeer
 * listens on a loopback port and hands each accepted connection to the script as a Script, which
 * reads and writes PDUs on it. A script normally calls `accept` first to answer the association
 * request, then exchanges messages. What a script throws is kept as text for the test to look at.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ul_error.h"

namespace vx::dimse::testing {

ul::ReadPdu Script::read() {
  return ul::read_pdu(socket_, 0x7FFFFFFF, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

// Throws when the first PDU is not an association request. Refused contexts get result 3, abstract
// syntax not supported. `first_context` becomes the ID of the first accepted context and stays 1
// if there is none. A `max_pdu` of 0 leaves the default maximum length in the answer.
ul::AssociateRq Script::accept(std::uint32_t max_pdu, std::function<bool(const ul::ProposedContext&)> accept,
                               std::string syntax) {
  auto read_rq = read();
  auto rq = std::get<ul::AssociateRq>(read_rq.pdu);
  ul::AssociateAc ac;
  ac.called_ae = rq.called_ae;
  ac.calling_ae = rq.calling_ae;
  ac.application_context = rq.application_context;
  bool first = true;
  for (const auto& pc : rq.contexts) {
    bool ok = !accept || accept(pc);
    ac.results.push_back({pc.id, std::uint8_t(ok ? 0 : 3), syntax.empty() ? pc.transfer_syntaxes.at(0) : syntax});
    if (ok && first) {
      first_context = pc.id;
      first = false;
    }
  }
  if (max_pdu) ac.user.max_length = max_pdu;
  ac.user.implementation_class_uid = "1.2.3.4";
  send(ul::encode(ac));
  return rq;
}

// Fragments are joined until the last command PDV; only then does the parsed command tell whether
// a data set follows. PDVs after the end of the message in the same PDU are dropped, and a PDU
// other than P-DATA-TF throws.
std::pair<ul::Bytes, ul::Bytes> Script::read_message() {
  ul::Bytes command, data;
  bool command_done = false, has_data = false;
  for (;;) {
    auto read_pdu = read();
    auto& pdata = std::get<ul::PData>(read_pdu.pdu);
    for (const auto& v : pdata.pdvs) {
      auto begin = read_pdu.body->begin() + static_cast<long>(v.offset);
      if (v.command) {
        command.insert(command.end(), begin, begin + static_cast<long>(v.length));
        if (v.last) {
          command_done = true;
          has_data = parse_command_set(command).has_data_set;
          if (!has_data) return {command, data};
        }
      } else {
        data.insert(data.end(), begin, begin + static_cast<long>(v.length));
        if (v.last && command_done) return {command, data};
      }
    }
  }
}

void Script::send_command(std::uint8_t context, const std::vector<CommandElement>& elements) {
  ul::Bytes pdu;
  ul::encode_pdata(pdu, context, true, true, encode_command(elements));
  send(pdu);
}

void Script::send_data(std::uint8_t context, const ul::Bytes& data) {
  ul::Bytes pdu;
  ul::encode_pdata(pdu, context, false, true, data);
  send(pdu);
}

ScriptedPeer::ScriptedPeer(std::function<void(Script&)> script, int connections) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listen_fd_, 16);
  // Port 0 was bound, so the system picked a free one; it is read back here, before the thread
  // starts, so `port()` is valid once the constructor returns.
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this, script = std::move(script), connections] {
    for (int i = 0; i < connections; ++i) {
      pollfd p{listen_fd_, POLLIN, 0};
      // Waits at most 10 s for each connection, so a client that does not come cannot keep the
      // thread alive.
      if (::poll(&p, 1, 10000) <= 0) return;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      Script s{ul::Socket(fd)};
      try {
        script(s);
      } catch (const std::exception& e) {
        // The loop goes on to the next connection; a later failure replaces this text.
        error_ = e.what();
      }
    }
  });
}

ScriptedPeer::~ScriptedPeer() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The shutdown above wakes a thread waiting for a connection. The descriptor is closed only
  // after the join, as the thread still uses it until then.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

ul::Bytes pdata_pdu(std::uint8_t context, bool command, bool last, const ul::Bytes& data) {
  ul::Bytes pdu;
  ul::encode_pdata(pdu, context, command, last, data);
  return pdu;
}

// The answered message ID is fixed to 1, so it fits a request sent with ID 1. Data set type 0x0101
// means that no data set follows.
std::vector<CommandElement> response(std::uint16_t command_field, std::uint16_t status, bool data,
                                     const std::string& comment) {
  std::vector<CommandElement> e = {
      CommandElement::us(field::kCommandField, command_field),
      CommandElement::us(field::kRespondedTo, 1),
      CommandElement::us(field::kDataSetType, data ? 0x0000 : 0x0101),
      CommandElement::us(field::kStatus, status),
  };
  if (!comment.empty()) e.push_back(CommandElement::str(field::kErrorComment, comment));
  return e;
}

}  // namespace vx::dimse::testing
