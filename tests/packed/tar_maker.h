// Builds tar streams byte by byte for tests (ustar or pre-POSIX headers, any
// type flag, exact end blocks) and gzip streams of one or more members.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_files.h"

namespace vx::testfiles {

struct TarEntry {
  std::string name;
  ByteVector data;
  char type = '0';
  std::string link;
  // The size the header states, when it is not the data's.
  std::optional<std::uint64_t> stated_size;
};

inline void put_octal(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  std::snprintf(reinterpret_cast<char*>(field), width, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
}

// One 512-byte header; `ustar` false gives the pre-POSIX form without magic.
inline ByteVector tar_header(const TarEntry& e, bool ustar = true) {
  ByteVector h(512, 0);
  std::memcpy(h.data(), e.name.data(), std::min<std::size_t>(e.name.size(), 100));
  put_octal(&h[100], 8, 0644);
  put_octal(&h[108], 8, 0);
  put_octal(&h[116], 8, 0);
  put_octal(&h[124], 12, e.stated_size ? *e.stated_size : e.type == '0' || e.type == '\0' || e.type == '7' ? e.data.size() : 0);
  put_octal(&h[136], 12, 0);
  h[156] = static_cast<std::uint8_t>(e.type);
  std::memcpy(&h[157], e.link.data(), std::min<std::size_t>(e.link.size(), 100));
  if (ustar) {
    std::memcpy(&h[257], "ustar\0" "00", 8);
  }
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t b : h) sum += b;
  std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

inline ByteVector make_tar(const std::vector<TarEntry>& entries, bool ustar = true) {
  ByteVector out;
  for (const TarEntry& e : entries) {
    ByteVector h = tar_header(e, ustar);
    out.insert(out.end(), h.begin(), h.end());
    if (e.type == '0' || e.type == '\0' || e.type == '7') {
      out.insert(out.end(), e.data.begin(), e.data.end());
      out.resize((out.size() + 511) / 512 * 512, 0);
    }
  }
  out.resize(out.size() + 1024, 0);  // the two end blocks, nothing after them
  return out;
}

inline ByteVector gzip_member(const ByteVector& data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  ByteVector out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<std::uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The data split into `members` gzip members one after another.
inline ByteVector gzip(const ByteVector& data, std::size_t members = 1) {
  ByteVector out;
  std::size_t step = (data.size() + members - 1) / members;
  for (std::size_t at = 0; at < data.size() || out.empty(); at += step) {
    ByteVector part(data.begin() + static_cast<std::ptrdiff_t>(std::min(at, data.size())),
                    data.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, data.size())));
    ByteVector m = gzip_member(part);
    out.insert(out.end(), m.begin(), m.end());
    if (step == 0) break;
  }
  return out;
}

}  // namespace vx::testfiles
