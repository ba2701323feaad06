// Opening a path beneath a granted folder, one component at a time from the
// folder's own descriptor, so that what is checked is what is opened. The
// kernel never follows a link here: each link is read and its target walked
// the same way. A target that stays below the folder is followed (a link
// inside a granted folder works); one that leads above it, or any absolute
// target, ends the walk with the path it leads to, for the grants to judge.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "granted_file.h"

namespace vx {

// What a file-system object is, whatever path reaches it.
struct NodeId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const NodeId&) const = default;
};

inline NodeId node_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }
std::optional<NodeId> node_id_of_fd(int fd);

// The most links one open may pass through, as the kernel allows.
inline constexpr int kMostLinks = 40;

struct BeneathOpen {
  int fd = -1;
  int folder = -1;   // the folder the file was found in (O_PATH)
  std::string name;  // its name there
  int error = 0;     // errno when the open failed
  // The folder is no longer the one that was granted: refused.
  bool root_changed = false;
  // The walk left the folder: the absolute path it leads to.
  std::optional<std::string> left_for;
};

// Opens `components` (no empty ones, "." and ".." kept) below `root`, which
// must still be the object `root_id`. Reads open anything (the caller checks
// the kind) without blocking; writes create regular files (0644). `hops`
// counts the links passed, across the walks of one open.
BeneathOpen open_beneath(const std::string& root, NodeId root_id, std::vector<std::string> components,
                         GrantedMode mode, int& hops);

// The components of a path: split at "/", empty ones and "." dropped.
std::vector<std::string> path_components(const std::string& path);

}  // namespace vx
