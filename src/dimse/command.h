// DIMSE command sets: encoding (implicit VR little endian, group length
// first), parsing of the fields this program reads, and status texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vx::dimse {

using Bytes = std::vector<std::uint8_t>;

namespace field {
constexpr std::uint16_t kAffectedSopClass = 0x0002;
constexpr std::uint16_t kCommandField = 0x0100;
constexpr std::uint16_t kMessageId = 0x0110;
constexpr std::uint16_t kRespondedTo = 0x0120;
constexpr std::uint16_t kMoveDestination = 0x0600;
constexpr std::uint16_t kPriority = 0x0700;
constexpr std::uint16_t kDataSetType = 0x0800;
constexpr std::uint16_t kStatus = 0x0900;
constexpr std::uint16_t kErrorComment = 0x0902;
constexpr std::uint16_t kAffectedSopInstance = 0x1000;
constexpr std::uint16_t kCompleted = 0x1021;
constexpr std::uint16_t kFailed = 0x1022;
}  // namespace field

namespace command {
constexpr std::uint16_t kStoreRq = 0x0001;
constexpr std::uint16_t kStoreRsp = 0x8001;
constexpr std::uint16_t kGetRq = 0x0010;
constexpr std::uint16_t kGetRsp = 0x8010;
constexpr std::uint16_t kFindRq = 0x0020;
constexpr std::uint16_t kFindRsp = 0x8020;
constexpr std::uint16_t kMoveRq = 0x0021;
constexpr std::uint16_t kMoveRsp = 0x8021;
constexpr std::uint16_t kEchoRq = 0x0030;
constexpr std::uint16_t kEchoRsp = 0x8030;
}  // namespace command

constexpr std::uint16_t kNoDataSet = 0x0101;
constexpr std::uint16_t kDataSetFollows = 0x0000;

struct CommandElement {
  enum class Kind { Uid, Text, US };
  std::uint16_t element = 0;
  Kind kind = Kind::US;
  std::string text;
  std::uint16_t value = 0;

  static CommandElement uid(std::uint16_t element, std::string text) { return {element, Kind::Uid, std::move(text), 0}; }
  static CommandElement str(std::uint16_t element, std::string text) { return {element, Kind::Text, std::move(text), 0}; }
  static CommandElement us(std::uint16_t element, std::uint16_t value) { return {element, Kind::US, {}, value}; }
};

struct CommandSet {
  std::string sop_class;
  std::uint16_t command_field = 0;
  std::uint16_t message_id = 0;
  bool has_data_set = false;
  std::uint16_t status = 0;
  std::string error_comment;
  std::string sop_instance;
  std::optional<std::uint16_t> completed;
  std::optional<std::uint16_t> failed;
};

// The elements in the order given, after the group length (0000,0000).
Bytes encode_command(const std::vector<CommandElement>& elements);

// Throws Failure("คำสั่ง DICOM ขาดหาย") when an element runs past the end.
CommandSet parse_command_set(std::span<const std::uint8_t> bytes);

// "0x" and four upper-case hex digits, then a space and the comment if any.
std::string status_text(std::uint16_t status, const std::string& comment = {});
inline std::string status_text(const CommandSet& c) { return status_text(c.status, c.error_comment); }

inline bool is_pending(std::uint16_t status) { return status == 0xFF00 || status == 0xFF01; }
inline bool is_warning(std::uint16_t status) { return (status & 0xF000) == 0xB000; }

}  // namespace vx::dimse
