// DIMSE messages over an association: a command and an optional data set
// cut into PDVs on the way out, collected with hard limits on the way in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>

#include "association.h"
#include "command.h"

namespace vx::dimse {

constexpr std::uint64_t MAX_COMMAND_BYTES = 1048576;
constexpr std::uint64_t MAX_DATA_BYTES = 1073741824;
constexpr std::size_t PDV_SIZE_CAP = 1048576;

struct Pdv {
  std::uint8_t context_id = 0;
  bool command = false;
  bool last = false;
  std::shared_ptr<const Bytes> pdu;  // the PDU body the bytes lie in
  std::size_t offset = 0;
  std::size_t length = 0;
};

// PDVs read but not yet consumed; lives as long as its association.
using PdvQueue = std::deque<Pdv>;

struct DimseMessage {
  CommandSet command;
  Bytes data;
  std::uint8_t context_id = 0;
  // The data set passed the limit the caller set for it and was not kept.
  bool data_dropped = false;
};

struct Received {
  enum class Kind { Message, PeerReleased, PeerAborted };
  Kind kind = Kind::Message;
  DimseMessage message;
};

// How many data-set bytes to keep for a command; beyond it the data set is
// read to its end and dropped. MAX_DATA_BYTES stays the hard limit.
using DataLimit = std::function<std::uint64_t(const CommandSet&)>;
// Whether the data set being collected may grow to this many bytes; once it
// says no, the rest is read and dropped.
using DataGrowth = std::function<bool(std::uint64_t total)>;

// The data bytes per outgoing PDV for a peer's recorded maximum length.
std::size_t fragment_size(std::uint32_t peer_max_pdu);

// Sends the command, then the data set (if any), each in PDVs that fit the
// peer's maximum. Throws on the first failure.
void send_message(ul::Association& association, std::uint8_t context_id, std::span<const std::uint8_t> command,
                  const std::span<const std::uint8_t>* data);

// Collects the next message. PDVs on a context that was not accepted, data
// without a pending command, and data on another context than its command's
// end the association as a protocol error.
Received receive_message(PdvQueue& queue, ul::Association& association, const DataLimit& data_limit = {},
                         const DataGrowth& data_growth = {});

// The orderly release; failures are ignored, the socket is closed.
void release_and_close(ul::Association& association);

}  // namespace vx::dimse
