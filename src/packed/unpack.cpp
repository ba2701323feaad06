/*
 * Tells an archive's kind from its first bytes and hands it to RAR, tar or single-file gzip
 * unpacking. Whatever is not RAR is read through a chain of file, optional gunzip and capped
 * reader, and a 512-byte probe of that data looks for a tar header. The capped reader and the
 * unpackers share the limit flag by reference, which lets them tell a spent allowance from a
 * broken stream.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access.h"
#include "packed_parts.h"
#include "streams.h"

namespace vx::packed {
namespace {

constexpr std::size_t kKindProbeBytes = 7;
constexpr std::size_t kTarProbeBytes = 512;
constexpr std::uint8_t kRarMagic[6] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};

UnpackResult failure(std::string text) {
  UnpackResult result;
  result.error = std::move(text);
  return result;
}

// Reads until n bytes or the end; -1 on failure.
long read_fully(ByteStream& stream, std::uint8_t* into, std::size_t n) {
  std::size_t got = 0;
  // A stream may give less than asked, so this repeats; data shorter than n yields a short count,
  // not an error.
  while (got < n) {
    long r = stream.read(into + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

// A gzip file that holds one file: its name is the archive's without ".gz".
UnpackResult unpack_single_gzip(CappedReader& stream, std::vector<std::uint8_t> head, const std::string& display,
                                const UnpackOptions& options, const bool& limit_hit) {
  UnpackResult result;
  std::optional<std::string> name = options.keep_name(file_stem_of(display));
  // Name and head are judged before more is decompressed; a refusal gives an empty result without
  // an error.
  if (!name || !options.accept(head)) return result;
  // The one entry stops at once where it passes what the caller can take:
  // nothing else follows it.
  const std::uint64_t cap = options.max_entry_bytes;
  const std::uint64_t stop = options.page_limit ? std::min(cap, *options.page_limit) : cap;
  EntryData data(options, head.size());
  if (!data.append(head)) return failure(read_failed_message(display, kSpillFailed));
  std::vector<std::uint8_t> chunk(1u << 20);
  while (data.size() <= stop) {
    // Asks for up to one byte beyond stop, which shows whether the entry passes it. With stop at
    // 100 and 100 bytes held, one more byte is asked for: if it comes, the size is 101 and the
    // loop ends; if not, the entry fits.
    auto room = static_cast<std::size_t>(std::min<std::uint64_t>(stop + 1 - data.size(), chunk.size()));
    long got = stream.read(chunk.data(), room);
    if (got < 0) {
      if (limit_hit) return failure(size_limit_message(display, options.max_total_bytes));
      return failure(read_failed_message(display, stream.error()));
    }
    if (got == 0) break;
    if (!data.append(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)))) {
      return failure(read_failed_message(display, kSpillFailed));
    }
  }
  // The cap is tested before the page limit because passing it is an error, while passing only the
  // page limit lists the entry without its data. With a cap of 1000 and a page limit of 300,
  // reading stops at 301, passes this test and is listed below.
  if (data.size() > cap) return failure(size_limit_message(display, cap));
  if (options.max_entries == 0) {
    result.truncated = true;
    return result;
  }
  if (data.size() > stop) {
    PageRoom(options).list_over(result, std::move(*name));
    return result;
  }
  result.entries.push_back({std::move(*name), data.keep()});
  return result;
}

}  // namespace

UnpackResult unpack_archive(const GrantedFile& archive, const std::string& path,
                            const std::optional<std::string>& password, const UnpackOptions& options) {
  const std::string display = display_name_of(path);
  if (!archive.ok()) {
    const int code = archive.system_error();
    return failure(open_failed_message(display, code ? std::strerror(code) : archive.error()));
  }
  // Regular files only, read without blocking: a FIFO never hangs an unpacking.
  int fd = ::fcntl(archive.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return failure(open_failed_message(display, std::strerror(errno)));
  // FileStream closes its descriptor, so it owns the duplicate and the archive's own stays open.
  FileStream file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(open_failed_message(display, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) {
    return failure(open_failed_message(display, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }

  std::uint8_t kind[kKindProbeBytes];
  ssize_t got;
  do {
    // pread leaves the file position alone, so the stream's first read does not miss the probed
    // bytes.
    got = ::pread(fd, kind, sizeof kind, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return failure(open_failed_message(display, std::strerror(errno)));
  // The length is tested first, as a shorter file leaves part of kind unset.
  if (got >= 6 && std::memcmp(kind, kRarMagic, 6) == 0) return unpack_rar(archive, path, password, options);
  const bool gzip = got >= 2 && kind[0] == 0x1F && kind[1] == 0x8B;

  bool limit_hit = false;
  std::optional<GzipStream> gunzip;
  if (gzip) gunzip.emplace(file);
  ByteStream& decompressed = gunzip ? static_cast<ByteStream&>(*gunzip) : file;
  CappedReader capped(decompressed, options.max_total_bytes, limit_hit);

  std::vector<std::uint8_t> head(kTarProbeBytes);
  // The probe is read through the cap and so counts against the allowance; a longer stream with an
  // allowance under 512 already fails here.
  long probed = read_fully(capped, head.data(), head.size());
  if (probed < 0) {
    if (limit_hit) return failure(size_limit_message(display, options.max_total_bytes));
    return failure(read_failed_message(display, capped.error()));
  }
  head.resize(static_cast<std::size_t>(probed));

  if (is_tar_header(head)) {
    // The tar reader needs the header again; replayed bytes are not charged a second time.
    capped.replay(std::move(head));
    return unpack_tar(capped, display, options, limit_hit);
  }
  if (gzip) return unpack_single_gzip(capped, std::move(head), display, options, limit_hit);
  return failure(display + " ไม่ใช่ไฟล์ RAR, tar หรือ gzip ที่เปิดได้");
}

UnpackResult unpack_granted_archive(const std::string& path, const std::optional<std::string>& password,
                                    const UnpackOptions& options) {
  GrantedFile archive = open_granted(path, GrantedMode::Read);
  // A forbidden path returns its own text as it is, without the open-failed wording that
  // unpack_archive puts around other errors.
  if (archive.forbidden()) return failure(archive.error());
  return unpack_archive(archive, path, password, options);
}

}  // namespace vx::packed
