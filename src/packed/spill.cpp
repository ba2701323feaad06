/*
 * Keeps appended bytes in a temporary file and reads ranges of them back. Writes and reads here
 * give explicit offsets, so the descriptor's own position plays no part; size_ alone says where
 * the data ends and the next append goes.
 */
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace vx::packed {
namespace {

constexpr const char* kNamePrefix = "unpacked-";

bool write_all_at(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t offset) {
  // pwrite may take fewer bytes than asked, so pointer, count and offset move on together until
  // nothing is left. A result of 0 counts as failure, since retrying it could loop forever.
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    offset += static_cast<std::uint64_t>(w);
  }
  return true;
}

}  // namespace

std::shared_ptr<SpillFile> SpillFile::create(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path named =
        folder / (kNamePrefix + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // O_EXCL turns a name that already exists into a failure instead of opening that file.
    fd = ::open(named.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    ::unlink(named.c_str());
  }
  return std::make_shared<SpillFile>(fd);
}

SpillFile::~SpillFile() { ::close(fd_); }

bool SpillFile::append(std::span<const std::uint8_t> bytes) {
  if (!write_all_at(fd_, bytes.data(), bytes.size(), size_)) {
    // A failed write may have left some bytes past size_, which has not moved yet. With 100 bytes
    // held and 40 of 60 new ones written, this cuts back to 100.
    truncate(size_);
    return false;
  }
  size_ += bytes.size();
  return true;
}

void SpillFile::truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) size_ = size;
}

bool SpillFile::read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out) const {
  out.resize(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t r = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // A range that runs past the end of the file fails here; out already has its full length then,
    // so its content counts only on true.
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::shared_ptr<const OpenFile> SpillFile::reader() const {
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_shared<const OpenFile>(fd);
}

void remove_stale_spill_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with(kNamePrefix)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace vx::packed
