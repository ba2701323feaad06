// The byte streams that tar and gzip archives are read through: the file
// with an 8 KiB buffer, gzip decompression of every member in turn, and the
// allowance that caps how much decompressed data the tar reader may consume.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::packed {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to n bytes; 0 at the end of the stream; -1 on failure, see error().
  virtual long read(std::uint8_t* into, std::size_t n) = 0;
  // Passes over up to n bytes without reading them; how many it passed over
  // (0 when it cannot: they are to be read instead); -1 on failure.
  virtual long long skip(std::uint64_t) { return 0; }
  const std::string& error() const { return error_; }

 protected:
  long fail(std::string why) {
    error_ = std::move(why);
    return -1;
  }
  std::string error_;
};

// Reads a descriptor it owns, through an 8 KiB buffer; skips by seeking.
class FileStream : public ByteStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override;
  long read(std::uint8_t* into, std::size_t n) override;
  long long skip(std::uint64_t n) override;

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(8 * 1024);
  std::size_t start_ = 0, end_ = 0;
};

// Decompresses a stream of one or more gzip members as one continuous stream.
class GzipStream : public ByteStream {
 public:
  explicit GzipStream(ByteStream& inner);
  ~GzipStream() override;
  long read(std::uint8_t* into, std::size_t n) override;

 private:
  ByteStream& inner_;
  z_stream z_{};
  std::vector<std::uint8_t> input_ = std::vector<std::uint8_t>(32 * 1024);
  bool in_member_ = false;  // a member has begun and not yet ended
  bool ended_ = false;
};

// Gives back the probed head first, then the inner stream while the
// allowance lasts. Once it is spent, a stream that goes on sets the limit
// flag and fails with "unpacked size limit"; one that ends there is fine.
// Bytes skipped count against the allowance like bytes read.
class CappedReader : public ByteStream {
 public:
  CappedReader(ByteStream& inner, std::uint64_t allowance, bool& limit_hit)
      : inner_(inner), allowance_(allowance), limit_hit_(limit_hit) {}
  long read(std::uint8_t* into, std::size_t n) override;
  long long skip(std::uint64_t n) override;
  // The bytes already read, to be given back before the rest.
  void replay(std::vector<std::uint8_t> head) {
    head_ = std::move(head);
    at_ = 0;
  }

 private:
  ByteStream& inner_;
  std::uint64_t allowance_;
  bool& limit_hit_;
  std::vector<std::uint8_t> head_;
  std::size_t at_ = 0;
};

}  // namespace vx::packed
