/*
 * Checks how a gateway answer is cut into rows and fields, and how the field bytes become UTF-8
 * text. Answers are built by hand as a four-byte header, then 0x05 with a length and data for a
 * field, and 0x04 with one further byte for a row end. The tables cover cut-off and odd input,
 * while the random round trip sets the splitter against the row_stream generator. Fields are
 * compared through as_text, which copies them into strings.
 */
#include "gateway_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "row_stream.h"

namespace vx::pacs {
namespace {

using testing::row_stream;

// The header differs from the E, V, S, 1 that the transport test expects, so these cases pass only
// if the splitter does not insist on particular header bytes.
Bytes with_header(std::initializer_list<int> items) {
  Bytes out{'H', 'D', 'R', '!'};
  for (int b : items) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The fields point into the answer, so they are copied while it is alive. GeneratorRoundTrip
// relies on this, since its answer is a temporary.
std::vector<std::vector<std::string>> as_text(const std::vector<ByteRow>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const ByteRow& row : rows) {
    std::vector<std::string> fields;
    for (const ByteField& f : row) fields.emplace_back(f.begin(), f.end());
    out.push_back(fields);
  }
  return out;
}

TEST(SplitRows, Table) {
  using Rows = std::vector<std::vector<std::string>>;
  // Lengths carry seven bits a byte, highest group first, with the top bit meaning that another
  // byte follows: 0x81 0x00 is 1 * 128 + 0 = 128.
  Bytes long_field = with_header({0x05, 0x81, 0x00});
  long_field.insert(long_field.end(), 128, 'z');
  long_field.push_back(0x04);
  long_field.push_back(0x00);
  struct Case {
    const char* name;
    Bytes answer;
    Rows rows;
  };
  // Broken input yields what was read so far instead of an error. A declared length beyond the end
  // is cut to the bytes left, so length 10 with two bytes remaining gives "xy", while an
  // unfinished or over-long length ends the splitting.
  const Case cases[] = {
      {"empty", {}, {}},
      {"header only", {'H', 'D', 'R', '!'}, {}},
      {"one field", with_header({0x05, 0x03, 'a', 'b', 'c', 0x04, 0x00}), {{"abc"}}},
      {"unended last row", with_header({0x05, 1, 'a', 0x05, 1, 'b', 0x04, 0x00, 0x05, 1, 'c'}), {{"a", "b"}, {"c"}}},
      {"row ends without fields", with_header({0x04, 0x00, 0x04, 0x00}), {}},
      {"two-byte length", long_field, {{std::string(128, 'z')}}},
      {"five-byte length", with_header({0x05, 0x80, 0x80, 0x80, 0x80, 0x01, 'q', 0x04, 0x00}), {{"q"}}},
      {"sixth length byte asked for", with_header({0x05, 1, 'a', 0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 'x'}),
       {{"a"}}},
      {"answer ends inside a length", with_header({0x05, 1, 'a', 0x05, 0x81}), {{"a"}}},
      {"marker is the last byte", with_header({0x05, 1, 'a', 0x05}), {{"a"}}},
      {"field longer than the rest", with_header({0x05, 1, 'a', 0x04, 0x00, 0x05, 10, 'x', 'y'}), {{"a"}, {"xy"}}},
      {"byte after a row end is skipped", with_header({0x05, 1, 'a', 0x04, 0x05, 0x05, 1, 'b'}), {{"a"}, {"b"}}},
      {"markers inside data", with_header({0x05, 3, 0x04, 0x05, 0x04, 0x04, 0x00}), {{"\x04\x05\x04"}}},
      {"stray bytes between items", with_header({0x00, 0x07, 0x05, 1, 'a', 0x99, 0x04, 0x00}), {{"a"}}},
      {"empty field", with_header({0x05, 0x00, 0x05, 1, 'b', 0x04, 0x00}), {{"", "b"}}},
      {"row end as the last byte", with_header({0x05, 1, 'a', 0x04}), {{"a"}}},
      {"huge declared length", with_header({0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}), {{"x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(as_text(split_gateway_rows(c.answer)), c.rows) << c.name;
}

TEST(SplitRows, FieldsPointIntoTheAnswer) {
  Bytes answer = with_header({0x05, 2, 'h', 'i', 0x04, 0x00});
  auto rows = split_gateway_rows(answer);
  ASSERT_EQ(rows.size(), 1u);
  // Offset 6 is four header bytes, the field marker and one length byte.
  EXPECT_EQ(rows[0][0].data(), answer.data() + 6);
}

TEST(DecodeTis620, Table) {
  struct Case {
    Bytes in;
    std::string out;
  };
  // Bytes 0xA1 to 0xFB map to U+0E01 to U+0E5B by adding 0xD60; bytes outside that range keep
  // their value as the code point, so 0xA0 becomes U+00A0.
  const Case cases[] = {
      {{0xA1, 0xE0, 0xFB}, "\u0E01\u0E40\u0E5B"},
      {{0x41, 0xA0, 0xFC}, "A\u00A0\u00FC"},
      {{0x80, 0xFF, 0x00}, std::string("\u0080\u00FF\0", 5)},
      {{0xDB, 0xDE}, "\u0E3B\u0E3E"},  // undefined in TIS-620, mapped the same way
      {{0xCA, 0xC1, 0xAA, 0xD2, 0xC2}, "สมชาย"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_tis620(c.in), c.out);
}

TEST(DecodeRows, ThaiRowsComeBackAsWritten) {
  const std::vector<std::vector<std::string>> rows = {
      {"สมชาย^ใจดี", "1.2.3.4.5", ""}, {"CT สมอง", "\u00A0x"}};
  std::vector<std::vector<std::string>> encoded;
  for (const auto& row : rows) {
    std::vector<std::string> fields;
    for (const auto& f : row) fields.push_back(testing::tis620(f));
    encoded.push_back(fields);
  }
  EXPECT_EQ(decode_gateway_rows(row_stream(encoded)), rows);
}

TEST(SplitRows, GeneratorRoundTrip) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240105);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<std::string>> rows(random() % 6);
    for (auto& row : rows) {
      // At least one field per row: a row end without fields produces no row, so an empty row
      // could not come back.
      row.resize(1 + random() % 8);
      for (auto& field : row) {
        // Lengths across the one-, two- and three-byte length forms.
        std::size_t length = std::array<std::size_t, 6>{0, 1, 127, 128, 300, 20000}[random() % 6];
        field.resize(length);
        // About one byte in eight is forced to 0x04 or 0x05, so that data full of marker values
        // must be skipped by length.
        for (char& c : field) c = static_cast<char>(random() % 8 == 0 ? 0x04 + random() % 2 : random());
      }
    }
    EXPECT_EQ(as_text(split_gateway_rows(row_stream(rows))), rows) << "round " << round;
  }
}

}  // namespace
}  // namespace vx::pacs
