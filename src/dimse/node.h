// The page's description of a DICOM peer, read and checked by the shared
// PACS identifier rules, as the DICOM code uses it.
#pragma once

#include <optional>
#include <string>

#include "call.h"
#include "client.h"

namespace vx::dimse {

// A node read from the page and checked; the refusal is reported only when
// the command gets to the check, after all its arguments were read.
struct NodeReading {
  std::optional<Peer> peer;
  std::string refusal;

  // The checked peer, or Failure with the check's text.
  const Peer& checked() const;
};

// The argument `node` of a command: throws vx::ArgError when unreadable.
NodeReading node_argument(const Call& call);

// The request header `node` of dimse_send: Failure("ไม่ได้ระบุ PACS") when
// missing or not visible ASCII, the JSON reader's text when unreadable,
// the check's text when refused.
Peer node_header(const Call& call);

// The HN rule: trimmed, 1 to 9 ASCII digits, padded with zeros to nine.
std::string padded_hn(const std::string& hn);

// The AE-title rule: the trimmed title, or Failure with its message.
std::string checked_ae_title(const std::string& title);

}  // namespace vx::dimse
