// A scripted DICOM peer on 127.0.0.1 for what no real peer does: malformed
// PDUs, out-of-order answers, odd statuses, tiny maximum PDU lengths.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "association.h"
#include "command.h"
#include "pdu.h"

namespace vx::dimse::testing {

class Script {
 public:
  explicit Script(ul::Socket socket) : socket_(std::move(socket)) {}

  ul::ReadPdu read();
  void send(const ul::Bytes& pdu) { socket_.write_all(pdu); }
  // Reads the A-ASSOCIATE-RQ and accepts every context whose abstract syntax
  // passes `accept` with its first transfer syntax (or `syntax` when given).
  ul::AssociateRq accept(std::uint32_t max_pdu = 1048576,
                         std::function<bool(const ul::ProposedContext&)> accept = {}, std::string syntax = {});
  // Reads PDUs until one whole message (command and data) is in; returns the
  // command's bytes and the data bytes.
  std::pair<ul::Bytes, ul::Bytes> read_message();
  // One P-DATA-TF holding a whole command (and optionally a data set PDV).
  void send_command(std::uint8_t context, const std::vector<CommandElement>& elements);
  void send_data(std::uint8_t context, const ul::Bytes& data);
  ul::Socket& socket() { return socket_; }

  std::uint8_t first_context = 1;

 private:
  ul::Socket socket_;
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(Script&)> script, int connections = 1);
  ~ScriptedPeer();
  std::uint16_t port() const { return port_; }
  // The script's own failure, if any.
  std::string error() const { return error_; }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string error_;
};

// A P-DATA-TF PDU with one PDV.
ul::Bytes pdata_pdu(std::uint8_t context, bool command, bool last, const ul::Bytes& data);

// Elements of common responses.
std::vector<CommandElement> response(std::uint16_t command_field, std::uint16_t status, bool data = false,
                                     const std::string& comment = {});

}  // namespace vx::dimse::testing
