// Parsed ZIP central directories, kept between calls so that reading every
// member of a large ZIP does not parse its directory once per member.
//
// A parsed directory holds no open file: each call opens the ZIP file afresh
// and lends the descriptor to the directory for that call only. A directory
// is reused only for the same file (device, inode), size and modification
// time, so a file changed on disk is parsed again.
#pragma once

#include <sys/types.h>
#include <zip.h>

#include <cstddef>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::zipfile {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity of(int fd);
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// One parsed directory; used by one call at a time.
class ZipDirectory {
 public:
  // Parses the directory of the file behind fd; on failure gives the reader's error.
  static std::unique_ptr<ZipDirectory> parse(int fd, const FileIdentity& identity, zip_error_t& error);
  ~ZipDirectory();
  ZipDirectory(const ZipDirectory&) = delete;
  ZipDirectory& operator=(const ZipDirectory&) = delete;

  // Reads go through fd until the next lend; -1 when the call is over.
  void lend(int fd);
  zip_t* zip() const { return zip_; }
  // The members' local header offsets, when the directory could be read for them.
  const std::optional<std::vector<std::uint64_t>>& local_offsets() const { return local_offsets_; }

  struct Source;

 private:
  ZipDirectory() = default;
  std::unique_ptr<Source> source_;
  zip_t* zip_ = nullptr;
  std::optional<std::vector<std::uint64_t>> local_offsets_;
};

inline constexpr std::size_t kCachedZipFiles = 4;
// The page reads up to four members of one ZIP at a time.
inline constexpr std::size_t kDirectoriesPerZipFile = 4;

class DirectoryCache {
 public:
  explicit DirectoryCache(std::size_t max_files = kCachedZipFiles,
                          std::size_t per_file = kDirectoriesPerZipFile)
      : max_files_(max_files), per_file_(per_file) {}

  // A parsed directory of that file, or null when none is idle.
  std::unique_ptr<ZipDirectory> take(const std::string& path, const FileIdentity& identity);
  // Keeps a directory for later calls, within the bounds.
  void give_back(const std::string& path, const FileIdentity& identity, std::unique_ptr<ZipDirectory> directory);
  std::size_t idle_count() const;

 private:
  struct Slot {
    std::string path;
    FileIdentity identity;
    std::vector<std::unique_ptr<ZipDirectory>> idle;
  };

  const std::size_t max_files_;
  const std::size_t per_file_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;  // most recently used first
};

}  // namespace vx::zipfile
