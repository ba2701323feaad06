/*
 * Keeps the last remembered password for each archive path in memory, behind a mutex because calls
 * may overlap; a new password for the same path replaces the old one.
 */
#include "zipfile.h"

namespace vx::zipfile {

std::optional<std::string> ArchivePasswords::recall(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = passwords_.find(path);
  if (found == passwords_.end()) return std::nullopt;
  return found->second;
}

void ArchivePasswords::remember(const std::string& path, const std::string& password) {
  std::lock_guard lock(mutex_);
  passwords_[path] = password;
}

ArchivePasswords& archive_passwords() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static ArchivePasswords* passwords = new ArchivePasswords();
  return *passwords;
}

}  // namespace vx::zipfile
