// The storage tables and the Part 10 writer's bytes.
#include <cstring>

#include <gtest/gtest.h>

#include "dataset.h"
#include "tables.h"

namespace vx::dimse {
namespace {

// Least significant byte first: 158, 0, 0, 0 gives 158. The caller makes sure that four bytes
// follow the offset.
std::uint32_t le32(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; }

TEST(Tables, EveryAcceptedTransferSyntaxIsKnownToTheDataSetLibrary) {
  for (auto ts : ACCEPTED_TRANSFER_SYNTAXES) EXPECT_TRUE(is_known_transfer_syntax(std::string(ts))) << ts;
  EXPECT_EQ(STORAGE_SOP_CLASSES.front(), "1.2.840.10008.5.1.4.1.1.1");
  EXPECT_EQ(STORAGE_SOP_CLASSES.back(), "1.2.840.10008.5.1.4.1.1.88.67");
  EXPECT_FALSE(is_storage_class(kVerification));
}

TEST(Part10, MetaHeaderGoldenBytes) {
  const std::string implementation = "1.2.826.0.1.3680043.10.1467.1";  // 29 characters
  ASSERT_EQ(implementation.size(), 29u);
  Bytes data = {0x08, 0x00, 0x16, 0x00, 'U', 'I', 2, 0, '1', 0};
  Bytes file = write_part10("1.2.840.10008.5.1.4.1.1.2", "1.2.3.4.5.6.7.8.9.10", "1.2.840.10008.1.2.1", data,
                            implementation);
  // Preamble 128, mark 4 and group length element 12 make 144; stopping here keeps the fixed
  // offsets below within the file.
  ASSERT_GT(file.size(), 144u);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(file[i], 0);
  EXPECT_EQ(std::memcmp(&file[128], "DICM", 4), 0);
  // The group length 158 counts what follows its own element: version 14, class 8 + 26, instance 8
  // + 20, transfer syntax 8 + 20, implementation UID 8 + 30, version name 8 + 8. Odd-length values
  // are counted with their padding byte.
  const Bytes head = {0x02, 0x00, 0x00, 0x00, 'U', 'L', 4, 0, 158, 0, 0, 0,
                      0x02, 0x00, 0x01, 0x00, 'O', 'B', 0, 0, 2, 0, 0, 0, 0x00, 0x01,
                      0x02, 0x00, 0x02, 0x00, 'U', 'I', 26, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin() + 132));
  EXPECT_EQ(le32(file, 140), 158u);
  std::string tail(file.end() - data.size() - 16, file.end() - data.size());
  // The explicit 16 keeps the NUL bytes, at which a plain literal would end. Text is padded with a
  // space, UIDs with NUL.
  EXPECT_EQ(tail, std::string("\x02\x00\x13\x00SH\x08\x00VELUMIX ", 16));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.end() - data.size()));
  EXPECT_EQ(file.size(), 144u + 158u + data.size());

  // The reader gets the meta group alone, from just after the mark to the last of its 158 bytes.
  FileMeta meta = read_file_meta(std::span(file).subspan(132, 12 + 158));
  EXPECT_EQ(meta.sop_class, "1.2.840.10008.5.1.4.1.1.2");
  EXPECT_EQ(meta.sop_instance, "1.2.3.4.5.6.7.8.9.10");
  EXPECT_EQ(meta.transfer_syntax, "1.2.840.10008.1.2.1");
}

TEST(Part10, UidsArePaddedToEvenLengthWithNul) {
  struct Case {
    std::string instance, syntax;
    std::string written_instance, written_syntax;
  };
  const std::string i25(25, '1'), i24(24, '1');
  // An odd length gains one NUL (25 to 26, 17 to 18), an even one stays, and a trailing space on a
  // given syntax is replaced by NUL.
  const Case cases[] = {
      {i25, "1.2.840.10008.1.2", i25 + '\0', std::string("1.2.840.10008.1.2\0", 18)},
      {i24, std::string("1.2.840.10008.1.2.1\0", 20), i24, std::string("1.2.840.10008.1.2.1\0", 20)},
      {i24, "1.2.840.10008.1.2.1 ", i24, std::string("1.2.840.10008.1.2.1\0", 20)},
  };
  for (const Case& c : cases) {
    Bytes file = write_part10("1.2", c.instance, c.syntax, {}, "1.2");
    std::size_t pos = 132 + 12 + 14 + 8 + 4;  // after group length, version and the class "1.2\0"
    auto value_at = [&](std::size_t at) {
      std::size_t n = file[at + 6] | file[at + 7] << 8;
      return std::string(file.begin() + at + 8, file.begin() + at + 8 + n);
    };
    EXPECT_EQ(value_at(pos), c.written_instance);
    // Steps over the 8-byte header and the padded value: in the first case from 170 to 170 + 8 +
    // 26 = 204.
    pos += 8 + c.written_instance.size();
    EXPECT_EQ(value_at(pos), c.written_syntax);
  }
  Bytes empty = write_part10("1.2", "1.3", "1.2.840.10008.1.2", {}, "1.2");
  EXPECT_EQ(empty.size(), 132u + 12u + le32(empty, 140));
}

}  // namespace
}  // namespace vx::dimse
