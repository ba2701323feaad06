/*
 * Gives UnRAR, which opens volumes by name, a temporary folder of symlinks that lead to
 * descriptors already open in this process. The constructor links the archive first, then the
 * regular files beside it whose names belong to the same set. The links work only while those
 * descriptors stay open, so the object must outlive the UnRAR handle.
 */
#include "rar_volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace vx::packed {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// What every volume name of a set starts with: "x.part" for "x.part3.rar",
// "x." for "x.rar" and "x.r00"; nothing for a name that is no volume.
std::optional<std::string> set_stem(std::string_view name) {
  const std::string low = lower(name);
  if (low.size() > 4 && low.ends_with(".rar")) {
    std::string_view base = std::string_view(low).substr(0, low.size() - 4);
    std::size_t end = base.size();
    while (end > 0 && digit(base[end - 1])) --end;
    // "Scan.part12.rar" loses ".rar" and then its digits, which leaves "scan.part" for every part
    // number.
    if (end < base.size()) return std::string(base.substr(0, end));
    return std::string(base) + ".";
  }
  const std::size_t n = low.size();
  if (n >= 5 && low[n - 4] == '.' && std::isalpha(static_cast<unsigned char>(low[n - 3])) && digit(low[n - 2]) &&
      digit(low[n - 1])) {
    // The cut keeps the dot: "x.r00" gives "x.", the same stem as "x.rar".
    return low.substr(0, n - 3);
  }
  return std::nullopt;
}

}  // namespace

bool same_rar_set(std::string_view name, std::string_view other) {
  std::optional<std::string> a = set_stem(name);
  // Without the check on a, two names that are no volumes would compare equal as two empty
  // optionals.
  return a && a == set_stem(other);
}

RarVolumeFolder::RarVolumeFolder(const GrantedFile& archive) {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  std::string pattern = ((ec ? std::filesystem::path("/tmp") : temp) / "velumix-rar-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = std::strerror(errno);
    return;
  }
  folder_ = pattern;
  std::string name = archive.name();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "archive.rar";
  // A duplicate, so the destructor can close it without closing the caller's descriptor.
  int own = ::fcntl(archive.fd(), F_DUPFD_CLOEXEC, 0);
  if (own < 0 || !link(name, own)) {
    why_ = std::strerror(errno);
    return;
  }
  // The later volumes beside it, as they are now, never through a link.
  int listing = archive.folder() >= 0 ? ::openat(archive.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir && listing >= 0) ::close(listing);
  while (dir) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    std::string other = entry->d_name;
    if (other == name || other == archive.name() || !same_rar_set(archive.name(), other)) continue;
    if (fds_.size() >= kMostVolumes) break;
    // O_NONBLOCK keeps a FIFO with a volume's name from blocking the open; the fstat below then
    // drops whatever is not a regular file.
    int fd = ::openat(archive.folder(), other.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      continue;
    }
    link(other, fd);
  }
  if (dir) ::closedir(dir);
  // Set last: an empty archive name is how unpack_rar sees that the setup failed and why_ holds
  // the reason.
  archive_name_ = folder_ + "/" + name;
}

bool RarVolumeFolder::link(const std::string& name, int fd) {
  // Recorded before the symlink is tried, so the destructor closes the descriptor even when
  // linking fails.
  fds_.push_back(fd);
  std::string at = folder_ + "/" + name;
  if (::symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), at.c_str()) != 0) return false;
  links_.push_back(std::move(at));
  return true;
}

RarVolumeFolder::~RarVolumeFolder() {
  // The links go first because rmdir removes only an empty folder.
  for (const std::string& l : links_) ::unlink(l.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  for (int fd : fds_) ::close(fd);
}

}  // namespace vx::packed
