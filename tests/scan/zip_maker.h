// Writes ZIP files for tests with libzip: members in a chosen order, folder
// members, stored or deflated.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "test_files.h"

namespace vx::testfiles {

struct ZipMember {
  std::string name;  // ending in "/" for a folder member
  ByteVector bytes;
  bool stored = false;
};

inline void make_zip(const fs::path& file, const std::vector<ZipMember>& members) {
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const ZipMember& m : members) {
    zip_int64_t index;
    if (!m.name.empty() && m.name.back() == '/') {
      index = zip_dir_add(zip, m.name.substr(0, m.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(zip, m.bytes.data(), m.bytes.size(), 0);
      index = zip_file_add(zip, m.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index >= 0 && m.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) throw std::runtime_error("cannot add " + m.name);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
}

}  // namespace vx::testfiles
