/*
 * Lets libzip read a ZIP through a descriptor that changes from call to call, and pools the parsed
 * results. A call takes a directory out of the cache or parses one, lends it its descriptor,
 * reads, lends -1 and gives it back, so a directory in use is never in the cache. Slots are found
 * by path and checked by file identity, and their list order decides which file is dropped first.
 */
#include "directory_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "local_headers.h"

namespace vx::zipfile {

FileIdentity FileIdentity::of(int fd) {
  struct stat st {};
  FileIdentity id;
  // A failed fstat yields the default identity, all zeros, not an error.
  if (::fstat(fd, &st) != 0) return id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  return id;
}

// A read-only libzip source over whatever descriptor is lent to it.
struct ZipDirectory::Source {
  int fd = -1;
  zip_uint64_t size = 0;
  time_t modified = 0;
  zip_uint64_t offset = 0;
  zip_error_t error;

  // libzip hands back the pointer registered in parse, so the Source must keep its address as long
  // as the archive is open; holding it by unique_ptr ensures that.
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<Source*>(self)->handle(data, length, command);
  }

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        offset = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size;
        st->mtime = modified;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, length);
      case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(offset, size, data, length, &error);
        if (to < 0) return -1;
        offset = static_cast<zip_uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset);
      // Lists the commands handled above, ended by -1; no write command is among them, which fits
      // the read-only opening.
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t read(char* data, zip_uint64_t length) {
    // Between two calls fd is -1, so a stray read fails with EBADF instead of reaching whatever
    // file has reused the number.
    if (fd < 0) {
      zip_error_set(&error, ZIP_ER_READ, EBADF);
      return -1;
    }
    if (offset >= size) return 0;
    // Reads stop at the size seen when the directory was parsed: with size 100 and offset 90, a
    // request for 64 bytes is cut to 10.
    if (length > size - offset) length = size - offset;
    for (;;) {
      // pread leaves the descriptor's own position alone, which duplicated descriptors share; the
      // position that counts is offset.
      ssize_t n = ::pread(fd, data, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        zip_error_set(&error, ZIP_ER_READ, errno);
        return -1;
      }
      offset += static_cast<zip_uint64_t>(n);
      return n;
    }
  }
};

std::unique_ptr<ZipDirectory> ZipDirectory::parse(int fd, const FileIdentity& identity, zip_error_t& error) {
  std::unique_ptr<ZipDirectory> directory(new ZipDirectory());
  directory->source_ = std::make_unique<Source>();
  Source& source = *directory->source_;
  zip_error_init(&source.error);
  source.fd = fd;
  source.size = static_cast<zip_uint64_t>(identity.size);
  source.modified = identity.modified.tv_sec;
  zip_source_t* zs = zip_source_function_create(&Source::call, &source, &error);
  if (!zs) return nullptr;
  directory->zip_ = zip_open_from_source(zs, ZIP_RDONLY, &error);
  if (!directory->zip_) {
    // libzip owns the source only after a successful open, so it is freed here on failure, while
    // the Source it calls back still exists.
    zip_source_free(zs);
    return nullptr;
  }
  // A missing result does not fail the parse; it only leaves the local headers unchecked.
  directory->local_offsets_ = local_header_offsets(fd);
  return directory;
}

ZipDirectory::~ZipDirectory() {
  // Discarding the archive still calls into the Source, so it must come before source_ is
  // destroyed.
  if (zip_) zip_discard(zip_);
  if (source_) zip_error_fini(&source_->error);
}

void ZipDirectory::lend(int fd) {
  source_->fd = fd;
  // Drops an error left by the previous call, so that it is not reported as this one's.
  zip_error_clear(zip_);
}

std::unique_ptr<ZipDirectory> DirectoryCache::take(const std::string& path, const FileIdentity& identity) {
  std::unique_ptr<ZipDirectory> taken;
  std::list<Slot> stale;  // closed after the lock is released
  std::lock_guard lock(mutex_);
  for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
    if (slot->path != path) continue;
    if (!(slot->identity == identity)) {
      // The file changed on disk: its old directories are of no use.
      stale.splice(stale.end(), slots_, slot);
      return nullptr;
    }
    // With all directories of the file in use, null is returned and the caller parses another; the
    // slot still moves to the front as recently used.
    if (!slot->idle.empty()) {
      taken = std::move(slot->idle.back());
      slot->idle.pop_back();
    }
    slots_.splice(slots_.begin(), slots_, slot);
    return taken;
  }
  return nullptr;
}

void DirectoryCache::give_back(const std::string& path, const FileIdentity& identity,
                               std::unique_ptr<ZipDirectory> directory) {
  std::unique_ptr<ZipDirectory> dropped;  // closed after the lock is released
  std::list<Slot> evicted;
  {
    std::lock_guard lock(mutex_);
    auto slot = slots_.begin();
    while (slot != slots_.end() && slot->path != path) ++slot;
    // The identity given back last wins the slot. A directory of an older file state can do no
    // harm here, since take compares identities again.
    if (slot != slots_.end() && !(slot->identity == identity)) {
      evicted.splice(evicted.end(), slots_, slot);
      slot = slots_.end();
    }
    if (slot == slots_.end()) {
      // New slots enter at the front, so the trimming below takes the least recently used: with a
      // limit of 4 files, a fifth path evicts the one at the back.
      slots_.push_front(Slot{path, identity, {}});
      slot = slots_.begin();
    } else {
      slots_.splice(slots_.begin(), slots_, slot);
    }
    // With the default limit of 4, a fifth directory of the same file is closed rather than kept.
    if (slot->idle.size() < per_file_) {
      slot->idle.push_back(std::move(directory));
    } else {
      dropped = std::move(directory);
    }
    while (slots_.size() > max_files_) evicted.splice(evicted.end(), slots_, std::prev(slots_.end()));
  }
}

std::size_t DirectoryCache::idle_count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const Slot& slot : slots_) n += slot.idle.size();
  return n;
}

}  // namespace vx::zipfile
