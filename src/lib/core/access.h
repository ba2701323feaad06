// Which paths the page may read and write through the host's file commands
// and the archive commands.
//
// The page reads only what was handed to the program's windows: picks in the
// open dialogs, dropped files and folders, launch arguments and second-launch
// hand-overs, and files a folder scan found. It writes only to a file picked
// in the save dialog or under a folder picked in the folder dialog.
//
// Every grant remembers the very object it was given for (device and inode),
// and every open checks and opens in one step, so that a file or folder
// swapped for a link after the grant leads nowhere:
// - Below a granted folder, the path is walked from the folder itself, one
//   component at a time (see beneath.h). A link inside the folder works while
//   its target stays inside the grants; one that leads out is refused like an
//   ungranted path. The folder must still be the folder that was granted.
// - A file handed over by name (a pick, a drop) may itself be a link anywhere:
//   the user handed that very file over. It opens while it is still the file
//   it was when handed over.
// - A file a scan found outside every granted folder opens only while it is
//   still that file, and never through a link.
// - A save pick opens in the folder it was picked in, never through a link
//   put there afterwards, and an existing file only while it is the one the
//   user chose to replace.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "beneath.h"
#include "granted_file.h"

namespace vx {

class AccessGrants {
 public:
  // A folder with everything below it, or a file by name.
  void grant_read(const std::filesystem::path& path);
  // A file handed over by name, a link or not.
  void grant_read_file(const std::filesystem::path& file);
  // A regular file a scan found; nothing when a granted folder holds it already.
  void grant_found_file(const std::filesystem::path& file);
  // A file picked in the save dialog (it may not exist yet).
  void grant_write_file(const std::filesystem::path& file);
  // A folder picked in the folder dialog: read and written below.
  void grant_write_tree(const std::filesystem::path& folder);

  // Opens a path for the page: the file, or why not ("forbidden path: …"
  // when the grants do not reach it). Reads open anything without blocking
  // (the caller checks the kind); writes open regular files only, creating
  // them (0644).
  GrantedFile open(const std::string& path, GrantedMode mode);

  void clear();

 private:
  enum class Handed { ByUser, ByScan };
  struct NamedFile {
    Handed handed = Handed::ByUser;
    NodeId id;
  };
  struct SavePick {
    NodeId folder;
    std::optional<NodeId> file;  // the file as picked, or as first written
  };
  struct Tree {
    std::filesystem::path root;
    NodeId id;
    std::vector<std::string> rest;
  };
  // Where a path leads in the grants.
  struct Target {
    std::optional<NamedFile> named;
    std::optional<SavePick> save;
    std::optional<Tree> tree;
  };

  Target find(const std::string& path, GrantedMode mode) const;
  bool in_read_tree(const std::filesystem::path& text) const;
  GrantedFile open_named(const std::filesystem::path& text, const NamedFile& named, const std::string& asked) const;
  GrantedFile open_save_pick(const std::filesystem::path& text, const SavePick& pick, GrantedMode mode,
                             const std::string& asked);

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, NodeId> read_trees_, write_trees_;
  std::unordered_map<std::string, NamedFile> read_files_;  // many: every pick of a large selection
  std::map<std::filesystem::path, SavePick> save_picks_;
};

// The process-wide grants.
AccessGrants& access_grants();

// Opens a path for the page through the process-wide grants.
GrantedFile open_granted(const std::string& path, GrantedMode mode);

}  // namespace vx
