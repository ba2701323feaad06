/*
 * Keeps the UID tables of storage classes and transfer syntaxes with their lookups, and builds
 * Part 10 files in memory. The writer fills the meta group in a buffer of its own, because the
 * group's length has to stand in front of it, then joins preamble, marker, length element, group
 * and data set. The helpers append to the buffer they are given, so the order of calls is the
 * order of bytes in the file.
 */
#include "tables.h"

#include <algorithm>

#include "failure.h"

namespace vx::dimse {

// The size is part of the type and repeated in the header, so a new UID means changing both. A
// size larger than the list would leave empty entries, and an empty UID would then be found.
const std::array<std::string_view, 37> STORAGE_SOP_CLASSES = {
    "1.2.840.10008.5.1.4.1.1.1",        "1.2.840.10008.5.1.4.1.1.1.1",      "1.2.840.10008.5.1.4.1.1.1.1.1",
    "1.2.840.10008.5.1.4.1.1.1.2",      "1.2.840.10008.5.1.4.1.1.1.2.1",    "1.2.840.10008.5.1.4.1.1.1.3",
    "1.2.840.10008.5.1.4.1.1.2",        "1.2.840.10008.5.1.4.1.1.2.1",      "1.2.840.10008.5.1.4.1.1.3.1",
    "1.2.840.10008.5.1.4.1.1.4",        "1.2.840.10008.5.1.4.1.1.4.1",      "1.2.840.10008.5.1.4.1.1.6.1",
    "1.2.840.10008.5.1.4.1.1.7",        "1.2.840.10008.5.1.4.1.1.7.1",      "1.2.840.10008.5.1.4.1.1.7.2",
    "1.2.840.10008.5.1.4.1.1.7.3",      "1.2.840.10008.5.1.4.1.1.7.4",      "1.2.840.10008.5.1.4.1.1.12.1",
    "1.2.840.10008.5.1.4.1.1.12.1.1",   "1.2.840.10008.5.1.4.1.1.12.2",     "1.2.840.10008.5.1.4.1.1.12.2.1",
    "1.2.840.10008.5.1.4.1.1.13.1.3",   "1.2.840.10008.5.1.4.1.1.20",       "1.2.840.10008.5.1.4.1.1.128",
    "1.2.840.10008.5.1.4.1.1.130",      "1.2.840.10008.5.1.4.1.1.481.1",    "1.2.840.10008.5.1.4.1.1.77.1.1",
    "1.2.840.10008.5.1.4.1.1.77.1.1.1", "1.2.840.10008.5.1.4.1.1.77.1.4",   "1.2.840.10008.5.1.4.1.1.77.1.4.1",
    "1.2.840.10008.5.1.4.1.1.77.1.5.1", "1.2.840.10008.5.1.4.1.1.104.1",    "1.2.840.10008.5.1.4.1.1.88.11",
    "1.2.840.10008.5.1.4.1.1.88.22",    "1.2.840.10008.5.1.4.1.1.88.33",    "1.2.840.10008.5.1.4.1.1.88.59",
    "1.2.840.10008.5.1.4.1.1.88.67",
};

const std::array<std::string_view, 17> ACCEPTED_TRANSFER_SYNTAXES = {
    "1.2.840.10008.1.2.1",     "1.2.840.10008.1.2",       "1.2.840.10008.1.2.4.70",  "1.2.840.10008.1.2.4.57",
    "1.2.840.10008.1.2.4.50",  "1.2.840.10008.1.2.4.51",  "1.2.840.10008.1.2.4.80",  "1.2.840.10008.1.2.4.81",
    "1.2.840.10008.1.2.4.90",  "1.2.840.10008.1.2.4.91",  "1.2.840.10008.1.2.5",     "1.2.840.10008.1.2.4.100",
    "1.2.840.10008.1.2.4.102", "1.2.840.10008.1.2.4.103", "1.2.840.10008.1.2.4.104", "1.2.840.10008.1.2.4.105",
    "1.2.840.10008.1.2.4.106",
};

// Compares the whole text, so a UID that still carries its padding is not found.
bool is_storage_class(std::string_view uid) {
  return std::find(STORAGE_SOP_CLASSES.begin(), STORAGE_SOP_CLASSES.end(), uid) != STORAGE_SOP_CLASSES.end();
}

bool is_accepted_transfer_syntax(std::string_view uid) {
  return std::find(ACCEPTED_TRANSFER_SYNTAXES.begin(), ACCEPTED_TRANSFER_SYNTAXES.end(), uid) !=
         ACCEPTED_TRANSFER_SYNTAXES.end();
}

namespace {

// Low byte first, whatever the machine's own order: 0x0010 is written as 10 00.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Writes the short explicit form: tag, two letters of VR, 16-bit length, value. The 17 characters
// of "1.2.840.10008.1.2" get one pad byte, so the length is 18 (12 00) and the element takes 26
// bytes.
void put_short_element(Bytes& b, std::uint16_t element, const char* vr, std::string value, char pad) {
  if (value.size() % 2) value.push_back(pad);
  // Checked after padding: a value of 65535 bytes has grown to 65536 by now and is refused rather
  // than cut to a length of 0.
  if (value.size() > 0xFFFF) throw Failure("file meta value too long");
  put16(b, 0x0002);
  put16(b, element);
  b.push_back(static_cast<std::uint8_t>(vr[0]));
  b.push_back(static_cast<std::uint8_t>(vr[1]));
  put16(b, static_cast<std::uint16_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}

}  // namespace

Bytes write_part10(const std::string& sop_class, const std::string& sop_instance, const std::string& transfer_syntax,
                   std::span<const std::uint8_t> data_set, const std::string& implementation_class_uid) {
  // A syntax taken from a data element may carry padding. It is stripped here and, for an odd
  // length, put back as the NUL that a UI value needs.
  std::string syntax = transfer_syntax;
  while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' ')) syntax.pop_back();

  Bytes group;
  // (0002,0001) OB 00 01: two reserved bytes and a 32-bit length.
  put16(group, 0x0002);
  put16(group, 0x0001);
  // The length 2 fills four bytes, low byte first, and the last two bytes are the version value
  // itself.
  group.insert(group.end(), {'O', 'B', 0, 0, 2, 0, 0, 0, 0x00, 0x01});
  put_short_element(group, 0x0002, "UI", sop_class, '\0');
  put_short_element(group, 0x0003, "UI", sop_instance, '\0');
  put_short_element(group, 0x0010, "UI", syntax, '\0');
  put_short_element(group, 0x0012, "UI", implementation_class_uid, '\0');
  put_short_element(group, 0x0013, "SH", std::string(IMPLEMENTATION_VERSION_NAME), ' ');

  Bytes out;
  // The 12 is the group length element: tag 4, VR 2, length 2, value 4.
  out.reserve(128 + 4 + 12 + group.size() + data_set.size());
  out.resize(128, 0);
  out.insert(out.end(), {'D', 'I', 'C', 'M'});
  put16(out, 0x0002);
  put16(out, 0x0000);
  out.insert(out.end(), {'U', 'L', 4, 0});
  // Counts the bytes after the length element, not its own 12, so a reader can skip from there
  // straight to the data set.
  std::uint32_t length = static_cast<std::uint32_t>(group.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), group.begin(), group.end());
  out.insert(out.end(), data_set.begin(), data_set.end());
  return out;
}

}  // namespace vx::dimse
