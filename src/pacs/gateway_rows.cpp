/*
 * Cuts a gateway answer into rows of fields and turns the fields into UTF-8. split_gateway_rows
 * makes one pass over the bytes and copies no field data; decode_gateway_rows runs on its result
 * and copies every field into a string, so its rows no longer depend on the answer.
 */
#include "gateway_rows.h"

namespace vx::pacs {
namespace {

constexpr std::uint8_t kFieldMarker = 0x05;
constexpr std::uint8_t kRowEnd = 0x04;
constexpr std::size_t kHeaderBytes = 4;
// Five groups of seven bits make 35 bits, which is why the length is gathered in a 64-bit integer.
constexpr int kMaxLengthBytes = 5;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes are the longest form written, enough for Thai: 0xA1 becomes U+0E01 and is
    // written as E0 B8 81.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::vector<ByteRow> split_gateway_rows(std::span<const std::uint8_t> answer) {
  std::vector<ByteRow> rows;
  if (answer.size() <= kHeaderBytes) return rows;
  const std::size_t end = answer.size();
  ByteRow row;
  std::size_t at = kHeaderBytes;
  while (at < end) {
    std::uint8_t marker = answer[at];
    if (marker == kFieldMarker) {
      std::size_t pos = at + 1;
      std::uint64_t length = 0;
      bool complete = false;
      for (int i = 0; i < kMaxLengthBytes && pos < end; ++i) {
        std::uint8_t b = answer[pos++];
        // Each byte adds seven bits, and a set top bit announces another: 0x81 0x48 gives 1 * 128
        // + 72 = 200.
        length = (length << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
          complete = true;
          break;
        }
      }
      if (!complete) break;  // the answer ends inside the length, or the fifth byte asks for a sixth
      std::size_t room = end - pos;
      // A length beyond the end is cut to what is left, so the last field of a cut answer is kept
      // short. A length of zero still adds an empty field, which keeps later positions right.
      std::size_t take = length < room ? static_cast<std::size_t>(length) : room;
      row.push_back(answer.subspan(pos, take));
      at = pos + take;
    } else if (marker == kRowEnd) {
      if (!row.empty()) rows.push_back(std::move(row));
      // A moved-from vector has unspecified contents, so it is cleared before the next row.
      row.clear();
      // This may step past the end when the second byte is missing; the loop condition covers
      // that.
      at += 2;
    } else {
      ++at;
    }
  }
  // Keeps a last row whose end marker never came.
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

std::string decode_tis620(ByteField field) {
  std::string text;
  text.reserve(field.size());
  for (std::uint8_t b : field) {
    if (b >= 0xA1 && b <= 0xFB) {
      append_utf8(text, static_cast<char32_t>(b) + 0x0D60);
    } else {
      append_utf8(text, b);
    }
  }
  return text;
}

std::vector<TextRow> decode_gateway_rows(std::span<const std::uint8_t> answer) {
  std::vector<TextRow> rows;
  for (const ByteRow& row : split_gateway_rows(answer)) {
    TextRow text_row;
    text_row.reserve(row.size());
    for (const ByteField& field : row) text_row.push_back(decode_tis620(field));
    rows.push_back(std::move(text_row));
  }
  return rows;
}

}  // namespace vx::pacs
