// WinZip AES members (AE-1 and AE-2, as 7-Zip, WinZip and bsdtar write them),
// read from their raw stored data: salt, password verifier, AES-CTR data with
// a little-endian counter, and a 10-byte HMAC-SHA1 code over that data.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::zipfile {

class WinZipAesReader {
 public:
  enum class Opened { Ok, WrongPassword, Damaged };

  // raw: the member opened with ZIP_FL_ENCRYPTED; raw_size its stored size;
  // key_bits 128, 192 or 256. Reads the salt and checks the verifier.
  WinZipAesReader(zip_file_t* raw, std::uint64_t raw_size, unsigned key_bits);
  ~WinZipAesReader();
  WinZipAesReader(const WinZipAesReader&) = delete;
  WinZipAesReader& operator=(const WinZipAesReader&) = delete;

  Opened open(std::string_view password, std::string& why);

  // Decrypts, authenticates and decompresses (stored or deflate) the data.
  // Fails, with the reason in why, as soon as the output runs past `declared`
  // bytes; checks the CRC when one is given.
  bool read(std::uint16_t method, std::uint64_t declared, std::optional<std::uint32_t> crc, std::vector<std::uint8_t>& out,
            std::string& why);

  static bool supports_method(std::uint16_t method) { return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE; }

 private:
  struct Keys;
  bool read_raw(std::uint8_t* into, std::size_t n, std::string& why);

  zip_file_t* raw_;
  std::uint64_t raw_left_;
  unsigned key_bytes_;
  Keys* keys_ = nullptr;
};

}  // namespace vx::zipfile
