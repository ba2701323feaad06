#include "access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace vx {
namespace fs = std::filesystem;

fs::path AccessGrants::normal(const fs::path& path) {
  fs::path p = path.lexically_normal();
  // "/a/b/" and "/a/b" name the same folder.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

bool AccessGrants::under(const fs::path& path, const std::set<fs::path>& roots) {
  for (fs::path p = path;; p = p.parent_path()) {
    if (roots.count(p)) return true;
    if (!p.has_parent_path() || p.parent_path() == p) return false;
  }
}

namespace {

// The path with every existing component resolved; the rest kept as text.
std::optional<fs::path> real_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

std::set<fs::path> real_paths(const std::set<fs::path>& paths) {
  std::set<fs::path> out;
  for (const fs::path& p : paths) {
    if (auto real = real_path(p)) out.insert(*real);
  }
  return out;
}

}  // namespace

void AccessGrants::grant_read(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::lock_guard lock(mutex_);
    read_trees_.insert(normal(path));
  } else {
    grant_read_file(path);
  }
}

void AccessGrants::grant_read_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  read_files_.insert(normal(file));
}

void AccessGrants::grant_write_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  write_files_.insert(normal(file));
}

void AccessGrants::grant_write_tree(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  write_trees_.insert(normal(folder));
  read_trees_.insert(normal(folder));
}

std::optional<fs::path> AccessGrants::resolve(const fs::path& path, GrantedUse use) const {
  if (!path.is_absolute()) return std::nullopt;
  const bool read = use == GrantedUse::Read;
  const fs::path text = normal(path);
  // The files granted by name are many (every file a scan found): they are
  // looked up under the lock, never copied for a check. The folders are few.
  bool named = false;
  std::set<fs::path> trees;
  {
    std::lock_guard lock(mutex_);
    named = write_files_.count(text) || (read && read_files_.count(text));
    trees = read ? read_trees_ : write_trees_;
  }
  // A file granted by name: whatever it resolves to.
  if (named) return real_path(path);
  // Below a granted folder, as text and again as resolved. A file is
  // written into a folder: its folder is what must lie below the grant.
  auto place = [read](const fs::path& p) { return read ? p : p.parent_path(); };
  if (!under(place(text), trees)) return std::nullopt;
  std::optional<fs::path> real = real_path(path);
  if (!real) return std::nullopt;
  if (under(place(*real), real_paths(trees))) return real;
  // A link in a granted folder that leads to a file granted by name.
  if (read) {
    std::set<fs::path> files;
    {
      std::lock_guard lock(mutex_);
      files = read_files_;
      files.insert(write_files_.begin(), write_files_.end());
    }
    if (real_paths(files).count(*real)) return real;
  }
  return std::nullopt;
}

void AccessGrants::clear() {
  std::lock_guard lock(mutex_);
  read_files_.clear();
  read_trees_.clear();
  write_files_.clear();
  write_trees_.clear();
}

AccessGrants& access_grants() {
  static AccessGrants* grants = new AccessGrants();
  return *grants;
}

GrantedFile GrantedFile::failed(std::string error) {
  GrantedFile f;
  f.error_ = std::move(error);
  return f;
}

GrantedFile::~GrantedFile() {
  if (fd_ >= 0) ::close(fd_);
}

GrantedFile::GrantedFile(GrantedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

GrantedFile& GrantedFile::operator=(GrantedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

int GrantedFile::release() { return std::exchange(fd_, -1); }

namespace {

// The path of an open descriptor, as the kernel knows it.
std::string path_of_descriptor(int fd) {
  char buffer[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

GrantedFile open_granted(const std::string& path, GrantedMode mode) {
  const GrantedUse use = mode == GrantedMode::Read ? GrantedUse::Read : GrantedUse::Write;
  std::optional<fs::path> real = access_grants().resolve(path, use);
  if (!real) return GrantedFile::failed("forbidden path: " + path);
  auto os_error = [&path] { return "failed to open file " + path + ": " + std::strerror(errno); };
  // Open the resolved folder, make sure it is the one that was checked, and
  // open the file in it without following a link.
  fs::path folder = real->parent_path();
  std::string name = real->filename().string();
  if (name.empty() || name == "." || name == "..") return GrantedFile::failed("not a regular file: " + path);
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return GrantedFile::failed(os_error());
  GrantedFile folder_fd(dir);
  if (path_of_descriptor(dir) != folder.string()) return GrantedFile::failed("forbidden path: " + path);
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (mode) {
    case GrantedMode::Read: flags |= O_RDONLY | O_NONBLOCK; break;
    case GrantedMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case GrantedMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd = ::openat(dir, name.c_str(), flags, 0644);
  if (fd < 0) {
    // A link met here was put in after the check: refused, not followed.
    if (errno == ELOOP) return GrantedFile::failed("forbidden path: " + path);
    return GrantedFile::failed(os_error());
  }
  return GrantedFile(fd);
}

}  // namespace vx
