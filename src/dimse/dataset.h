// What the DICOM network code needs of the data-set library (DCMTK's
// dcmdata), behind plain types: transfer syntaxes by UID, identifiers
// written and read, data sets re-encoded, file meta read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vx::dimse {

using Bytes = std::vector<std::uint8_t>;

// The UID without trailing NULs and white space when the library knows it;
// otherwise Failure("transfer syntax ที่ไม่รู้จัก: <uid as given>").
std::string transfer_syntax_by_uid(const std::string& uid);
// Whether the library knows the transfer syntax (padding removed).
bool is_known_transfer_syntax(const std::string& uid);

struct Key {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  const char* vr = "LO";
  std::string value;
};

// A data set of the keys (ascending tag order, a later key replacing an
// earlier one), encoded without preamble or meta in the transfer syntax.
Bytes encode_keys(const std::vector<Key>& keys, const std::string& transfer_syntax);

// A data set read from bytes; its text values are available by tag.
class Identifier {
 public:
  Identifier(Identifier&&) noexcept;
  Identifier& operator=(Identifier&&) noexcept;
  ~Identifier();

  // Throws Failure with the library's text when the bytes cannot be read.
  static Identifier read(std::span<const std::uint8_t> bytes, const std::string& transfer_syntax);

  // The value as UTF-8 text (several values joined with "\"), trailing NULs
  // and spaces removed, trimmed. A declared Specific Character Set decodes
  // it (code extensions included); TIS-620 bytes of a data set that declares
  // no character set come back as Thai. Empty when absent or not a plain value.
  std::string text(std::uint16_t group, std::uint16_t element) const;

 private:
  struct Impl;
  explicit Identifier(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The data set read in one transfer syntax and written in another.
Bytes reencode(std::span<const std::uint8_t> data, const std::string& from, const std::string& to);

struct FileMeta {
  std::string sop_class;
  std::string sop_instance;
  std::string transfer_syntax;
};

// Reads the file meta group that starts at `bytes` (explicit VR little
// endian); values without trailing NULs and white space.
FileMeta read_file_meta(std::span<const std::uint8_t> bytes);

// Moves the Latin-1 reading of TIS-620 into the Thai block: when the text
// (UTF-8) has a character from U+00A1 to U+00FB and none above U+00FF,
// each such character moves up by 0x0D60.
std::string repair_thai(const std::string& utf8);

}  // namespace vx::dimse
