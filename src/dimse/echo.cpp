/*
 * Opens an association that proposes only the verification class, sends one C-ECHO request and
 * accepts nothing but a C-ECHO response with status 0x0000.
 */
#include "echo.h"

#include "failure.h"
#include "message.h"
#include "tables.h"

namespace vx::dimse {

void echo(const Peer& peer, const Settings& settings) {
  ContextList contexts;
  contexts.add_le(std::string(kVerification));
  auto association = associate(peer, contexts, settings.io_timeout, settings);
  // Null when the peer accepted the association but not this context.
  const ul::NegotiatedContext* context = association->accepted_context(std::string(kVerification));
  if (!context) throw Failure("PACS ไม่รับคำสั่งทดสอบ (C-ECHO)");

  Bytes command = encode_command({
      CommandElement::uid(field::kAffectedSopClass, std::string(kVerification)),
      CommandElement::us(field::kCommandField, command::kEchoRq),
      CommandElement::us(field::kMessageId, 1),
      CommandElement::us(field::kDataSetType, kNoDataSet),
  });
  // The null data set matches kNoDataSet in the command; the two must agree.
  send_message(*association, context->id, command, nullptr);
  PdvQueue queue;
  Received received = receive_message(queue, *association);
  // Released before the reply is judged, so the failures below leave no open association behind.
  release_and_close(*association);
  if (received.kind != Received::Kind::Message) throw Failure("PACS ตัดการเชื่อมต่อ");
  const CommandSet& c = received.message.command;
  if (c.command_field != command::kEchoRsp || c.status != 0x0000) {
    throw Failure("PACS ตอบ C-ECHO ด้วยสถานะ " + status_text(c));
  }
}

}  // namespace vx::dimse
