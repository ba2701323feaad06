/*
 * Sets up, uses and ends a DICOM association on a socket, from either side. The requester sends
 * its proposal and matches the answer to each proposed context; the acceptor reads one PDU, lets a
 * callback decide and replies. Success on either side gives an Association that owns the socket,
 * the negotiated contexts and the peer's length limit. Reading through it records a release or
 * abort by the peer, and that record decides what release() and the destructor still send. The
 * requester reports failures by throwing Error, while the acceptor turns an Error into null.
 */
#include "association.h"

#include "ul_error.h"

namespace vx::ul {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNoLimit = 4294967288u;
constexpr std::uint32_t kDefaultPeerMax = 32762;

std::string reason_text(const AssociateRj& rj) {
  if (rj.source == 1) {
    switch (rj.reason) {
      case 2: return "application context name not supported";
      case 3: return "calling AE title not recognized";
      case 7: return "called AE title not recognized";
      default: return "no reason given";
    }
  }
  if (rj.source == 2) return rj.reason == 2 ? "protocol version not supported" : "no reason given";
  if (rj.source == 3) return rj.reason == 1 ? "temporary congestion" : "local limit exceeded";
  return "unknown reason";
}

}  // namespace

// An announced 0 means no limit, so 0 and anything from kNoLimit up are recorded as kNoLimit;
// 16384 stays 16384, and no announcement gives 32762.
std::uint32_t recorded_peer_max(const std::optional<std::uint32_t>& announced) {
  if (!announced) return kDefaultPeerMax;
  if (*announced == 0 || *announced > kNoLimit - 1) return kNoLimit;
  return *announced;
}

std::string rejection_text(const AssociateRj& rj) {
  return "association rejected: " + reason_text(rj) + " (result " + std::to_string(rj.result) + ", source " +
         std::to_string(rj.source) + ", reason " + std::to_string(rj.reason) + ")";
}

ReadPdu read_pdu(Socket& socket, std::uint32_t max_length, Clock::time_point deadline) {
  std::uint8_t header[kPduHeaderBytes];
  socket.read_exact(header, sizeof header, deadline);
  // Byte 0 is the type, byte 1 is not looked at, and bytes 2 to 5 hold the length, highest byte
  // first: 00 00 40 00 is 16384.
  std::uint32_t length = std::uint32_t(header[2]) << 24 | std::uint32_t(header[3]) << 16 |
                         std::uint32_t(header[4]) << 8 | header[5];
  // Checked before the allocation, since the length is the peer's word and can be anything that
  // fits 32 bits.
  if (length > max_length) {
    throw Error("PDU of " + std::to_string(length) + " bytes exceeds the maximum length of " +
                std::to_string(max_length));
  }
  auto body = std::make_shared<Bytes>(length);
  socket.read_exact(body->data(), length, deadline);
  ReadPdu out{decode(header[0], *body), nullptr};
  // The decoded PDVs point into these bytes. Moving the shared pointer leaves the bytes where they
  // are, so the PDVs stay valid as long as body is kept.
  out.body = std::move(body);
  return out;
}

Association::Association(Socket socket, std::vector<NegotiatedContext> contexts, std::uint32_t peer_max_pdu)
    : socket_(std::move(socket)), contexts_(std::move(contexts)), peer_max_pdu_(peer_max_pdu) {}

std::unique_ptr<Association> Association::request(const AssociationRequest& request) {
  Socket socket = Socket::connect(request.host, request.port, request.timeouts.connect);
  socket.set_timeouts(request.timeouts.read, request.timeouts.write);

  AssociateRq rq;
  rq.called_ae = request.called_ae;
  rq.calling_ae = request.calling_ae;
  rq.application_context = kApplicationContext;
  rq.contexts = request.contexts;
  rq.user.max_length = kOwnMaxPdu;
  rq.user.implementation_class_uid = request.implementation_class_uid;
  rq.user.implementation_version_name = request.implementation_version_name;
  rq.user.roles = request.roles;
  socket.write_all(encode(rq));

  ReadPdu answer = ul::read_pdu(socket, kOwnMaxPdu, Clock::now() + request.timeouts.read);
  if (auto* rj = std::get_if<AssociateRj>(&answer.pdu)) throw Error(rejection_text(*rj));
  if (std::holds_alternative<Abort>(answer.pdu)) throw Error("the peer aborted the association request");
  auto* ac = std::get_if<AssociateAc>(&answer.pdu);
  if (!ac) throw Error("unexpected " + describe(answer.pdu) + " in answer to A-ASSOCIATE-RQ");

  std::vector<NegotiatedContext> contexts;
  bool any_accepted = false;
  for (const ProposedContext& proposed : request.contexts) {
    // Result 2 (no reason given) stands for a proposal the peer left unanswered. A matching entry
    // below replaces it, and the first one wins if an id occurs twice.
    NegotiatedContext nc{proposed.id, 2, proposed.abstract_syntax, {}};
    for (const ContextResult& result : ac->results) {
      if (result.id != proposed.id) continue;
      nc.result = result.result;
      nc.transfer_syntax = result.transfer_syntax;
      // An accepted syntax must be one that was proposed.
      if (nc.result == 0) {
        bool proposed_syntax = false;
        for (const auto& ts : proposed.transfer_syntaxes) proposed_syntax |= ts == nc.transfer_syntax;
        // 4 is the standard's code for transfer syntaxes not supported; with it accepted() turns
        // false and the context does not count as accepted.
        if (!proposed_syntax) nc.result = 4;
      }
      break;
    }
    any_accepted |= nc.result == 0;
    contexts.push_back(std::move(nc));
  }
  // Built before the check because abort() needs the socket, which now belongs to the association.
  auto association =
      std::make_unique<Association>(std::move(socket), std::move(contexts), recorded_peer_max(ac->user.max_length));
  if (!any_accepted) {
    // A failed abort is dropped so that the caller gets the real reason, thrown below.
    try {
      association->abort(0, 0);
    } catch (const Error&) {
    }
    throw Error("the peer accepted none of the proposed presentation contexts");
  }
  return association;
}

const NegotiatedContext* Association::context(std::uint8_t id) const {
  for (const auto& c : contexts_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The result points into contexts_, so it must not be used after the association is gone.
const NegotiatedContext* Association::accepted_context(const std::string& abstract_syntax) const {
  for (const auto& c : contexts_) {
    if (c.accepted() && c.abstract_syntax == abstract_syntax) return &c;
  }
  return nullptr;
}

void Association::send_pdu(const Bytes& encoded) {
  // The peer's maximum leaves out the six header bytes: with 32762 recorded, a P-DATA-TF of 32768
  // bytes in all still passes. Other PDU types are not held to it.
  if (!encoded.empty() && encoded[0] == static_cast<std::uint8_t>(PduType::PData) &&
      encoded.size() > std::uint64_t(peer_max_pdu_) + kPduHeaderBytes) {
    throw Error("PDU is too large");
  }
  socket_.write_all(encoded);
}

// Each call encodes into the same write_buffer_, so sends on one association must not overlap.
void Association::send_pdata(std::uint8_t context_id, bool command, bool last, std::span<const std::uint8_t> data) {
  encode_pdata(write_buffer_, context_id, command, last, data);
  send_pdu(write_buffer_);
}

Association::~Association() {
  // Only a release request that release() has not taken up is answered here. The write time-out is
  // cut to one second to keep destruction short, and an Error is swallowed because none may leave
  // a destructor.
  if (peer_end_ != PeerEnd::ReleaseRequested || !socket_.is_open()) return;
  try {
    socket_.set_timeouts(socket_.read_timeout(), Millis(1000));
    socket_.write_all(encode(ReleaseRp{}));
  } catch (const Error&) {
  }
}

ReadPdu Association::read_pdu() {
  // The ul:: is needed, as the member of the same name hides the free function.
  ReadPdu read = ul::read_pdu(socket_, kOwnMaxPdu, Clock::now() + socket_.read_timeout());
  if (std::holds_alternative<Abort>(read.pdu)) peer_end_ = PeerEnd::Aborted;
  if (std::holds_alternative<ReleaseRq>(read.pdu)) peer_end_ = PeerEnd::ReleaseRequested;
  return read;
}

void Association::release() {
  if (peer_end_ == PeerEnd::ReleaseRequested) {
    // Cleared before the write, so that the destructor does not try a second A-RELEASE-RP if this
    // one fails.
    peer_end_ = PeerEnd::None;  // answered here
    socket_.write_all(encode(ReleaseRp{}));
  } else if (peer_end_ == PeerEnd::None) {
    socket_.write_all(encode(ReleaseRq{}));
    ReadPdu answer = read_pdu();
    // When both sides ask at once, the answer is an A-RELEASE-RQ: read_pdu() notes it, this
    // throws, and the destructor replies if the socket is still open.
    if (!std::holds_alternative<ReleaseRp>(answer.pdu)) {
      throw Error("unexpected " + describe(answer.pdu) + " in answer to A-RELEASE-RQ");
    }
  }
  socket_.shutdown();
}

void Association::abort(std::uint8_t source, std::uint8_t reason) { socket_.write_all(encode(Abort{source, reason})); }

std::unique_ptr<Association> accept_association(Socket socket, std::uint32_t own_max_pdu, Millis first_pdu_timeout,
                                                const std::function<Decision(const AssociateRq&)>& decide,
                                                const std::string& implementation_class_uid,
                                                const std::string& implementation_version_name) {
  try {
    ReadPdu first = read_pdu(socket, own_max_pdu, Clock::now() + first_pdu_timeout);
    if (std::holds_alternative<ReleaseRq>(first.pdu)) {
      socket.write_all(encode(ReleaseRp{}));
      return nullptr;
    }
    if (std::holds_alternative<UnknownPdu>(first.pdu)) {
      // Source 2 is the service provider; reason 1 is an unrecognized PDU, and reason 2 below an
      // unexpected one.
      socket.write_all(encode(Abort{2, 1}));
      return nullptr;
    }
    // rq points into first, which therefore has to stay alive until the contexts are built.
    auto* rq = std::get_if<AssociateRq>(&first.pdu);
    if (!rq) {
      socket.write_all(encode(Abort{2, 2}));
      return nullptr;
    }
    // An Error thrown by the callback also ends in null, with no reply sent; other exceptions
    // reach the caller.
    Decision decision = decide(*rq);
    if (auto* rj = std::get_if<AssociateRj>(&decision)) {
      socket.write_all(encode(*rj));
      return nullptr;
    }
    AssociateAc ac;
    ac.called_ae = rq->called_ae;
    ac.calling_ae = rq->calling_ae;
    ac.application_context = rq->application_context;
    ac.results = std::get<std::vector<ContextResult>>(decision);
    ac.user.max_length = own_max_pdu;
    ac.user.implementation_class_uid = implementation_class_uid;
    ac.user.implementation_version_name = implementation_version_name;
    std::vector<NegotiatedContext> contexts;
    for (const ContextResult& result : ac.results) {
      // A result carries no abstract syntax, so it is looked up by id in the request; an id that
      // was not proposed leaves it empty.
      NegotiatedContext nc{result.id, result.result, {}, result.transfer_syntax};
      for (const ProposedContext& pc : rq->contexts) {
        if (pc.id == result.id) nc.abstract_syntax = pc.abstract_syntax;
      }
      contexts.push_back(std::move(nc));
    }
    // Must come before the next statement, which moves the socket away.
    socket.write_all(encode(ac));
    return std::make_unique<Association>(std::move(socket), std::move(contexts),
                                         recorded_peer_max(rq->user.max_length));
  } catch (const Error&) {
    return nullptr;
  }
}

}  // namespace vx::ul
