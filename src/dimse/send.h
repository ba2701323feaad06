// C-STORE of one Part 10 file to the configured node: the file's checks,
// the contexts it is offered in, one C-STORE on an association, and the
// whole exchange on an association of its own.
#pragma once

#include <cstdint>
#include <span>

#include "client.h"
#include "dataset.h"
#include "message.h"

namespace vx::dimse {

// Where the data set starts after the file meta group, walked element by
// element; Failure with the Part 10 message when there is none.
std::size_t data_set_offset(std::span<const std::uint8_t> file);

// A file checked for sending: its meta values and its data set.
struct StoreFile {
  FileMeta meta;
  std::span<const std::uint8_t> data_set;
};

// Checks the file (Part 10 header, meta group, UIDs); throws Failure.
StoreFile store_file(std::span<const std::uint8_t> file);

// The contexts a fresh association offers for the file: its own syntax,
// then both uncompressed little-endian syntaxes when it is in one of them.
ContextList store_contexts(const FileMeta& meta);

// The first accepted context for the file's class whose transfer syntax the
// file can be sent in (its own, or the other uncompressed little-endian
// one); none when the association has no such context.
const ul::NegotiatedContext* store_context(const ul::Association& association, const FileMeta& meta);

// Sends the C-STORE-RQ with the data set (re-encoded when the context's
// syntax differs) and reads the answer. Send and receive failures throw.
Received store_on(ul::Association& association, const ul::NegotiatedContext& context, std::uint16_t message_id,
                  const StoreFile& file);

// Success for a C-STORE-RSP with a success or warning status; otherwise
// Failure with the user's message ("PACS ตัดการเชื่อมต่อ" when the peer
// released or aborted instead of answering).
void judge_store_answer(const Received& received);

// The answer when the peer accepts no context for the file.
inline constexpr const char* kClassRefused = "PACS ไม่รับภาพชนิดนี้ (หรือแบบบีบอัดนี้)";

// Sends the file on an association of its own; returns when the peer stored
// it (success or warning).
void send_object(const Peer& peer, std::span<const std::uint8_t> file, const Settings& settings);

}  // namespace vx::dimse
