// Small helpers for tests that need files on disk: a temporary folder that
// removes itself, DICOM-like files ("DICM" at offset 128) and plain files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::testfiles {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// Owns one folder for its lifetime. Copying is deleted because two owners would both remove the
// same folder.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string, and
    // it holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "vx-files-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempDir() {
    // The error code overloads keep filesystem failures from throwing out of the destructor.
    std::error_code ec;
    // A test may have taken rights away from the root folder; without them its entries could not
    // be listed or removed.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return root_; }
  fs::path operator/(const fs::path& p) const { return root_ / p; }

 private:
  fs::path root_;
};

// 128 bytes of preamble, "DICM", then `payload` bytes drawn from the seed.
inline ByteVector dicom_bytes(std::size_t payload = 64, unsigned seed = 1) {
  ByteVector bytes(128, 0);
  bytes.insert(bytes.end(), {'D', 'I', 'C', 'M'});
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  // The cast keeps the low 8 bits of each draw.
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < payload; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

inline void write_bytes(const fs::path& file, const ByteVector& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void write_text(const fs::path& file, const std::string& text) {
  write_bytes(file, ByteVector(text.begin(), text.end()));
}

inline void write_dicom(const fs::path& file, unsigned seed = 1) { write_bytes(file, dicom_bytes(64, seed)); }

// A file that cannot be opened yields an empty vector, the same result as an empty file.
inline ByteVector read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vx::testfiles
