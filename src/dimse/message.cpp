/*
 * Cuts outgoing messages into PDVs and reassembles incoming ones. On the way in, each P-DATA PDU
 * is split into queue entries, and receive_message() consumes them one by one: command fragments
 * up to the last, then, if the command announces a data set, its fragments up to the last. The
 * queue belongs to the caller and must be passed again for the same association, since one PDU may
 * already hold the start of the next message.
 */
#include "message.h"

#include <algorithm>

#include "ul_error.h"
#include "failure.h"

namespace vx::dimse {
namespace {

void append_pdvs(PdvQueue& queue, const ul::ReadPdu& read) {
  const auto& pdata = std::get<ul::PData>(read.pdu);
  for (const ul::PdvView& v : pdata.pdvs) {
    // The entry shares ownership of the PDU body and records an offset into it, so the bytes stay
    // valid after the read result is gone.
    queue.push_back(Pdv{v.context_id, v.command, v.last, read.body, v.offset, v.length});
  }
}

void send_fragments(ul::Association& association, std::uint8_t context_id, bool command,
                    std::span<const std::uint8_t> bytes, std::size_t fragment) {
  std::size_t pos = 0;
  // The body runs at least once, so an empty span still sends one PDV marked last. Ten bytes with
  // a fragment of 4 go out as 4, 4 and 2, and just the third is marked last.
  do {
    std::size_t n = std::min(fragment, bytes.size() - pos);
    bool last = pos + n == bytes.size();
    association.send_pdata(context_id, command, last, bytes.subspan(pos, n));
    pos += n;
  } while (pos < bytes.size());
}

[[noreturn]] void protocol_error(const std::string& what) { throw ul::Error("DIMSE protocol error: " + what); }

}  // namespace

std::size_t fragment_size(std::uint32_t peer_max_pdu) {
  // A maximum no larger than the header leaves no room for data, and the unsigned subtraction
  // below would reach zero or wrap around.
  if (peer_max_pdu <= ul::kPdvHeaderBytes) {
    throw ul::Error("PDU is too large: the peer accepts PDUs of " + std::to_string(peer_max_pdu) + " bytes");
  }
  return std::min<std::size_t>(peer_max_pdu - ul::kPdvHeaderBytes, PDV_SIZE_CAP);
}

void send_message(ul::Association& association, std::uint8_t context_id, std::span<const std::uint8_t> command,
                  const std::span<const std::uint8_t>* data) {
  std::size_t fragment = fragment_size(association.peer_max_pdu());
  send_fragments(association, context_id, true, command, fragment);
  if (data) send_fragments(association, context_id, false, *data, fragment);
}

Received receive_message(PdvQueue& queue, ul::Association& association, const DataLimit& data_limit,
                         const DataGrowth& data_growth) {
  Bytes command_bytes;
  Bytes data;
  std::optional<CommandSet> pending;
  std::uint8_t command_context = 0;
  std::uint64_t data_total = 0;
  std::uint64_t keep_limit = MAX_DATA_BYTES;
  bool dropped = false;
  bool command_started = false;

  for (;;) {
    while (!queue.empty()) {
      Pdv pdv = std::move(queue.front());
      queue.pop_front();
      const ul::NegotiatedContext* context = association.context(pdv.context_id);
      if (!context || !context->accepted()) {
        protocol_error("PDV on presentation context " + std::to_string(pdv.context_id) + ", which was not accepted");
      }
      std::span<const std::uint8_t> bytes(pdv.pdu->data() + pdv.offset, pdv.length);
      if (pdv.command) {
        if (pending) protocol_error("a command arrived before the data set of the previous command");
        if (command_started && pdv.context_id != command_context) {
          protocol_error("command fragments on two presentation contexts");
        }
        command_started = true;
        command_context = pdv.context_id;
        // Tested before appending, so the command buffer cannot grow past the limit however many
        // fragments arrive.
        if (command_bytes.size() + bytes.size() > MAX_COMMAND_BYTES) {
          throw Failure("ข้อความจากอีกฝั่งใหญ่ผิดปกติ: ตัดการเชื่อมต่อ");
        }
        command_bytes.insert(command_bytes.end(), bytes.begin(), bytes.end());
        if (!pdv.last) continue;
        CommandSet parsed = parse_command_set(command_bytes);
        command_bytes.clear();
        command_started = false;
        if (!parsed.has_data_set) {
          Received r;
          r.message.command = std::move(parsed);
          r.message.context_id = pdv.context_id;
          return r;
        }
        // The caller picks the limit from the parsed command, before any data is collected; it can
        // lower the hard limit but not raise it.
        keep_limit = data_limit ? std::min(data_limit(parsed), MAX_DATA_BYTES) : MAX_DATA_BYTES;
        pending = std::move(parsed);
        continue;
      }
      if (!pending) protocol_error("a data PDV arrived without a command");
      if (pdv.context_id != command_context) {
        protocol_error("a data PDV on presentation context " + std::to_string(pdv.context_id) +
                       " for a command on context " + std::to_string(command_context));
      }
      // Dropped bytes are counted too, so the hard limit also ends a data set that is merely being
      // read to its end.
      data_total += bytes.size();
      if (data_total > MAX_DATA_BYTES) throw Failure("ภาพที่ส่งมาใหญ่เกิน 1 GB: ไม่รับ");
      // With a keep limit of 100 and fragments of 60 bytes, the second brings the total to 120:
      // what was kept is discarded and later fragments are only counted. The growth callback is
      // not asked again after that.
      if (!dropped && (data_total > keep_limit || (data_growth && !data_growth(data_total)))) {
        dropped = true;
        // Swapping with an empty buffer gives the memory back at once, where clear() would keep
        // the capacity.
        Bytes().swap(data);
      }
      if (!dropped) data.insert(data.end(), bytes.begin(), bytes.end());
      if (pdv.last) {
        Received r;
        r.message.command = std::move(*pending);
        r.message.data = std::move(data);
        r.message.context_id = pdv.context_id;
        r.message.data_dropped = dropped;
        return r;
      }
    }
    // Reached only with the queue empty, so PDVs that came in behind an earlier message are used
    // before the socket is read.
    ul::ReadPdu read = association.read_pdu();
    if (std::holds_alternative<ul::PData>(read.pdu)) {
      append_pdvs(queue, read);
    } else if (std::holds_alternative<ul::ReleaseRq>(read.pdu)) {
      // A release or abort in the middle of a message discards the fragments collected so far.
      return Received{Received::Kind::PeerReleased, {}};
    } else if (std::holds_alternative<ul::Abort>(read.pdu)) {
      return Received{Received::Kind::PeerAborted, {}};
    } else {
      throw Failure("PACS ตอบผิดลำดับ (" + ul::describe(read.pdu) + ")");
    }
  }
}

void release_and_close(ul::Association& association) {
  try {
    association.release();
  } catch (const std::exception&) {
  }
  association.socket().close();
}

}  // namespace vx::dimse
