/*
 * Serves one incoming association from negotiation to close. Each C-STORE object passes from the
 * receive queue through file_object into the ReceivedStore, and newly pushed ones are counted and
 * announced in batches. A reservation made when the store command arrives follows the data as it
 * grows and is handed over when the object is filed. Errors after acceptance end the association
 * quietly.
 */
#include "incoming.h"

#include "dataset.h"
#include "message.h"
#include "tables.h"
#include "uid_rule.h"

namespace vx::dimse {
namespace {

using Clock = std::chrono::steady_clock;

std::string without_padding(std::string s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

void respond(ul::Association& association, std::uint8_t context, std::vector<CommandElement> elements) {
  Bytes command = encode_command(elements);
  send_message(association, context, command, nullptr);
}

}  // namespace

ul::Decision negotiate(const ul::AssociateRq& request, const std::string& own_aet) {
  // A rejection ends negotiation at once, so the order of these checks decides which reason the
  // peer sees; reason 7 means the called AE title is not recognized.
  if (request.protocol_version != 1) return ul::AssociateRj{1, 1, 1};
  if (request.application_context != ul::kApplicationContext) return ul::AssociateRj{1, 1, 2};
  if (ul::ae_title_of(request.called_ae) != own_aet) return ul::AssociateRj{1, 1, 7};
  std::vector<ul::ContextResult> results;
  for (const ul::ProposedContext& pc : request.contexts) {
    std::string abstract = without_padding(pc.abstract_syntax);
    if (abstract != kVerification && !is_storage_class(abstract)) {
      // Result 3 is the standard's answer for an unsupported abstract syntax. Every proposed
      // context gets exactly one result, in the order proposed.
      results.push_back({pc.id, 3, std::string(kImplicitLittle)});
      continue;
    }
    // Starts as result 4, no supported transfer syntax, and stays so unless the loop finds a
    // usable one.
    ul::ContextResult result{pc.id, 4, std::string(kImplicitLittle)};
    for (const std::string& proposed : pc.transfer_syntaxes) {
      std::string ts = without_padding(proposed);
      // The peer's order decides: the first syntax that is both accepted here and known to DCMTK
      // wins.
      if (is_accepted_transfer_syntax(ts) && is_known_transfer_syntax(ts)) {
        result = {pc.id, 0, ts};
        break;
      }
    }
    results.push_back(result);
  }
  return results;
}

// Returns the C-STORE status: 0xC000 for an object that cannot be processed, 0xA700 for lack of
// room, 0x0000 otherwise. A bad UID is reported even if the data was dropped too. The early
// returns leave *stored untouched, so the caller must set it beforehand.
std::uint16_t file_object(ReceivedStore& store, const std::string& sop_class, const std::string& sop_instance,
                          const std::string& transfer_syntax, const std::vector<std::uint8_t>& data,
                          bool data_dropped, const std::string& implementation_uid, Stored* stored,
                          ReceivedStore::Reservation* room) {
  if (!valid_uid(sop_instance)) return 0xC000;
  if (data_dropped) return 0xA700;
  SharedBytes file;
  try {
    file = share(write_part10(sop_class, sop_instance, transfer_syntax, data, implementation_uid));
  } catch (const std::exception&) {
    return 0xC000;
  }
  Stored result = store.store(sop_instance, std::move(file), room);
  if (stored) *stored = result;
  return result == Stored::Refused ? 0xA700 : 0x0000;
}

void serve_association(ul::Socket connection, const std::string& own_aet, ReceivedStore& store,
                       const Settings& settings, const Announce& announce, std::shared_ptr<ul::Pace> pace) {
  connection.set_timeouts(settings.receiver_io_timeout, settings.receiver_io_timeout);
  if (pace) pace->begin();  // the association request
  auto decide = [&](const ul::AssociateRq& rq) { return negotiate(rq, own_aet); };
  auto association = ul::accept_association(std::move(connection), ul::kOwnMaxPdu, settings.receiver_request_timeout,
                                            decide, settings.implementation_uid,
                                            std::string(IMPLEMENTATION_VERSION_NAME.substr(0, 7)));
  if (!association) return;
  if (pace) pace->end();

  const auto accepted = Clock::now();
  // A fixed end for the whole association, however busy the peer is.
  association->socket().set_end(accepted + settings.receiver_life_limit);
  auto last_stored = accepted;
  int pending_announce = 0;
  auto last_announce = accepted;
  PdvQueue queue;
  // A C-STORE's data set holds room in the registry as it arrives.
  std::unique_ptr<ReceivedStore::Reservation> room;
  // Chooses the size limit from the command. For a C-STORE it also opens the reservation under the
  // object's UID, which grow then enlarges; other commands get the smaller command limit and no
  // reservation.
  DataLimit limit = [&](const CommandSet& c) {
    if (c.command_field != command::kStoreRq) return MAX_COMMAND_BYTES;
    room = store.reserve(c.sop_instance);
    return MAX_DATA_BYTES;
  };
  // With no reservation there is nothing to enlarge, so growth is allowed.
  DataGrowth grow = [&](std::uint64_t total) { return !room || room->grow(total); };
  try {
    for (;;) {
      // Between messages: a peer idle past the limit, or at the end of the
      // association's life, is aborted.
      if (queue.empty()) {
        // Waits until the earlier of two moments: the idle limit counted from the last C-STORE, or
        // one I/O timeout from now. C-ECHO does not move last_stored. Messages already queued skip
        // the wait.
        auto until = std::min(last_stored + settings.receiver_idle_limit, Clock::now() + settings.receiver_io_timeout);
        if (!association->socket().wait_readable(until)) {
          association->abort(2, 0);
          break;
        }
      }
      // Gives up the previous object's reservation before the next message can make its own.
      room.reset();
      if (pace) pace->begin();
      Received received = receive_message(queue, *association, limit, grow);
      if (pace) pace->end();
      if (received.kind == Received::Kind::PeerReleased) {
        try {
          // The loop ends either way, so a failure to send the answer is ignored.
          association->release();  // the answer to the peer's request
        } catch (const std::exception&) {
        }
        break;
      }
      if (received.kind == Received::Kind::PeerAborted) break;
      const DimseMessage& m = received.message;
      if (m.command.command_field == command::kEchoRq) {
        respond(*association, m.context_id,
                {CommandElement::uid(field::kAffectedSopClass, std::string(kVerification)),
                 CommandElement::us(field::kCommandField, command::kEchoRsp),
                 CommandElement::us(field::kRespondedTo, m.command.message_id),
                 CommandElement::us(field::kDataSetType, kNoDataSet), CommandElement::us(field::kStatus, 0x0000)});
        continue;
      }
      // Other commands are passed over without a response.
      if (m.command.command_field != command::kStoreRq) continue;
      const ul::NegotiatedContext* context = association->context(m.context_id);
      // Preset to Refused, so an object turned away before it reaches the store is not counted as
      // pushed.
      Stored stored = Stored::Refused;
      std::uint16_t status = file_object(store, m.command.sop_class, m.command.sop_instance, context->transfer_syntax,
                                         m.data, m.data_dropped, settings.implementation_uid, &stored, room.get());
      // Refused objects also restart the idle time.
      last_stored = Clock::now();
      respond(*association, m.context_id,
              {CommandElement::uid(field::kAffectedSopClass, m.command.sop_class),
               CommandElement::us(field::kCommandField, command::kStoreRsp),
               CommandElement::us(field::kRespondedTo, m.command.message_id),
               CommandElement::us(field::kDataSetType, kNoDataSet), CommandElement::us(field::kStatus, status),
               CommandElement::uid(field::kAffectedSopInstance, m.command.sop_instance)});
      // Success alone is not enough: an object stored with another outcome than Pushed is answered
      // with 0x0000 but not announced.
      if (status == 0x0000 && stored == Stored::Pushed) {
        ++pending_announce;
        // Limits how often the window is told. Three objects arriving within one interval raise
        // the count to 3 without a call; a later object past the interval, or the end of the
        // association, reports them together.
        if (Clock::now() - last_announce >= settings.announce_interval) {
          announce(pending_announce);
          pending_announce = 0;
          last_announce = Clock::now();
        }
      }
    }
  } catch (const std::exception&) {
    // The association ends; nothing is reported.
  }
  // Also reached after an exception, so objects already stored are still announced when the
  // connection breaks.
  if (pending_announce > 0) announce(pending_announce);
  association->socket().close();
}

}  // namespace vx::dimse
