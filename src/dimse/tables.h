// The storage classes and transfer syntaxes this program accepts from the
// network, and the writer of Part 10 files in memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::dimse {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kVerification = "1.2.840.10008.1.1";
constexpr std::string_view kExplicitLittle = "1.2.840.10008.1.2.1";
constexpr std::string_view kImplicitLittle = "1.2.840.10008.1.2";
constexpr std::string_view kStudyRootFind = "1.2.840.10008.5.1.4.1.2.2.1";
constexpr std::string_view kStudyRootMove = "1.2.840.10008.5.1.4.1.2.2.2";
constexpr std::string_view kStudyRootGet = "1.2.840.10008.5.1.4.1.2.2.3";

// Explicit, then implicit VR little endian.
inline const std::vector<std::string> BASIC_TRANSFER_SYNTAXES = {std::string(kExplicitLittle),
                                                                  std::string(kImplicitLittle)};

extern const std::array<std::string_view, 37> STORAGE_SOP_CLASSES;
extern const std::array<std::string_view, 17> ACCEPTED_TRANSFER_SYNTAXES;

// The product name in upper case and one space.
constexpr std::string_view IMPLEMENTATION_VERSION_NAME = "VELUMIX ";

bool is_storage_class(std::string_view uid);
bool is_accepted_transfer_syntax(std::string_view uid);

// A Part 10 file: preamble, "DICM", the file meta group (version, class,
// instance, transfer syntax, implementation UID and name), then the data
// set byte for byte.
Bytes write_part10(const std::string& sop_class, const std::string& sop_instance, const std::string& transfer_syntax,
                   std::span<const std::uint8_t> data_set, const std::string& implementation_class_uid);

}  // namespace vx::dimse
