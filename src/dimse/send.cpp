/*
 * Sends one DICOM file to a PACS with C-STORE. The file is checked and split into meta information
 * and data set before any connection is made; the meta then decides which contexts are offered and
 * which accepted one is used. The data set is a view into the caller's bytes, which must stay
 * alive until the send is over. It is re-encoded only when the peer accepted the other
 * uncompressed little endian syntax.
 */
#include "send.h"

#include <cstring>
#include <string_view>

#include "dataset.h"
#include "failure.h"
#include "message.h"
#include "tables.h"
#include "uid_rule.h"

namespace vx::dimse {
namespace {

const char* const kNoPart10 = "ไฟล์นี้ไม่มีส่วนหัว DICOM (Part 10): ส่งไม่ได้";

// UIDs are padded to even length, so the 17 characters of 1.2.840.10008.1.2 may come with a
// trailing NUL and would then fail a plain comparison.
std::string trimmed_syntax(std::string uid) {
  while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
  return uid;
}

bool is_uncompressed_little_endian(const std::string& uid) { return uid == kImplicitLittle || uid == kExplicitLittle; }

// In explicit VR these types have two reserved bytes and a 32-bit length, making a 12-byte header;
// the others have a 16-bit length and 8 bytes. `vr` must point to two readable bytes.
bool long_length_vr(const std::uint8_t* vr) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* v : kLong) {
    if (vr[0] == v[0] && vr[1] == v[1]) return true;
  }
  return false;
}

}  // namespace

std::size_t data_set_offset(std::span<const std::uint8_t> file) {
  // 140 is the 128-byte preamble, the four letters and one 8-byte element header, the least that
  // the loop below reads.
  if (file.size() < 140 || std::memcmp(file.data() + 128, "DICM", 4) != 0) throw Failure(kNoPart10);
  std::size_t pos = 132;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
  // On each pass at least 8 bytes are left at `pos`, enough for the tag, the VR and a short
  // length. The walk stops at the first element outside group 0002.
  while (u16(pos) == 0x0002) {
    std::uint64_t next;
    if (long_length_vr(&file[pos + 4])) {
      if (file.size() - pos < 12) throw Failure(kNoPart10);
      // The sum is made in 64 bits, so a length of 0xFFFFFFFF cannot wrap and is refused below. An
      // OB element at 132 with 2 bytes of value leads to 132 + 12 + 2 = 146.
      next = pos + 12 + (u16(pos + 8) | static_cast<std::uint64_t>(u16(pos + 10)) << 16);
    } else {
      next = pos + 8 + u16(pos + 6);
    }
    // The first test keeps the subtraction from going below zero. The second upholds the loop's 8
    // bytes and refuses a file that ends with its meta information.
    if (next > file.size() || file.size() - next < 8) throw Failure(kNoPart10);
    pos = static_cast<std::size_t>(next);
  }
  return pos;
}

StoreFile store_file(std::span<const std::uint8_t> file) {
  std::size_t offset = data_set_offset(file);
  FileMeta meta = read_file_meta(file.subspan(132, offset - 132));
  if (!valid_uid(meta.sop_class)) throw Failure(uid_refused_text(meta.sop_class));
  if (!valid_uid(meta.sop_instance)) throw Failure(uid_refused_text(meta.sop_instance));
  return StoreFile{std::move(meta), file.subspan(offset)};
}

// A compressed file is offered only in its own syntax, as nothing here decompresses. An
// uncompressed little endian one can be converted, so both such forms will do.
ContextList store_contexts(const FileMeta& meta) {
  ContextList contexts;
  contexts.add(meta.sop_class, {meta.transfer_syntax});
  if (is_uncompressed_little_endian(meta.transfer_syntax)) contexts.add_le(meta.sop_class);
  return contexts;
}

// Takes the first usable context in the association's order, even if a later one matches the
// file's syntax exactly. The pointer refers into the association and must not outlive it; null
// means the peer accepted none.
const ul::NegotiatedContext* store_context(const ul::Association& association, const FileMeta& meta) {
  for (const ul::NegotiatedContext& c : association.contexts()) {
    if (!c.accepted() || c.abstract_syntax != meta.sop_class) continue;
    std::string accepted = trimmed_syntax(c.transfer_syntax);
    if (accepted == meta.transfer_syntax ||
        (is_uncompressed_little_endian(accepted) && is_uncompressed_little_endian(meta.transfer_syntax))) {
      return &c;
    }
  }
  return nullptr;
}

Received store_on(ul::Association& association, const ul::NegotiatedContext& context, std::uint16_t message_id,
                  const StoreFile& file) {
  std::string accepted = trimmed_syntax(context.transfer_syntax);
  std::span<const std::uint8_t> data = file.data_set;
  // Declared outside the branch because `data` may view it until the message has been sent.
  Bytes converted;
  if (accepted != file.meta.transfer_syntax) {
    converted = reencode(data, file.meta.transfer_syntax, accepted);
    data = converted;
  }
  Bytes command = encode_command({
      CommandElement::uid(field::kAffectedSopClass, file.meta.sop_class),
      CommandElement::us(field::kCommandField, command::kStoreRq),
      CommandElement::us(field::kMessageId, message_id),
      CommandElement::us(field::kPriority, 0x0000),
      CommandElement::us(field::kDataSetType, kDataSetFollows),
      CommandElement::uid(field::kAffectedSopInstance, file.meta.sop_instance),
  });
  send_message(association, context.id, command, &data);
  PdvQueue queue;
  return receive_message(queue, association);
}

// A warning status counts as stored. A lost connection, another command or any other status
// throws.
void judge_store_answer(const Received& received) {
  if (received.kind != Received::Kind::Message) throw Failure("PACS ตัดการเชื่อมต่อ");
  const CommandSet& c = received.message.command;
  if (c.command_field != command::kStoreRsp || !(c.status == 0x0000 || is_warning(c.status))) {
    throw Failure("PACS ไม่รับภาพ (สถานะ " + status_text(c) + ")");
  }
}

void send_object(const Peer& peer, std::span<const std::uint8_t> file, const Settings& settings) {
  StoreFile checked = store_file(file);
  auto association = associate(peer, store_contexts(checked.meta), settings.io_timeout, settings);
  const ul::NegotiatedContext* context = store_context(*association, checked.meta);
  if (!context) throw Failure(kClassRefused);
  Received received = store_on(*association, *context, 1, checked);
  // Released before the answer is judged, because judging throws on a refusal and would skip this
  // step.
  release_and_close(*association);
  judge_store_answer(received);
}

}  // namespace vx::dimse
