/*
 * Passes UID checks and refusal texts straight to the shared PACS rules.
 */
#include "uid_rule.h"

#include "identifiers.h"

namespace vx::dimse {

bool valid_uid(std::string_view uid) { return pacs::is_valid_uid(uid); }

std::string uid_refused_text(std::string_view uid) { return pacs::uid_message(uid); }

}  // namespace vx::dimse
