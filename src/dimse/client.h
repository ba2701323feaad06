// The association profile of every client operation: AE titles, the
// announced maximum PDU, time-outs, contexts in the order added, and the
// user's message when the association cannot be had.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "association.h"

namespace vx::dimse {

// A checked peer: AE titles and host trimmed, port 1 to 65535.
struct Peer {
  std::string aet;
  std::string host;
  std::uint16_t port = 0;
  std::string own_aet;
  bool move = false;
};

// Time-outs and identity of the DICOM code, set once by the wiring (tests
// inject short time-outs).
struct Settings {
  std::string implementation_uid = "1.2.826.0.1.3680043.10.1467.145";
  ul::Millis connect_timeout{10000};
  ul::Millis io_timeout{60000};
  ul::Millis retrieve_read_timeout{300000};
  ul::Millis receiver_io_timeout{60000};
  // How long a new incoming connection may take to ask for an association.
  ul::Millis receiver_request_timeout{10000};
  // An incoming association ends once it has stored nothing for this long
  // (echoes do not count), and at the latest after its whole life, so that
  // a receiver slot always comes back.
  ul::Millis receiver_idle_limit{60000};
  ul::Millis receiver_life_limit{1800000};
  // A peer sending a message must keep up with this many bytes per second,
  // after an allowance for a slow start or a pause; while a connection waits
  // for a place, a peer idle or behind by the shorter allowance gives its
  // place up; a connection waits that long for a place.
  std::uint64_t receiver_pace_floor = 4096;
  ul::Millis receiver_pace_allowance{10000};
  ul::Millis receiver_pressure_allowance{2000};
  ul::Millis receiver_place_wait{10000};
  ul::Millis move_wait_interval{100};
  int move_wait_polls = 50;
  ul::Millis announce_interval{3000};
  ul::Millis bind_retry_delay{100};
  ul::Millis accept_poll_interval{200};
  // How long an association for sending stays open after its last image,
  // and one for retrieving after its last retrieval.
  ul::Millis store_idle_time{2000};
  ul::Millis retrieve_idle_time{2000};
};

class ContextList {
 public:
  // Appends a context; ids are 1, 3, 5, ... in the order added.
  ContextList& add(std::string abstract_syntax, std::vector<std::string> transfer_syntaxes);
  ContextList& add_le(std::string abstract_syntax);
  ContextList& role(std::string sop_class);  // SCU role 0, SCP role 1
  const std::vector<ul::ProposedContext>& contexts() const { return contexts_; }
  const std::vector<ul::RoleSelection>& roles() const { return roles_; }

 private:
  std::vector<ul::ProposedContext> contexts_;
  std::vector<ul::RoleSelection> roles_;
};

// Establishes the association or throws Failure with the user's message:
// the AE-title message when the peer rejected it, else the connect message.
std::unique_ptr<ul::Association> associate(const Peer& peer, const ContextList& contexts, ul::Millis read_timeout,
                                           const Settings& settings);

// The association of the C-FIND queries: Study Root FIND alone.
std::unique_ptr<ul::Association> open_association(const Peer& peer, const Settings& settings);

// The connection failure message for a library text.
std::string connect_failure_text(const Peer& peer, const std::string& text);

}  // namespace vx::dimse
