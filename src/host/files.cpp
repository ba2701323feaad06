#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access.h"

namespace vx::host {
namespace {

std::string os_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::variant<GrantedFile, Answer> open_granted_file(const std::string& path) {
  if (!access_grants().may_read(path)) return Answer::error("forbidden path: " + path);
  // Regular files only, opened without blocking: a FIFO or device never hangs a read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Answer::error(os_error("failed to open file", path));
  auto file = std::make_shared<const OpenFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Answer::error("not a regular file: " + path);
  return GrantedFile{std::move(file), static_cast<std::size_t>(st.st_size)};
}

Answer read_granted_file(const std::string& path) {
  auto opened = open_granted_file(path);
  if (Answer* error = std::get_if<Answer>(&opened)) return std::move(*error);
  GrantedFile& granted = std::get<GrantedFile>(opened);
  if (granted.size >= kLargeFileAnswer) return Answer::file(granted.file, granted.size);
  int fd = granted.file->fd();
  Bytes data(granted.size + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Answer::error(os_error("failed to read file", path));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return Answer::bytes(std::move(data));
}

Answer write_granted_file(const std::string& path, std::span<const std::uint8_t> data) {
  if (!access_grants().may_write(path)) return Answer::error("forbidden path: " + path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Answer::error(os_error("failed to open file", path));
  bool ok = write_all(fd, data);
  std::string why = ok ? "" : os_error("failed to write file", path);
  ::close(fd);
  return ok ? Answer::null() : Answer::error(why);
}

Answer OpenFiles::open(const std::string& path, bool append) {
  if (!access_grants().may_write(path)) return Answer::error("forbidden path: " + path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return Answer::error(os_error("failed to open file", path));
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_++;
  fds_[rid] = fd;
  return Answer::json(rid);
}

Answer OpenFiles::write(std::uint64_t rid, std::span<const std::uint8_t> data) {
  int fd;
  {
    std::lock_guard lock(mutex_);
    auto it = fds_.find(rid);
    if (it == fds_.end()) return Answer::error("unknown resource id " + std::to_string(rid));
    fd = it->second;
  }
  if (!write_all(fd, data)) return Answer::error(std::string("failed to write file: ") + std::strerror(errno));
  return Answer::json(data.size());
}

Answer OpenFiles::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = fds_.find(rid);
  if (it == fds_.end()) return Answer::error("unknown resource id " + std::to_string(rid));
  ::close(it->second);
  fds_.erase(it);
  return Answer::null();
}

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace vx::host
