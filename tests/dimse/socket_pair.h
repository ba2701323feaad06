// An association over a socket pair: the test plays the peer on the other end.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "association.h"

namespace vx::dimse::testing {

using ul::Bytes;

// Joins an Association and a raw socket without any association handshake: the negotiated contexts
// and the peer's maximum length are simply given to `ours`. The default contexts are two accepted
// ones and, as ID 5, one refused with result 3 and no transfer syntax.
struct PeerEnd {
  std::unique_ptr<ul::Association> ours;
  ul::Socket theirs;

  explicit PeerEnd(std::uint32_t peer_max = 1048576,
                   std::vector<ul::NegotiatedContext> contexts = {{1, 0, "1.2.840.10008.1.1", "1.2.840.10008.1.2"},
                                                                  {3, 0, "1.2.840.10008.5.1.4.1.1.2", "1.2.840.10008.1.2.1"},
                                                                  {5, 3, "1.2.3", ""}}) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    ul::Socket s(fds[0]);
    // Both ends time out after 5 s, so a test in which one side waits in vain does not hang.
    s.set_timeouts(std::chrono::seconds(5), std::chrono::seconds(5));
    ours = std::make_unique<ul::Association>(std::move(s), std::move(contexts), peer_max);
    theirs = ul::Socket(fds[1]);
    theirs.set_timeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  }

  void put(const Bytes& bytes) { theirs.write_all(bytes); }

  // A P-DATA-TF with the given PDVs: (context, control, bytes).
  struct PdvSpec {
    std::uint8_t context;
    std::uint8_t control;  // bit 0 command, bit 1 last
    Bytes bytes;
  };
  // Builds the bytes by hand, so a test can choose any mix of contexts and control bits.
  static Bytes pdata(const std::vector<PdvSpec>& pdvs) {
    Bytes body;
    for (const PdvSpec& p : pdvs) {
      // The PDV length also counts the context and control bytes: 10 data bytes give 12. With its
      // 4 length bytes that item takes 16, which is the PDU length if it is the only one.
      std::uint32_t n = static_cast<std::uint32_t>(p.bytes.size() + 2);
      body.insert(body.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n),
                               p.context, p.control});
      body.insert(body.end(), p.bytes.begin(), p.bytes.end());
    }
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    Bytes pdu = {0x04, 0, std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    pdu.insert(pdu.end(), body.begin(), body.end());
    return pdu;
  }

  ul::ReadPdu read() {
    return ul::read_pdu(theirs, 0xFFFFFFFFu, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  }
};

}  // namespace vx::dimse::testing
