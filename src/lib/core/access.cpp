#include "access.h"

#include <system_error>

namespace vx {

std::filesystem::path AccessGrants::normal(const std::filesystem::path& path) {
  std::filesystem::path p = path.lexically_normal();
  // "/a/b/" and "/a/b" name the same folder.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

bool AccessGrants::under(const std::filesystem::path& path, const std::set<std::filesystem::path>& roots) {
  for (std::filesystem::path p = path;; p = p.parent_path()) {
    if (roots.count(p)) return true;
    if (!p.has_parent_path() || p.parent_path() == p) return false;
  }
}

void AccessGrants::grant_read(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::lock_guard lock(mutex_);
    read_trees_.insert(normal(path));
  } else {
    grant_read_file(path);
  }
}

void AccessGrants::grant_read_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  read_files_.insert(normal(file));
}

void AccessGrants::grant_write_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  write_files_.insert(normal(file));
}

void AccessGrants::grant_write_tree(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  write_trees_.insert(normal(folder));
  read_trees_.insert(normal(folder));
}

bool AccessGrants::may_read(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  std::filesystem::path p = normal(path);
  std::lock_guard lock(mutex_);
  return read_files_.count(p) || write_files_.count(p) || under(p, read_trees_);
}

bool AccessGrants::may_write(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  std::filesystem::path p = normal(path);
  std::lock_guard lock(mutex_);
  return write_files_.count(p) || under(p.parent_path(), write_trees_);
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

}  // namespace vx
