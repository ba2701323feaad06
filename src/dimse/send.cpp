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

bool long_length_vr(const std::uint8_t* vr) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* v : kLong) {
    if (vr[0] == v[0] && vr[1] == v[1]) return true;
  }
  return false;
}

}  // namespace

std::size_t data_set_offset(std::span<const std::uint8_t> file) {
  if (file.size() < 140 || std::memcmp(file.data() + 128, "DICM", 4) != 0) throw Failure(kNoPart10);
  std::size_t pos = 132;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
  while (u16(pos) == 0x0002) {
    std::uint64_t next;
    if (long_length_vr(&file[pos + 4])) {
      if (file.size() - pos < 12) throw Failure(kNoPart10);
      next = pos + 12 + (u16(pos + 8) | static_cast<std::uint64_t>(u16(pos + 10)) << 16);
    } else {
      next = pos + 8 + u16(pos + 6);
    }
    if (next > file.size() || file.size() - next < 8) throw Failure(kNoPart10);
    pos = static_cast<std::size_t>(next);
  }
  return pos;
}

void send_object(const Peer& peer, std::span<const std::uint8_t> file, const Settings& settings) {
  std::size_t offset = data_set_offset(file);
  FileMeta meta = read_file_meta(file.subspan(132, offset - 132));
  if (!valid_uid(meta.sop_class)) throw Failure(uid_refused_text(meta.sop_class));
  if (!valid_uid(meta.sop_instance)) throw Failure(uid_refused_text(meta.sop_instance));

  ContextList contexts;
  contexts.add(meta.sop_class, {meta.transfer_syntax});
  if (meta.transfer_syntax == kImplicitLittle || meta.transfer_syntax == kExplicitLittle) {
    contexts.add_le(meta.sop_class);
  }
  auto association = associate(peer, contexts, settings.io_timeout, settings);
  const ul::NegotiatedContext* context = association->accepted_context(meta.sop_class);
  if (!context) throw Failure("PACS ไม่รับภาพชนิดนี้ (หรือแบบบีบอัดนี้)");
  std::string accepted = context->transfer_syntax;
  while (!accepted.empty() && (accepted.back() == '\0' || accepted.back() == ' ')) accepted.pop_back();

  std::span<const std::uint8_t> data = file.subspan(offset);
  Bytes converted;
  if (accepted != meta.transfer_syntax) {
    converted = reencode(data, meta.transfer_syntax, accepted);
    data = converted;
  }
  Bytes command = encode_command({
      CommandElement::uid(field::kAffectedSopClass, meta.sop_class),
      CommandElement::us(field::kCommandField, command::kStoreRq),
      CommandElement::us(field::kMessageId, 1),
      CommandElement::us(field::kPriority, 0x0000),
      CommandElement::us(field::kDataSetType, kDataSetFollows),
      CommandElement::uid(field::kAffectedSopInstance, meta.sop_instance),
  });
  send_message(*association, context->id, command, &data);
  PdvQueue queue;
  Received received = receive_message(queue, *association);
  release_and_close(*association);
  if (received.kind != Received::Kind::Message) throw Failure("PACS ตัดการเชื่อมต่อ");
  const CommandSet& c = received.message.command;
  if (c.command_field != command::kStoreRsp || !(c.status == 0x0000 || is_warning(c.status))) {
    throw Failure("PACS ไม่รับภาพ (สถานะ " + status_text(c) + ")");
  }
}

}  // namespace vx::dimse
