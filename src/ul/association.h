// One DICOM association over a Socket, as requester or acceptor: the
// negotiated contexts, both maximum PDU lengths, PDU reading and writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdu.h"
#include "transport.h"

namespace vx::ul {

constexpr std::uint32_t kOwnMaxPdu = 1048576;
constexpr const char* kApplicationContext = "1.2.840.10008.3.1.1.1";

struct Timeouts {
  Millis connect{10000};
  Millis read{60000};
  Millis write{60000};
};

struct AssociationRequest {
  std::string calling_ae;
  std::string called_ae;
  std::string host;
  std::uint16_t port = 0;
  std::vector<ProposedContext> contexts;  // ids are given in order: 1, 3, 5, ...
  std::vector<RoleSelection> roles;
  Timeouts timeouts;
  std::string implementation_class_uid;
  std::string implementation_version_name;
};

struct NegotiatedContext {
  std::uint8_t id = 0;
  std::uint8_t result = 0;
  std::string abstract_syntax;
  std::string transfer_syntax;
  bool accepted() const { return result == 0; }
};

// A PDU as read: the decoded value and the body its PDVs point into.
struct ReadPdu {
  Pdu pdu;
  std::shared_ptr<const Bytes> body;
};

class Association {
 public:
  Association(Socket socket, std::vector<NegotiatedContext> contexts, std::uint32_t peer_max_pdu);
  // Answers a release the peer asked for and never got answered.
  ~Association();
  Association(const Association&) = delete;
  Association& operator=(const Association&) = delete;

  // Connects, negotiates and answers the association; throws ul::Error with
  // "association rejected: ..." when the peer rejects it, and after aborting
  // when the peer accepts none of the contexts.
  static std::unique_ptr<Association> request(const AssociationRequest& request);

  const std::vector<NegotiatedContext>& contexts() const { return contexts_; }
  const NegotiatedContext* context(std::uint8_t id) const;
  // The first accepted context for the abstract syntax, or none.
  const NegotiatedContext* accepted_context(const std::string& abstract_syntax) const;

  // The peer's maximum P-DATA-TF length as recorded: its announcement, the
  // largest 32-bit value for "no limit", 32762 when it announced none.
  std::uint32_t peer_max_pdu() const { return peer_max_pdu_; }

  // Writes one PDU in one system call; refuses a P-DATA-TF over the peer's maximum.
  void send_pdu(const Bytes& encoded);
  void send_pdata(std::uint8_t context_id, bool command, bool last, std::span<const std::uint8_t> data);
  // Reads one PDU within the read time-out and this side's maximum length;
  // notes an A-ABORT or A-RELEASE-RQ of the peer.
  ReadPdu read_pdu();
  // Ends the association as its state asks: after the peer's A-ABORT the
  // association is over and nothing is sent; after its A-RELEASE-RQ the
  // answer is A-RELEASE-RP; otherwise A-RELEASE-RQ and the wait for
  // A-RELEASE-RP. The socket is shut down in every case.
  void release();
  void abort(std::uint8_t source, std::uint8_t reason);
  Socket& socket() { return socket_; }

  // How the peer ended the association, as far as it was read.
  enum class PeerEnd { None, Aborted, ReleaseRequested };
  PeerEnd peer_end() const { return peer_end_; }

 private:
  Socket socket_;
  PeerEnd peer_end_ = PeerEnd::None;
  std::vector<NegotiatedContext> contexts_;
  std::uint32_t peer_max_pdu_;
  Bytes write_buffer_;
};

// Reads one PDU from a socket: header, length check, body, decoding.
ReadPdu read_pdu(Socket& socket, std::uint32_t max_length, std::chrono::steady_clock::time_point deadline);

// The peer's maximum length as recorded for sending (see peer_max_pdu).
std::uint32_t recorded_peer_max(const std::optional<std::uint32_t>& announced);

// The English text of an A-ASSOCIATE-RJ, "association rejected: ...".
std::string rejection_text(const AssociateRj& rj);

// The acceptor's decision on a request: a rejection or one result per context.
using Decision = std::variant<AssociateRj, std::vector<ContextResult>>;

// Serves the first PDU of an incoming connection. A-ASSOCIATE-RQ is decided
// by `decide` and answered (A-ASSOCIATE-AC or -RJ); other PDUs get their
// answer (A-RELEASE-RP, A-ABORT). Gives the association only when accepted;
// every failure closes the socket and gives nothing.
std::unique_ptr<Association> accept_association(Socket socket, std::uint32_t own_max_pdu,
                                                Millis first_pdu_timeout,
                                                const std::function<Decision(const AssociateRq&)>& decide,
                                                const std::string& implementation_class_uid,
                                                const std::string& implementation_version_name);

}  // namespace vx::ul
