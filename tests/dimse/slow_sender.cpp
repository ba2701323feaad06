/*
 * Sends one C-STORE slowly from its own thread, to occupy a receiver for a chosen time. The thread
 * connects, associates, sends the command and then the data set in pieces, and records how it
 * ended in `outcome_`. Other threads follow it through atomics, and the destructor asks it to stop
 * and joins it.
 */
#include "slow_sender.h"

#include "command.h"
#include "dataset.h"
#include "peers.h"
#include "scripted_peer.h"

namespace vx::dimse::testing {
namespace {

const char* const kCt = "1.2.840.10008.5.1.4.1.1.2";
const char* const kExplicit = "1.2.840.10008.1.2.1";

}  // namespace

SlowSender::SlowSender(std::uint16_t port, const std::string& sop_uid, int pieces, std::size_t piece_bytes,
                       std::chrono::milliseconds gap) {
  thread_ = std::thread([=, this] {
    int fd = connect_to(port);
    if (fd < 0) {
      outcome_ = Outcome::Cut;
      return;
    }
    Script s{ul::Socket(fd)};
    try {
      ul::AssociateRq rq;
      rq.called_ae = ul::ae_field("VELUMIX");
      rq.calling_ae = ul::ae_field("SLOW");
      rq.application_context = ul::kApplicationContext;
      rq.contexts = {{1, kCt, {kExplicit}}};
      rq.user.max_length = 16384;
      s.send(ul::encode(rq));
      if (!std::holds_alternative<ul::AssociateAc>(s.read().pdu)) {
        outcome_ = Outcome::Refused;
        return;
      }
      s.send_command(1, {CommandElement::uid(field::kAffectedSopClass, kCt),
                         CommandElement::us(field::kCommandField, command::kStoreRq),
                         CommandElement::us(field::kMessageId, 1), CommandElement::us(field::kDataSetType, 0),
                         CommandElement::uid(field::kAffectedSopInstance, sop_uid)});
      // Set after the command is out and before the first piece, so whoever sees it true knows the
      // association was accepted.
      sending_ = true;
      Bytes data = encode_keys({{0x0008, 0x0018, "UI", sop_uid}}, kExplicit);
      // Zeros pad the data set to the full size: 4 pieces of 1000 bytes make 4000. If the encoded
      // UID alone is longer than that, the last piece carries the excess.
      data.resize(std::max(data.size(), std::size_t(pieces) * piece_bytes), 0);
      for (int i = 0; i < pieces && !stop_; ++i) {
        auto begin = data.begin() + static_cast<long>(std::size_t(i) * piece_bytes);
        auto end = i + 1 == pieces ? data.end() : begin + static_cast<long>(piece_bytes);
        s.send(pdata_pdu(1, false, i + 1 == pieces, Bytes(begin, end)));
        if (i + 1 == pieces) break;
        // The receiver says nothing while the data set comes: anything it
        // sends, or its closing, ends the sender.
        auto until = std::chrono::steady_clock::now() + gap;
        // Waits in slices of 10 ms, so a stop request is noticed soon even within a long gap.
        while (std::chrono::steady_clock::now() < until && !stop_) {
          if (s.socket().wait_readable(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) {
            outcome_ = Outcome::Cut;
            return;
          }
        }
      }
      if (stop_) {
        outcome_ = Outcome::Cut;
        return;
      }
      auto [command, unused] = s.read_message();
      // The outcome is recorded before the release, so a failure while releasing does not change
      // it; the handler below replaces only Running.
      outcome_ = parse_command_set(command).status == 0x0000 ? Outcome::Stored : Outcome::Refused;
      s.send(ul::encode(ul::ReleaseRq{}));
      s.read();
    } catch (const std::exception&) {
      if (outcome_ == Outcome::Running) outcome_ = Outcome::Cut;
    }
  });
}

// A stop during the gaps ends the thread quickly, but one already waiting for the C-STORE answer
// finishes that read first.
SlowSender::~SlowSender() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Does not ask the sender to stop, so it lasts as long as the sending does. It may be called
// again, since a joined thread is no longer joinable.
SlowSender::Outcome SlowSender::wait() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

}  // namespace vx::dimse::testing
