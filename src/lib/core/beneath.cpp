#include "beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>

namespace vx {
namespace {

// The folders walked so far, from the granted one down; closed at the end.
class FolderStack {
 public:
  explicit FolderStack(int root) { fds_.push_back(root); }
  ~FolderStack() {
    for (int fd : fds_) ::close(fd);
  }
  FolderStack(const FolderStack&) = delete;
  FolderStack& operator=(const FolderStack&) = delete;
  int top() const { return fds_.back(); }
  bool at_root() const { return fds_.size() == 1; }
  void push(int fd) { fds_.push_back(fd); }
  void pop() {
    ::close(fds_.back());
    fds_.pop_back();
  }
  // A descriptor of the top folder that outlives the stack.
  int dup_top() const { return ::fcntl(top(), F_DUPFD_CLOEXEC, 0); }

 private:
  std::vector<int> fds_;
};

int final_flags(GrantedMode mode) {
  // Never blocks on a FIFO or device; never follows a link (read below).
  const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case GrantedMode::Read: return common | O_RDONLY;
    case GrantedMode::Write: return common | O_WRONLY | O_CREAT | O_TRUNC;
    case GrantedMode::Append: return common | O_WRONLY | O_CREAT | O_APPEND;
  }
  return common | O_RDONLY;
}

std::string joined(const std::filesystem::path& base, const std::deque<std::string>& rest) {
  std::filesystem::path p = base;
  for (const std::string& c : rest) p /= c;
  return p.string();
}

// The text of a link opened with O_PATH | O_NOFOLLOW.
std::optional<std::string> link_text(int link) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

std::optional<NodeId> node_id_of_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return node_id(st);
}

std::vector<std::string> path_components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string c = path.substr(at, slash - at);
    if (!c.empty() && c != ".") out.push_back(std::move(c));
    at = slash + 1;
  }
  return out;
}

BeneathOpen open_beneath(const std::string& root, NodeId root_id, std::vector<std::string> components,
                         GrantedMode mode, int& hops) {
  BeneathOpen out;
  auto fail = [&out](int error) {
    out.error = error;
    return std::move(out);
  };
  // The granted folder as the user handed it (it may itself be a link),
  // and still the very folder that was granted.
  int root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return fail(errno);
  FolderStack folders(root_fd);
  if (node_id_of_fd(root_fd) != root_id) {
    out.root_changed = true;
    return out;
  }

  std::deque<std::string> rest(components.begin(), components.end());
  // Reads a link met at `name` and puts its target in place of it.
  auto follow = [&](int link) -> bool {
    std::optional<std::string> target = link_text(link);
    ::close(link);
    if (++hops > kMostLinks) {
      out.error = ELOOP;
      return false;
    }
    if (!target) {
      out.error = ENOENT;
      return false;
    }
    if (target->front() == '/') {
      out.left_for = joined(*target, rest);
      return false;
    }
    std::vector<std::string> parts = path_components(*target);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    return true;
  };

  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      if (folders.at_root()) {
        out.left_for = joined(std::filesystem::path(root).parent_path(), rest);
        return out;
      }
      folders.pop();
      continue;
    }
    if (!rest.empty()) {
      int fd = ::openat(folders.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return fail(errno);
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
      }
      if (S_ISLNK(st.st_mode)) {
        if (!follow(fd)) return out;
      } else if (S_ISDIR(st.st_mode)) {
        folders.push(fd);
      } else {
        ::close(fd);
        return fail(ENOTDIR);
      }
      continue;
    }
    int fd = ::openat(folders.top(), name.c_str(), final_flags(mode), 0644);
    if (fd >= 0) {
      out.fd = fd;
      out.folder = folders.dup_top();
      out.name = std::move(name);
      return out;
    }
    int error = errno;
    if (error != ELOOP) return fail(error);
    // A link: read it and walk on where it leads.
    int link = ::openat(folders.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return fail(errno);
    struct stat st {};
    if (::fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
      ::close(link);
      return fail(error);
    }
    if (!follow(link)) return out;
  }
  // The path names a granted folder, or one below it: readable as a folder.
  if (mode != GrantedMode::Read) return fail(EISDIR);
  int fd = ::openat(folders.top(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  out.fd = fd;
  return out;
}

}  // namespace vx
