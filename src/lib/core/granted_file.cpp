/*
 * Owns the two descriptors of an opened file, the file's own and its folder's, and closes them
 * when the object ends. A failed open is an object without descriptors that carries the reason
 * instead, so callers test ok() before they use it.
 */
#include "granted_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace vx {

GrantedFile::GrantedFile(int fd, int folder, std::string name) : fd_(fd), folder_(folder), name_(std::move(name)) {}

GrantedFile GrantedFile::refused(std::string error) {
  GrantedFile f;
  f.error_ = std::move(error);
  f.forbidden_ = true;
  return f;
}

GrantedFile GrantedFile::failed(std::string error, int code) {
  GrantedFile f;
  f.error_ = std::move(error);
  f.code_ = code;
  return f;
}

// Resetting both to -1 makes a second call harmless.
void GrantedFile::close_all() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = folder_ = -1;
}

GrantedFile::~GrantedFile() { close_all(); }

// The source is left with -1 in both descriptors, so its destructor closes nothing and each
// descriptor keeps one owner.
GrantedFile::GrantedFile(GrantedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)),
      forbidden_(other.forbidden_),
      code_(other.code_) {}

GrantedFile& GrantedFile::operator=(GrantedFile&& other) noexcept {
  if (this != &other) {
    close_all();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    error_ = std::move(other.error_);
    forbidden_ = other.forbidden_;
    code_ = other.code_;
  }
  return *this;
}

int GrantedFile::release() { return std::exchange(fd_, -1); }

GrantedFile open_unchecked(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return GrantedFile::failed("failed to open file " + path + ": " + std::strerror(errno), errno);
  std::filesystem::path p(path);
  // A bare name such as "a.rar" has no parent path, so its folder is the current directory. If
  // this open fails, folder is -1 and the file itself remains usable.
  int folder = ::open(p.has_parent_path() ? p.parent_path().c_str() : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return GrantedFile(fd, folder, p.filename().string());
}

}  // namespace vx
