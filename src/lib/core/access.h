// Which paths the page may read and write through the host's file commands.
//
// The page reads only what was handed to the program's windows: picks in the
// open dialogs, dropped files and folders, launch arguments and second-launch
// hand-overs, and files a folder scan found. It writes only to a file picked
// in the save dialog or under a folder picked in the folder dialog.
//
// Paths are checked twice: as text, then as the file system resolves them.
// A symbolic link inside a granted folder works while its target stays in a
// granted folder; one that leads out is refused like an ungranted path. A
// file granted by name (a pick, a drop) may itself be a link anywhere: the
// user handed that very file over.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vx {

enum class GrantedUse { Read, Write };

class AccessGrants {
 public:
  // A file, or a folder with everything below it.
  void grant_read(const std::filesystem::path& path);
  void grant_read_file(const std::filesystem::path& file);
  void grant_write_file(const std::filesystem::path& file);
  void grant_write_tree(const std::filesystem::path& folder);

  bool may_read(const std::filesystem::path& path) const { return resolve(path, GrantedUse::Read).has_value(); }
  bool may_write(const std::filesystem::path& path) const { return resolve(path, GrantedUse::Write).has_value(); }

  // The path as the file system resolves it (links followed, "..", "."
  // applied), when the grants allow the use; none otherwise.
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& path, GrantedUse use) const;

  void clear();

 private:
  static std::filesystem::path normal(const std::filesystem::path& path);
  static bool under(const std::filesystem::path& path, const std::set<std::filesystem::path>& roots);

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> read_files_, read_trees_, write_files_, write_trees_;
};

// The process-wide grants.
AccessGrants& access_grants();

// An open descriptor of a granted file; closes it unless released.
class GrantedFile {
 public:
  GrantedFile() = default;
  explicit GrantedFile(int fd) : fd_(fd) {}
  static GrantedFile failed(std::string error);
  ~GrantedFile();
  GrantedFile(GrantedFile&& other) noexcept;
  GrantedFile& operator=(GrantedFile&& other) noexcept;
  GrantedFile(const GrantedFile&) = delete;
  GrantedFile& operator=(const GrantedFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The caller takes over the descriptor.
  int release();
  // Why the open failed: "forbidden path: …" or the system's reason.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

enum class GrantedMode { Read, Write, Append };

// Opens a path for the page through the process-wide grants, confined to
// them: the resolved path is checked, then opened without following any
// link again, so a link swapped in meanwhile cannot lead out. Reads never
// block on a FIFO or device (O_NONBLOCK); writes create the file (0644).
GrantedFile open_granted(const std::string& path, GrantedMode mode);

}  // namespace vx
