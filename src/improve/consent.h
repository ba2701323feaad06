// The notice and the user's answer: the two state transitions, the client
// id they create, and the page's view of the statistics state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "records.h"

namespace vx::improve {

// 16 random bytes as 32 lower-case hexadecimal digits, or empty when the
// system gives no random bytes.
std::string new_client_id();

// True for an id this program creates.
bool is_client_id(std::string_view id);

// The notice was shown today; creates the client id when counting may run.
// Called with the lock held.
void mark_told(Stored& store, const std::string& day, std::uint64_t day_number);

// The user chose; "off" deletes every collected month. Called with the lock held.
void record_answer(Stored& store, bool on, const std::string& day, std::uint64_t day_number);

// The page's view of the statistics (ImproveStatus); the state may be absent.
nlohmann::json status_of(const Stored* store, const std::string& version);

}  // namespace vx::improve
