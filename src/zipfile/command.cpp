#include "access.h"
#include "args.h"
#include "zipfile.h"

namespace vx::zipfile {

Answer zip_entry_command(const Call& call) {
  Args args(call);
  std::string path = args.text("path");
  std::uint64_t index = args.u64("index");
  std::optional<std::string> password = args.optional_text("password");
  std::optional<std::uint64_t> limit = args.optional_u64("limit");
  // Only archives the program was handed or a scan found, read from the very
  // file the grants let through.
  GrantedFile zip = open_granted(path, GrantedMode::Read);
  if (zip.forbidden()) return Answer::error(zip.error());
  return zip_entry_blocking(zip.fd(), path, index, password, process_zip_reading(), limit);
}

}  // namespace vx::zipfile
