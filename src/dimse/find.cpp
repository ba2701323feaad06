/*
 * Sends one C-FIND request and gathers the pending answers until a final status ends the exchange.
 * The association stays open for the caller on every path.
 */
#include "find.h"

#include "command.h"
#include "failure.h"
#include "message.h"
#include "tables.h"

namespace vx::dimse {

std::vector<Identifier> find_study_root(ul::Association& association, std::uint16_t message_id,
                                        const std::string& level, const std::vector<Key>& keys) {
  const ul::NegotiatedContext* context = association.accepted_context(std::string(kStudyRootFind));
  if (!context) throw Failure("PACS ไม่รับการค้นหา (C-FIND, Study Root)");
  // The negotiated syntax encodes the keys and also decodes every answer.
  std::string syntax = transfer_syntax_by_uid(context->transfer_syntax);

  std::vector<Key> all;
  // The level goes first, so a caller's own (0008,0052) key would replace it.
  all.push_back(Key{0x0008, 0x0052, "CS", level});
  all.insert(all.end(), keys.begin(), keys.end());
  Bytes identifier = encode_keys(all, syntax);
  Bytes command = encode_command({
      CommandElement::uid(field::kAffectedSopClass, std::string(kStudyRootFind)),
      CommandElement::us(field::kCommandField, command::kFindRq),
      CommandElement::us(field::kMessageId, message_id),
      CommandElement::us(field::kPriority, 0x0000),
      CommandElement::us(field::kDataSetType, kDataSetFollows),
  });
  std::span<const std::uint8_t> data(identifier);
  send_message(association, context->id, command, &data);

  std::vector<Identifier> results;
  std::uint64_t total = 0;
  PdvQueue queue;
  for (;;) {
    Received received = receive_message(queue, association);
    if (received.kind != Received::Kind::Message) throw Failure("PACS ตัดการเชื่อมต่อระหว่างค้นหา");
    const DimseMessage& m = received.message;
    if (m.command.command_field != command::kFindRsp) continue;
    std::uint16_t status = m.command.status;
    if (is_pending(status)) {
      // A pending response without data holds no match and counts toward neither limit.
      if (m.data.empty()) continue;
      total += m.data.size();
      // Checked before the answer is decoded: the 20000th result is kept and the next one throws.
      // The total already includes this answer, and exactly 67108864 bytes still pass.
      if (results.size() >= MAX_FIND_RESULTS || total > MAX_FIND_BYTES) {
        throw Failure("PACS ตอบผลการค้นหามากเกินไป: ยกเลิกการค้นหา");
      }
      results.push_back(Identifier::read(m.data, syntax));
      continue;
    }
    // A warning status (0xB000 to 0xBFFF) ends the query as a success; any other final status
    // discards the results gathered so far.
    if (status == 0x0000 || is_warning(status)) return results;
    throw Failure("PACS ค้นหาไม่สำเร็จ (สถานะ " + status_text(m.command) + ")");
  }
}

}  // namespace vx::dimse
