/*
 * Carries out file reads and writes for paths that pass open_granted, and turns each result or
 * failure into an Answer. Reads go through open_granted_file, which hands on an open regular file;
 * small files are then read into memory and large ones passed on open. Streamed writes use
 * OpenFiles: open gives an id, write and close take it, and a mutex guards the table behind the
 * ids.
 */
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

// The kernel may take fewer bytes than offered, so this goes on from where the last write stopped.
// Empty data succeeds without a write. On failure errno is left for the caller's message, and part
// of the data may already be written.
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

std::variant<ReadableFile, Answer> open_granted_file(const std::string& path) {
  // Regular files only, opened without blocking: a FIFO or device never hangs a read.
  GrantedFile granted = open_granted(path, GrantedMode::Read);
  if (!granted.ok()) return Answer::error(granted.error());
  auto file = std::make_shared<const OpenFile>(granted.release());
  struct stat st {};
  // The check asks the open descriptor, not the path, so it describes the very file that will be
  // read even if the path is replaced meanwhile.
  if (::fstat(file->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return Answer::error("not a regular file: " + path);
  return ReadableFile{std::move(file), static_cast<std::size_t>(st.st_size)};
}

Answer read_granted_file(const std::string& path) {
  auto opened = open_granted_file(path);
  if (Answer* error = std::get_if<Answer>(&opened)) return std::move(*error);
  ReadableFile& granted = std::get<ReadableFile>(opened);
  // The limit itself counts as large: 262144 bytes are answered as the open file, 262143 are read
  // below.
  if (granted.size >= kLargeFileAnswer) return Answer::file(granted.file, granted.size);
  int fd = granted.file->fd();
  // The spare byte leaves room for the read that reports the end. A 10-byte file gets an 11-byte
  // buffer: one read fills 10, the next returns 0. It also keeps the size above zero, so doubling
  // works for a file that was empty and has grown.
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

Answer read_granted_files(const std::vector<std::string>& paths) {
  // Checked before anything is opened, so a list of 65 paths opens none of them.
  if (paths.size() > kMostFilesAtOnce) {
    return Answer::error("too many files at once: " + std::to_string(paths.size()) + " (at most " +
                         std::to_string(kMostFilesAtOnce) + ")");
  }
  std::vector<FileAnswer> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    auto opened = open_granted_file(path);
    if (Answer* error = std::get_if<Answer>(&opened)) {
      // A failure takes its place in the list, so the entries stay in the order of the paths.
      files.push_back(FileAnswer{nullptr, 0, error->error_text()});
    } else {
      ReadableFile& granted = std::get<ReadableFile>(opened);
      files.push_back(FileAnswer{std::move(granted.file), granted.size, {}});
    }
  }
  return Answer::files(std::move(files));
}

Answer write_granted_file(const std::string& path, std::span<const std::uint8_t> data) {
  GrantedFile file = open_granted(path, GrantedMode::Write);
  if (!file.ok()) return Answer::error(file.error());
  if (!write_all(file.fd(), data)) return Answer::error(os_error("failed to write file", path));
  return Answer::null();
}

Answer OpenFiles::open(const std::string& path, bool append) {
  GrantedFile file = open_granted(path, append ? GrantedMode::Append : GrantedMode::Write);
  if (!file.ok()) return Answer::error(file.error());
  int fd = file.release();
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only go up, so the id of a closed file is not handed out again.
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
  // With the entry gone, a second close of the same id gets the error above instead of closing a
  // descriptor number that may be in use again.
  fds_.erase(it);
  return Answer::null();
}

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. A cut-off or malformed escape, as in "100%" or "%zz",
    // is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For "%E0" this is 14 * 16 + 0 = 224, one byte of a UTF-8 sequence; the following escapes
        // add the rest.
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
