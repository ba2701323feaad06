/*
 * Keeps the files and folders the program has been granted and opens paths through those grants. A
 * grant records the path together with the NodeId of what was there, and opening compares that
 * with the object actually held, so a path that has come to lead elsewhere is refused. open asks
 * find for a named file, then a save pick, then the innermost granted folder, and may repeat the
 * lookup with a new path. mutex_ guards the grant tables and is not held while files are opened.
 */
#include "access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vx {
namespace fs = std::filesystem;
namespace {

fs::path normal(const fs::path& path) {
  // Works on the text alone and follows no links. Grants and lookups must both go through here, or
  // their keys would not match.
  fs::path p = path.lexically_normal();
  // "/a/b/" and "/a/b" name the same folder.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

std::optional<NodeId> id_of(const fs::path& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return node_id(st);
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `root` is `path` or one of the folders above it, as text.
bool is_within(const fs::path& path, const fs::path& root) {
  // Compares whole components, so "/a/bc" is not within "/a/b", as a plain string prefix would
  // have it.
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

// Opens the object an O_PATH descriptor holds, for real use.
int reopen(int path_fd, int flags) {
  // An O_PATH descriptor cannot be read or written itself. Going through /proc reaches the very
  // object already checked, even if its name has been changed since.
  std::string self = "/proc/self/fd/" + std::to_string(path_fd);
  return ::open(self.c_str(), flags | O_CLOEXEC);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close what the caller now owns.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

GrantedFile refused(const std::string& path) { return GrantedFile::refused("forbidden path: " + path); }

GrantedFile failed(const std::string& path, int error) {
  return GrantedFile::failed("failed to open file " + path + ": " + std::strerror(error), error);
}

int mode_flags(GrantedMode mode) {
  switch (mode) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    case GrantedMode::Read: return O_RDONLY | O_NONBLOCK | O_NOCTTY;
    // These flags only reopen an object that is already held, hence no O_CREAT.
    case GrantedMode::Write: return O_WRONLY | O_TRUNC;
    case GrantedMode::Append: return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}

bool is_regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void AccessGrants::grant_read(const fs::path& path) {
  if (is_folder(path)) {
    std::optional<NodeId> id = id_of(path, true);
    std::lock_guard lock(mutex_);
    // Granting again overwrites the recorded id, which is how a folder that was replaced becomes
    // usable again.
    if (id) read_trees_[normal(path)] = *id;
  } else {
    grant_read_file(path);
  }
}

void AccessGrants::grant_read_file(const fs::path& file) {
  std::optional<NodeId> id = id_of(file, true);
  if (!id) return;  // nothing there to read
  std::lock_guard lock(mutex_);
  // This also replaces an entry made by a scan, so a file the user hands over may from then on be
  // opened through a link.
  read_files_[normal(file).string()] = {Handed::ByUser, *id};
}

void AccessGrants::grant_found_file(const fs::path& file) {
  // Most finds lie below a granted folder, and every member of a ZIP names
  // the same archive: those need no look at the file itself.
  const fs::path text = normal(file);
  auto already_granted = [&] { return in_read_tree(text) || read_files_.count(text.string()) != 0; };
  {
    std::lock_guard lock(mutex_);
    if (already_granted()) return;
  }
  struct stat st {};
  // lstat sees a link as a link, so it is turned down here and its target is not granted.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::lock_guard lock(mutex_);
  // Asked again because the lock was free during lstat. Without this, an entry another thread made
  // ByUser in the meantime could be downgraded to ByScan.
  if (!already_granted()) read_files_[text.string()] = {Handed::ByScan, node_id(st)};
}

void AccessGrants::grant_write_file(const fs::path& file) {
  const fs::path text = normal(file);
  std::optional<NodeId> folder = is_folder(text.parent_path()) ? id_of(text.parent_path(), true) : std::nullopt;
  if (!folder) return;
  // Empty when nothing is there yet; open_save_pick then creates the file on first writing.
  std::optional<NodeId> existing = id_of(text, true);
  std::lock_guard lock(mutex_);
  save_picks_[text] = {*folder, existing};
}

void AccessGrants::grant_write_tree(const fs::path& folder) {
  std::optional<NodeId> id = is_folder(folder) ? id_of(folder, true) : std::nullopt;
  if (!id) return;
  std::lock_guard lock(mutex_);
  write_trees_[normal(folder)] = *id;
  // Needed as well because find looks only at read_trees_ for reading.
  read_trees_[normal(folder)] = *id;
}

// The caller must hold mutex_; locking it here would lock it twice.
bool AccessGrants::in_read_tree(const fs::path& text) const {
  for (const auto& [root, id] : read_trees_) {
    if (is_within(text, root)) return true;
  }
  return false;
}

AccessGrants::Target AccessGrants::find(const std::string& path, GrantedMode mode) const {
  const fs::path text = normal(path);
  Target target;
  std::lock_guard lock(mutex_);
  // Named files grant reading only. A save pick below serves every mode, so a file just written
  // can be read back.
  if (mode == GrantedMode::Read) {
    auto named = read_files_.find(text.string());
    if (named != read_files_.end()) target.named = named->second;
  }
  if (auto pick = save_picks_.find(text); !target.named && pick != save_picks_.end()) target.save = pick->second;
  if (target.named || target.save) return target;
  // The innermost granted folder that holds the path as written (".." is
  // applied while walking, as the kernel would).
  const std::vector<std::string> parts = path_components(path);
  const auto& trees = mode == GrantedMode::Read ? read_trees_ : write_trees_;
  std::size_t best = 0;
  for (const auto& [root, id] : trees) {
    std::vector<std::string> root_parts = path_components(root.string());
    if (root_parts.size() > parts.size() || !std::equal(root_parts.begin(), root_parts.end(), parts.begin())) continue;
    // Keeps the longest matching root: with "/a" and "/a/b" both granted, "/a/b/c.txt" is opened
    // from "/a/b" with "c.txt" as the rest.
    if (target.tree && root_parts.size() <= best) continue;
    best = root_parts.size();
    target.tree = Tree{root, id, std::vector<std::string>(parts.begin() + static_cast<std::ptrdiff_t>(best), parts.end())};
  }
  return target;
}

GrantedFile AccessGrants::open(const std::string& path, GrantedMode mode) {
  if (path.empty() || path.front() != '/') return refused(path);
  std::string text = path;
  int hops = 0;
  // Each round consumes a link or a ".." above a granted folder.
  for (int round = 0; round <= kMostLinks + static_cast<int>(path.size()); ++round) {
    Target target = find(text, mode);
    if (target.named) return open_named(normal(text), *target.named, path);
    if (target.save) return open_save_pick(normal(text), *target.save, mode, path);
    if (!target.tree) return refused(path);
    BeneathOpen opened = open_beneath(target.tree->root.string(), target.tree->id, target.tree->rest, mode, hops);
    if (opened.left_for) {
      // The new path gets no credit from the folder it came from: it goes through find again and
      // needs a grant of its own.
      text = *opened.left_for;
      continue;
    }
    if (opened.root_changed) return refused(path);
    if (opened.error) return failed(path, opened.error);
    GrantedFile file(opened.fd, opened.folder, std::move(opened.name));
    if (mode != GrantedMode::Read && !is_regular(file.fd())) return GrantedFile::failed("not a regular file: " + path);
    return file;
  }
  return failed(path, ELOOP);
}

GrantedFile AccessGrants::open_named(const fs::path& text, const NamedFile& named, const std::string& asked) const {
  // A file the user handed over opens through a link as handed over; one a
  // scan found never does.
  const bool by_user = named.handed == Handed::ByUser;
  // O_PATH takes hold of the object without opening it for data, so its identity is checked before
  // a device or FIFO is really opened.
  Descriptor held(::open(text.c_str(), O_PATH | O_CLOEXEC | (by_user ? 0 : O_NOFOLLOW)));
  if (held.get() < 0) return failed(asked, errno);
  struct stat st {};
  if (::fstat(held.get(), &st) != 0) return failed(asked, errno);
  // Together with O_PATH, O_NOFOLLOW yields a descriptor of the link itself and no error, so a
  // link has to be turned away here.
  if (S_ISLNK(st.st_mode) || node_id(st) != named.id) return refused(asked);
  int fd = reopen(held.get(), mode_flags(GrantedMode::Read));
  if (fd < 0) return failed(asked, errno);
  // Its folder, while the name there still leads to this very file.
  const std::string name = text.filename().string();
  // The folder is optional: if it cannot be opened, or the name leads elsewhere by now, the file
  // is still returned, with -1 for the folder.
  int folder = ::open(text.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat there {};
  if (folder >= 0 && (::fstatat(folder, name.c_str(), &there, by_user ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
                      node_id(there) != named.id)) {
    ::close(folder);
    folder = -1;
  }
  return GrantedFile(fd, folder, name);
}

GrantedFile AccessGrants::open_save_pick(const fs::path& text, const SavePick& pick, GrantedMode mode,
                                         const std::string& asked) {
  Descriptor folder(::open(text.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failed(asked, errno);
  // Once the folder's identity matches, the steps below go through its descriptor, so renaming or
  // replacing the path above it no longer matters.
  if (node_id_of_fd(folder.get()) != pick.folder) return refused(asked);
  const std::string name = text.filename().string();
  if (pick.file) {
    // The file the user chose to replace, or the one written there since.
    Descriptor held(::openat(folder.get(), name.c_str(), O_PATH | O_CLOEXEC));
    if (held.get() < 0) return failed(asked, errno);
    if (node_id_of_fd(held.get()) != *pick.file) return refused(asked);
    if (!is_regular(held.get())) return GrantedFile::failed("not a regular file: " + asked);
    // The identity and type checks must come first, because O_TRUNC empties the file as it opens.
    int fd = reopen(held.get(), mode_flags(mode));
    if (fd < 0) return failed(asked, errno);
    return GrantedFile(fd, folder.release(), name);
  }
  // The path was granted but its file is not made yet, so this is a plain failure and not a
  // refusal.
  if (mode == GrantedMode::Read) return failed(asked, ENOENT);
  // A new file: made here, never through a link put in its place.
  const int append = mode == GrantedMode::Append ? O_APPEND : 0;
  int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | append, 0644);
  // O_EXCL fails if anything has appeared under the name since the pick, and that counts as a
  // refusal.
  if (fd < 0) return errno == EEXIST || errno == ELOOP ? refused(asked) : failed(asked, errno);
  {
    std::lock_guard lock(mutex_);
    // Recording the new file's id sends later opens to the branch above; without it they would
    // meet O_EXCL and be refused. The entry is looked up again because clear() may have run while
    // the lock was free.
    if (auto found = save_picks_.find(text); found != save_picks_.end()) found->second.file = node_id_of_fd(fd);
  }
  return GrantedFile(fd, folder.release(), name);
}

void AccessGrants::clear() {
  std::lock_guard lock(mutex_);
  read_trees_.clear();
  write_trees_.clear();
  read_files_.clear();
  save_picks_.clear();
}

AccessGrants& access_grants() {
  // Made on first use and never destroyed, so threads still running at exit can go on using it.
  static AccessGrants* grants = new AccessGrants();
  return *grants;
}

GrantedFile open_granted(const std::string& path, GrantedMode mode) { return access_grants().open(path, mode); }

}  // namespace vx
