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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

class Walk {
 public:
  explicit Walk(const ScanLimits& limits) : limits_(limits), deadline_(limits.now() + limits.time_limit) {}

  // One path the user handed over, opened by `open_root` (it may be a link).
  void visit_root(const std::string& path, const RootOpener& open_root) {
    if (!count_visit()) return;
    GrantedFile root = open_root(path);
    if (!root.ok()) return;
    struct stat st {};
    if (::fstat(root.fd(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      list_folder(path, ::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0), 0);
    } else if (S_ISREG(st.st_mode)) {
      visit_file(path, root.folder(), root.name().c_str(), ::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
    }
  }

  ScanResult finish() {
    sort_paths(result_.dicom_files);
    return std::move(result_);
  }

 private:
  // False once the scan has to stop.
  bool count_visit() {
    if (result_.truncated) return false;
    if (++visited_ > limits_.max_visited || limits_.now() > deadline_) {
      result_.truncated = true;
      return false;
    }
    return true;
  }

  // One entry of a listed folder, given as dirfd/name: a link is neither
  // followed nor listed.
  void visit(const std::string& path, int dirfd, const char* name, unsigned level, unsigned char dtype) {
    if (!count_visit()) return;
    Kind kind;
    if (dtype != DT_UNKNOWN) {
      kind = dtype == DT_DIR ? Kind::Folder : dtype == DT_REG ? Kind::File : dtype == DT_LNK ? Kind::Link : Kind::Other;
    } else {
      struct stat st {};
      if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      kind = kind_of_mode(st.st_mode);
    }
    switch (kind) {
      case Kind::Folder:
        if (level <= limits_.max_depth) list_folder(path, ::openat(dirfd, name, kFolderFlags), level);
        return;
      case Kind::File:
        // Opened without following a link swapped in meanwhile, and without
        // blocking: a FIFO or device that appears here is closed again unread.
        visit_file(path, dirfd, name, ::openat(dirfd, name, kFileFlags));
        return;
      case Kind::Link:   // never followed
      case Kind::Other:  // FIFOs, devices and sockets are never opened
        return;
    }
  }


  std::size_t total() const {
    return result_.dicom_files.size() + result_.zip_members.size() + result_.archives.size();
  }

  // Lists an opened folder (and closes it).
  void list_folder(const std::string& path, int fd, unsigned level) {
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

  // An opened file (closed here), found as `name` in the folder `dirfd`.
  void visit_file(const std::string& path, int dirfd, const char* name, int fd) {
    if (fd < 0) return;
    struct FdCloser {
      int fd;
      ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::size_t max = limits_.max_found;
    if (is_zip_name(path)) {
      std::size_t limit = total() <= max ? max - total() : 0;
      for (std::string& member : list_zip_entries(fd, path, limit)) result_.zip_members.push_back(std::move(member));
      if (total() >= max) result_.truncated = true;
      return;
    }
    if (is_archive_name(path)) {
      std::string key = probe_rar(fd, dirfd, path);
      if (seen_archives_.insert(key).second) result_.archives.push_back(std::move(key));
      if (total() >= max) result_.truncated = true;
      return;
    }
    if (is_dicom_file(fd, name)) {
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

ScanResult find_dicom_files_blocking(const std::vector<std::string>& paths, const ScanLimits& limits,
                                     const RootOpener& open_root) {
  Walk walk(limits);
  for (const std::string& path : paths) walk.visit_root(path, open_root);
  return walk.finish();
}

}  // namespace vx::scan
