#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

#include "scan.h"
#include "scan_parts.h"

namespace vx::scan {
namespace {

enum class Kind { Folder, File, Link, Other };

Kind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISLNK(mode)) return Kind::Link;
  return Kind::Other;
}

std::string join(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

class Walk {
 public:
  explicit Walk(const ScanLimits& limits) : limits_(limits), deadline_(limits.now() + limits.time_limit) {}

  // One visit of a path, given as dirfd/name for openat. Level 0 follows
  // links; below it a link is neither followed nor listed.
  void visit(const std::string& path, int dirfd, const char* name, unsigned level, unsigned char dtype) {
    if (result_.truncated) return;
    if (++visited_ > limits_.max_visited || limits_.now() > deadline_) {
      result_.truncated = true;
      return;
    }
    Kind kind;
    if (level > 0 && dtype != DT_UNKNOWN) {
      kind = dtype == DT_DIR ? Kind::Folder : dtype == DT_REG ? Kind::File : dtype == DT_LNK ? Kind::Link : Kind::Other;
    } else {
      struct stat st {};
      if (::fstatat(dirfd, name, &st, level == 0 ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return;
      kind = kind_of_mode(st.st_mode);
    }
    switch (kind) {
      case Kind::Folder:
        list_folder(path, dirfd, name, level);
        return;
      case Kind::File:
        visit_file(path, dirfd, name, level);
        return;
      case Kind::Link:   // below level 0: never followed
      case Kind::Other:  // FIFOs, devices and sockets are never opened
        return;
    }
  }

  ScanResult finish() {
    sort_paths(result_.dicom_files);
    return std::move(result_);
  }

 private:
  std::size_t total() const {
    return result_.dicom_files.size() + result_.zip_members.size() + result_.archives.size();
  }

  void list_folder(const std::string& path, int dirfd, const char* name, unsigned level) {
    if (level > limits_.max_depth) return;
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (level == 0 ? 0 : O_NOFOLLOW);
    int fd = ::openat(dirfd, name, flags);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const char* child = entry->d_name;
      if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
      if (is_skipped_name(child)) continue;
      visit(join(path, child), ::dirfd(dir), child, level + 1, entry->d_type);
      if (result_.truncated) break;
    }
    ::closedir(dir);
  }

  void visit_file(const std::string& path, int dirfd, const char* name, unsigned level) {
    const std::size_t max = limits_.max_found;
    if (is_zip_name(path)) {
      std::size_t limit = total() <= max ? max - total() : 0;
      for (std::string& member : list_zip_entries(path, limit)) result_.zip_members.push_back(std::move(member));
      if (total() >= max) result_.truncated = true;
      return;
    }
    if (is_archive_name(path)) {
      std::string key = probe_rar(path);
      if (seen_archives_.insert(key).second) result_.archives.push_back(std::move(key));
      if (total() >= max) result_.truncated = true;
      return;
    }
    if (is_dicom_file(dirfd, name, level == 0)) {
      result_.dicom_files.push_back(path);
      // Only the DICOM files count here: found after many members, they may
      // bring the total above the limit.
      if (result_.dicom_files.size() >= max) result_.truncated = true;
    }
  }

  const ScanLimits& limits_;
  const Clock::time_point deadline_;
  std::size_t visited_ = 0;
  ScanResult result_;
  std::unordered_set<std::string> seen_archives_;
};

}  // namespace

ScanResult find_dicom_files_blocking(const std::vector<std::string>& paths, const ScanLimits& limits) {
  Walk walk(limits);
  for (const std::string& path : paths) walk.visit(path, AT_FDCWD, path.c_str(), 0, DT_UNKNOWN);
  return walk.finish();
}

}  // namespace vx::scan
