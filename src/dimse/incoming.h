// One incoming association of the storage receiver: negotiation as the
// acceptor, C-ECHO, C-STORE into the received-image registry, and the
// announcements of pushed objects. Failures end the association silently.
#pragma once

#include <functional>
#include <string>

#include "association.h"
#include "client.h"
#include "registry.h"

namespace vx::dimse {

// Called with the number of pushed objects stored since the last call.
using Announce = std::function<void(int count)>;

// The acceptor's answer to an A-ASSOCIATE-RQ: a rejection (version,
// application context, called AE title) or one result per context.
ul::Decision negotiate(const ul::AssociateRq& request, const std::string& own_aet);

// Serves one accepted connection to its end and closes it. `pace`, when
// given, is the one the connection's reads keep: each message is under it
// from its first byte to its end.
void serve_association(ul::Socket connection, const std::string& own_aet, ReceivedStore& store,
                       const Settings& settings, const Announce& announce,
                       std::shared_ptr<ul::Pace> pace = nullptr);

// A C-STORE sub-operation or pushed object: its status after filing it.
std::uint16_t file_object(ReceivedStore& store, const std::string& sop_class, const std::string& sop_instance,
                          const std::string& transfer_syntax, const std::vector<std::uint8_t>& data,
                          bool data_dropped, const std::string& implementation_uid, Stored* stored = nullptr,
                          ReceivedStore::Reservation* room = nullptr);

}  // namespace vx::dimse
