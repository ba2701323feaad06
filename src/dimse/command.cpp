/*
 * Writes and reads DICOM command sets as implicit little-endian elements: group, element, 32-bit
 * length, value. Encoding builds the body first, since the leading group length element states its
 * size. Parsing walks the elements in one pass and cleans text to valid UTF-8 on the way.
 */
#include "command.h"

#include <cstdio>

#include "failure.h"

namespace vx::dimse {
namespace {

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}

// The caller must make sure that at + 1 lies inside the span; nothing is checked here.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    std::uint8_t b = in[i];
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or an impossible
    // lead.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool ok = n > 0 && i + n <= in.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (in[i + k] & 0xC0) == 0x80;
    // C0 and C1 could only start overlong forms of ASCII.
    if (ok && n == 2) ok = b >= 0xC2;
    if (ok && n == 3) {
      std::uint32_t cp = (b & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6;
      // The last six bits are left out because both limits fall on multiples of 64. ED A0 80 gives
      // 0xD800, a surrogate, and is refused.
      ok = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok && n == 4) {
      std::uint32_t cp = (b & 0x07) << 18 | (in[i + 1] & 0x3F) << 12;
      ok = cp >= 0x10000 && cp <= 0x10FFFF;
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(&in[i]), n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // read.
      i += 1;
    }
  }
  return out;
}

std::string clean_text(std::span<const std::uint8_t> value) {
  std::string s = utf8_lossy(value);
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

Bytes encode_command(const std::vector<CommandElement>& elements) {
  Bytes body;
  for (const CommandElement& e : elements) {
    put16(body, 0x0000);
    put16(body, e.element);
    if (e.kind == CommandElement::Kind::US) {
      put32(body, 2);
      put16(body, e.value);
      continue;
    }
    // Values must have even length: a UID of 17 characters is written as 18 bytes, padded with a
    // null, other text with a space.
    std::size_t padded = e.text.size() + (e.text.size() % 2);
    put32(body, static_cast<std::uint32_t>(padded));
    body.insert(body.end(), e.text.begin(), e.text.end());
    if (padded != e.text.size()) body.push_back(e.kind == CommandElement::Kind::Uid ? '\0' : ' ');
  }
  Bytes out;
  out.reserve(12 + body.size());
  put16(out, 0x0000);
  put16(out, 0x0000);
  put32(out, 4);
  // Counts only what follows this 12-byte element.
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

CommandSet parse_command_set(std::span<const std::uint8_t> bytes) {
  CommandSet c;
  std::size_t pos = 0;
  // pos never passes the end, so the subtraction cannot wrap. Fewer than 8 bytes left over are
  // ignored.
  while (bytes.size() - pos >= 8) {
    std::uint16_t group = get16(bytes, pos);
    std::uint16_t element = get16(bytes, pos + 2);
    std::uint32_t length = static_cast<std::uint32_t>(get16(bytes, pos + 4)) |
                           static_cast<std::uint32_t>(get16(bytes, pos + 6)) << 16;
    pos += 8;
    // Comparing with what remains avoids the overflow that pos + length could bring.
    if (length > bytes.size() - pos) throw Failure("คำสั่ง DICOM ขาดหาย");
    auto value = bytes.subspan(pos, length);
    pos += length;
    if (group != 0x0000) continue;
    auto u16 = [&] { return value.size() >= 2 ? get16(value, 0) : std::uint16_t{0}; };
    switch (element) {
      case field::kAffectedSopClass: c.sop_class = clean_text(value); break;
      case field::kCommandField: c.command_field = u16(); break;
      case field::kMessageId: c.message_id = u16(); break;
      // Only the exact "no data set" value clears the flag; a value too short to read counts as a
      // data set following.
      case field::kDataSetType: c.has_data_set = value.size() < 2 || get16(value, 0) != kNoDataSet; break;
      case field::kStatus: c.status = u16(); break;
      case field::kErrorComment: c.error_comment = clean_text(value); break;
      case field::kAffectedSopInstance: c.sop_instance = clean_text(value); break;
      case field::kCompleted: c.completed = u16(); break;
      case field::kFailed: c.failed = u16(); break;
      default: break;
    }
  }
  return c;
}

std::string status_text(std::uint16_t status, const std::string& comment) {
  // "0x", four digits and the terminator take 7 bytes.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", status);
  std::string text = hex;
  if (!comment.empty()) text += " " + comment;
  return text;
}

}  // namespace vx::dimse
