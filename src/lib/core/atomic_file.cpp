/*
 * Writes a state file through a temporary sibling, so that a failed write leaves the old file in
 * place.
 */
#include "atomic_file.h"

#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vx {

std::filesystem::path part_path(const std::filesystem::path& path) {
  std::filesystem::path part = path;
  // Only the last extension is replaced, so "a.json" and "a.txt" share "a.part" and must not be
  // written at once.
  part.replace_extension(".part");
  return part;
}

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string write_file_atomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  std::error_code ec;
  std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return "create folder: " + ec.message();
  }
  const std::filesystem::path part = part_path(path);
  // O_TRUNC drops leftovers of an interrupted write. The umask can narrow the mode given here,
  // hence the fchmod.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_text("open");
  ::fchmod(fd, mode);
  if (!write_all(fd, bytes.data(), bytes.size())) {
    // Taken before close(), which may overwrite errno.
    std::string why = errno_text("write");
    ::close(fd);
    return why;
  }
  // Must precede the rename, or a crash could leave the new name with incomplete data.
  if (::fsync(fd) != 0) {
    std::string why = errno_text("fsync");
    ::close(fd);
    return why;
  }
  if (::close(fd) != 0) return errno_text("close");
  if (::rename(part.c_str(), path.c_str()) != 0) return errno_text("rename");
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace vx
