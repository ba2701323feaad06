// Which paths the page may read and write through the host's file commands.
//
// The page reads only what was handed to the program's windows: picks in the
// open dialogs, dropped files and folders, launch arguments and second-launch
// hand-overs, and files a folder scan found. It writes only to a file picked
// in the save dialog or under a folder picked in the folder dialog.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace vx {

class AccessGrants {
 public:
  // A file, or a folder with everything below it.
  void grant_read(const std::filesystem::path& path);
  void grant_read_file(const std::filesystem::path& file);
  void grant_write_file(const std::filesystem::path& file);
  void grant_write_tree(const std::filesystem::path& folder);

  bool may_read(const std::filesystem::path& path) const;
  bool may_write(const std::filesystem::path& path) const;

  void clear();

 private:
  static std::filesystem::path normal(const std::filesystem::path& path);
  static bool under(const std::filesystem::path& path, const std::set<std::filesystem::path>& roots);

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> read_files_, read_trees_, write_files_, write_trees_;
};

// The process-wide grants.
AccessGrants& access_grants();

}  // namespace vx
