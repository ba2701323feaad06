// Data sets through the library: identifier order, text values with the
// Thai repair, re-encoding, transfer syntaxes.
#include <gtest/gtest.h>

#include "dataset.h"
#include "failure.h"

namespace vx::dimse {
namespace {

const std::string kExplicit = "1.2.840.10008.1.2.1";
const std::string kImplicit = "1.2.840.10008.1.2";

// An explicit VR little endian data set with one element per (tag, VR, raw value).
Bytes raw_dataset(const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string, std::string>>& elements) {
  // Works for VRs with a 16-bit length and for values that fit it; a VR such as OB would need the
  // longer header. Elements are written in the order given, so the caller must list them by
  // ascending tag.
  Bytes b;
  for (const auto& [g, e, vr, value] : elements) {
    std::string v = value;
    // Values are padded to even length, with NUL for UIDs and a blank for other text.
    if (v.size() % 2) v += vr == "UI" ? '\0' : ' ';
    b.insert(b.end(), {std::uint8_t(g), std::uint8_t(g >> 8), std::uint8_t(e), std::uint8_t(e >> 8),
                       std::uint8_t(vr[0]), std::uint8_t(vr[1]), std::uint8_t(v.size()), std::uint8_t(v.size() >> 8)});
    b.insert(b.end(), v.begin(), v.end());
  }
  return b;
}

TEST(Dataset, KeysAreWrittenInAscendingTagOrder) {
  Bytes b = encode_keys({{0x0010, 0x0020, "LO", "000012345"}, {0x0020, 0x000D, "UI", ""}, {0x0008, 0x0020, "DA", ""},
                         {0x0008, 0x0052, "CS", "STUDY"}},
                        kExplicit);
  std::vector<std::pair<int, int>> tags;
  // Steps through the elements by their headers: tag in bytes 0 to 3, VR in 4 and 5, length in 6
  // and 7. An empty value moves on by 8.
  for (std::size_t pos = 0; pos + 8 <= b.size();) {
    tags.emplace_back(b[pos] | b[pos + 1] << 8, b[pos + 2] | b[pos + 3] << 8);
    pos += 8 + (b[pos + 6] | b[pos + 7] << 8);
  }
  EXPECT_EQ(tags, (std::vector<std::pair<int, int>>{{8, 0x20}, {8, 0x52}, {0x10, 0x20}, {0x20, 0x0D}}));
}

TEST(Dataset, TextValuesAreCleanedAndThaiIsRepairedWithoutACharacterSet) {
  struct Case {
    std::string raw;
    bool declares_charset;
    std::string expected;
  };
  // The same bytes A1 A2 are read as Thai U+0E01 U+0E02 without a character set and as Latin
  // U+00A1 U+00A2 with one. Undeclared Latin text is converted too: E9 becomes U+0E49.
  const Case cases[] = {
      {"CT\\MR", false, "CT\\MR"},
      {std::string("ABC \0", 5), false, "ABC"},
      {"\xA1\xA2", false, "\u0E01\u0E02"},
      {"\xA1\xA2", true, "\u00A1\u00A2"},
      {"Jos\xE9", false, "Jos\u0E49"},
      {"\xCA\xC1\xAA\xD2\xC2^\xE3\xA8\xB4\xD5", false, "สมชาย^ใจดี"},
      {"  SMITH  ", false, "SMITH"},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string, std::string>> elements;
    // Goes in first because 0008,0005 sorts before the name's tag.
    if (c.declares_charset) elements.emplace_back(0x0008, 0x0005, "CS", "ISO_IR 100");
    elements.emplace_back(0x0010, 0x0010, "LO", c.raw);
    Identifier id = Identifier::read(raw_dataset(elements), kExplicit);
    EXPECT_EQ(id.text(0x0010, 0x0010), c.expected) << c.raw;
    EXPECT_EQ(id.text(0x0010, 0x0020), "");
  }
}

TEST(Dataset, ThaiRepairLeavesTextWithCharactersAboveLatinAlone) {
  EXPECT_EQ(repair_thai("\u00E9\u0E01"), "\u00E9\u0E01");
  EXPECT_EQ(repair_thai("plain"), "plain");
  // FB is the highest byte with a Thai counterpart, U+0E5B, and the no-break space stays as it is.
  // FC has none, so the next text is left whole.
  EXPECT_EQ(repair_thai("\u00FB\u00A0"), "\u0E5B\u00A0");
  EXPECT_EQ(repair_thai("\u00FC\u00A0"), "\u00FC\u00A0");
}

TEST(Dataset, ReencodingBetweenLittleEndiansKeepsTheValues) {
  Bytes explicit_set = raw_dataset({{0x0008, 0x0018, "UI", "1.2.3.4"}, {0x0010, 0x0010, "PN", "DOE^JANE"}});
  Bytes implicit_set = reencode(explicit_set, kExplicit, kImplicit);
  EXPECT_NE(implicit_set, explicit_set);
  EXPECT_EQ(implicit_set[4], 8);  // 32-bit length where the VR stood
  Identifier id = Identifier::read(implicit_set, kImplicit);
  EXPECT_EQ(id.text(0x0010, 0x0010), "DOE^JANE");
  // Going back restores the original bytes, padding included.
  EXPECT_EQ(reencode(implicit_set, kImplicit, kExplicit), explicit_set);
}

TEST(Dataset, TransferSyntaxLookup) {
  // The NUL that pads a UID of 19 characters is dropped before the lookup. The blank in the next
  // case is not, and the message repeats it.
  EXPECT_EQ(transfer_syntax_by_uid(std::string("1.2.840.10008.1.2.1\0", 20)), kExplicit);
  try {
    transfer_syntax_by_uid("1.2.3.4 ");
    FAIL();
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "transfer syntax ที่ไม่รู้จัก: 1.2.3.4 ");
  }
  // The length says 64 bytes and none follow, so reading must fail instead of returning a partial
  // data set.
  EXPECT_THROW(Identifier::read(Bytes{0x08, 0x00, 0x18, 0x00, 'U', 'I', 0x40, 0}, kExplicit), Failure);
}

}  // namespace
}  // namespace vx::dimse
