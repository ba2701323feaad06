/*
 * Stacks byte sources: a file, gzip decompression over another stream, and a cap over either. The
 * outer stages hold the inner one by reference, so it must outlive them, and they copy its error
 * text outward when it fails. A read may give fewer bytes than asked without being at the end, so
 * callers loop until 0 or -1.
 */
#include "streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vx::packed {

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

long FileStream::read(std::uint8_t* into, std::size_t n) {
  // The file is read only once the buffer is used up. With 8192 bytes buffered and 512 of them
  // taken, a request for 10000 gives the remaining 7680.
  if (start_ == end_) {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(std::strerror(errno));
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (got == 0) return 0;
  }
  std::size_t take = std::min(n, end_ - start_);
  std::memcpy(into, buffer_.data() + start_, take);
  start_ += take;
  return static_cast<long>(take);
}

long long FileStream::skip(std::uint64_t n) {
  if (start_ < end_) {
    // What the buffer holds first; the caller asks again for the rest.
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - start_));
    start_ += take;
    return static_cast<long long>(take);
  }
  struct stat st {};
  // The buffer is empty here, so the descriptor's position is also the stream's position and a
  // relative seek lands right. Where the position cannot be told, 0 sends the caller back to
  // reading.
  off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0 || ::fstat(fd_, &st) != 0) return 0;
  // Never past the end: a member cut short is read to its end and reported.
  std::uint64_t left = st.st_size > here ? static_cast<std::uint64_t>(st.st_size - here) : 0;
  std::uint64_t step = std::min(n, left);
  if (step == 0) return 0;
  if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) < 0) return fail(std::strerror(errno));
  return static_cast<long long>(step);
}

GzipStream::GzipStream(ByteStream& inner) : inner_(inner) {
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer around the data.
  if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) ended_ = true;
}

GzipStream::~GzipStream() { inflateEnd(&z_); }

long GzipStream::read(std::uint8_t* into, std::size_t n) {
  if (!error_.empty()) return -1;
  if (n == 0) return 0;
  z_.next_out = into;
  z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
  const uInt wanted = z_.avail_out;
  // Goes on until at least one byte comes out, because a return of 0 would mean the end: a header
  // or an empty member uses up input without giving output.
  while (z_.avail_out == wanted && !ended_) {
    if (z_.avail_in == 0) {
      long got = inner_.read(input_.data(), input_.size());
      if (got < 0) return fail(inner_.error());
      if (got == 0) {
        // The stream may end only between members.
        if (in_member_) return fail("unexpected end of gzip stream");
        ended_ = true;
        break;
      }
      z_.next_in = input_.data();
      z_.avail_in = static_cast<uInt>(got);
    }
    if (!in_member_) {
      // inflateReset leaves next_in and avail_in alone, so bytes behind a member's end in the same
      // input block start the next member.
      inflateReset(&z_);
      in_member_ = true;
    }
    int status = inflate(&z_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      in_member_ = false;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return fail(z_.msg ? z_.msg : "corrupt gzip stream");
    }
  }
  return static_cast<long>(wanted - z_.avail_out);
}

long CappedReader::read(std::uint8_t* into, std::size_t n) {
  if (at_ < head_.size()) {
    std::size_t take = std::min(n, head_.size() - at_);
    std::memcpy(into, head_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }
  if (allowance_ > 0) {
    long got = inner_.read(into, static_cast<std::size_t>(std::min<std::uint64_t>(n, allowance_)));
    if (got < 0) return fail(inner_.error());
    allowance_ -= static_cast<std::uint64_t>(got);
    return got;
  }
  // The allowance is spent, so one byte is asked for to see whether the stream goes on. With an
  // allowance of 100, a stream of 100 bytes ends normally and one of 101 fails.
  std::uint8_t one;
  long got = inner_.read(&one, 1);
  if (got < 0) return fail(inner_.error());
  if (got == 0) return 0;
  limit_hit_ = true;
  return fail("unpacked size limit");
}

long long CappedReader::skip(std::uint64_t n) {
  if (at_ < head_.size()) {
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, head_.size() - at_));
    at_ += take;
    return static_cast<long long>(take);
  }
  // Past the allowance the bytes are read, so that the limit is told as it is.
  std::uint64_t ask = std::min(n, allowance_);
  if (ask == 0) return 0;
  long long got = inner_.skip(ask);
  if (got < 0) return fail(inner_.error());
  allowance_ -= static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace vx::packed
