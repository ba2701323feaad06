// Text of C-FIND answers in the character set the archive declares: names
// in single-byte sets, UTF-8 and GB18030, the standard's own examples of the
// ISO 2022 code extensions (Japanese, Korean, Chinese) byte for byte, the
// forms archives send in practice, and bytes that no set can read.
#include <gtest/gtest.h>

#include "character_sets.h"
#include "dataset.h"
#include "text_examples.h"

namespace vx::dimse {
namespace {

using namespace text_examples;

// An explicit VR little endian identifier holding a Specific Character Set
// and one element of the given VR.
Bytes identifier(const std::string& character_set, std::uint16_t group, std::uint16_t element, const std::string& vr,
                 std::string value) {
  Bytes b;
  auto put = [&](std::uint16_t g, std::uint16_t e, const std::string& v_r, std::string v) {
    if (v.size() % 2) v += ' ';
    b.insert(b.end(), {std::uint8_t(g), std::uint8_t(g >> 8), std::uint8_t(e), std::uint8_t(e >> 8),
                       std::uint8_t(v_r[0]), std::uint8_t(v_r[1]), std::uint8_t(v.size()), std::uint8_t(v.size() >> 8)});
    b.insert(b.end(), v.begin(), v.end());
  };
  put(0x0008, 0x0005, "CS", character_set);
  put(group, element, vr, std::move(value));
  return b;
}

struct Example {
  const char* what;
  std::string character_set;
  std::string raw;
  std::string expected;
};

// Patient names in the single-byte sets, UTF-8 and GB18030, and the
// standard's Japanese, Korean and Chinese examples, read from an identifier
// as the study search reads them.
TEST(CharacterSets, PersonNamesInEachCharacterSet) {
  const Example examples[] = {
      {"Latin-1", "ISO_IR 100", kLatin1, "Buc^Jérôme"},
      {"Greek", "ISO_IR 126", "\xC4\xE9\xEF\xED\xF5\xF3\xE9\xEF\xF2", "Διονυσιος"},
      {"Cyrillic", "ISO_IR 144", "\xBB\xEE\xDA\xE1\xD5\xDC\xD1\xE3\xE0\xD3", "Люксембург"},
      {"Thai", "ISO_IR 166", kThai, "สมชาย^ใจดี"},
      {"UTF-8", "ISO_IR 192", kUtf8, "Wang^XiaoDong=王^小東="},
      {"GB18030", "GB18030", kGb18030, "Wang^XiaoDong=王^小东="},
      {"Japanese, JIS X 0208 by escape sequences", "\\ISO 2022 IR 87", kJapanese, "Yamada^Tarou=山田^太郎=やまだ^たろう"},
      {"Japanese, half-width katakana in G1, kanji back to romaji", "ISO 2022 IR 13\\ISO 2022 IR 87", kJapaneseHalfWidth,
       "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
      {"Korean, KS X 1001 designated before every group", "\\ISO 2022 IR 149", kKorean, "Hong^Gildong=洪^吉洞=홍^길동"},
      {"Chinese, GB 2312 designated to G1", "\\ISO 2022 IR 58", kChinese, "Zhang^XiaoDong=张^小东="},
  };
  for (const Example& e : examples) {
    Identifier id = Identifier::read(identifier(e.character_set, 0x0010, 0x0010, "PN", e.raw), "1.2.840.10008.1.2.1");
    EXPECT_EQ(id.text(0x0010, 0x0010), e.expected) << e.what;
  }
}

// What archives send besides the standard's forms: the designation left
// out, a code-extension set named as the only value, Shift_JIS under
// JIS X 0201.
TEST(CharacterSets, FormsArchivesSend) {
  const Example examples[] = {
      {"Korean without a designation", "\\ISO 2022 IR 149", "\xB1\xE8\xC8\xF1\xC1\xDF", "김희중"},
      {"Korean named alone, upper half in KS X 1001", "ISO 2022 IR 149", "\xB1\xE8\xC8\xF1\xC1\xDF", "김희중"},
      {"Chinese named alone, upper half in GB 2312", "ISO 2022 IR 58", "\xD5\xC5^\xD0\xA1\xB6\xAB", "张^小东"},
      {"Japanese named alone, escape sequences as usual", "ISO 2022 IR 87", jis(kYamada) + "^" + jis(kTarou),
       "山田^太郎"},
      {"Shift_JIS kanji under JIS X 0201", "ISO_IR 13", "\x8E\x52\x93\x63^\x91\xBE\x98\x59", "山田^太郎"},
      {"Thai with its code-extension name and no designation", "\\ISO 2022 IR 166", kThai, "สมชาย^ใจดี"},
      {"JIS X 0212 designated to G0", "\\ISO 2022 IR 159", kEsc + "$(D\x30\x21" + kEsc + "(B", "丂"},
  };
  for (const Example& e : examples) {
    EXPECT_EQ(decode_declared_text(e.raw, e.character_set, Delimiters::PersonName), e.expected) << e.what;
  }
}

TEST(CharacterSets, DelimitersAndBytesNoSetReads) {
  struct Case {
    const char* what;
    std::string character_set;
    std::string raw;
    Delimiters delimiters;
    std::string expected;
  };
  const std::string replacement = "\uFFFD";
  auto replaced = [&](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += replacement;
    return r;
  };
  const Case cases[] = {
      // "ま" is 0x24 0x5E and "ぼ" 0x24 0x5C: inside a two-byte run they are half a character, not a delimiter.
      {"a caret inside a kana run", "\\ISO 2022 IR 87", jis("\x24\x5E") + "^" + jis("\x24\x5E"),
       Delimiters::PersonName, "ま^ま"},
      {"a backslash inside a kana run", "\\ISO 2022 IR 87", jis("\x24\x5C") + "\\A", Delimiters::Values, "ぼ\\A"},
      // Each component begins again in the first value's sets.
      {"a caret returning G1 to the first set", "ISO 2022 IR 100\\ISO 2022 IR 149", ksx("\xC8\xAB") + "^\xE9",
       Delimiters::PersonName, "홍^é"},
      {"a backslash returning G1 to the first set", "ISO 2022 IR 100\\ISO 2022 IR 149", ksx("\xC8\xAB") + "\\\xC8\xAB",
       Delimiters::Values, "홍\\È«"},
      {"free text keeps a backslash as a character", "ISO 2022 IR 100\\ISO 2022 IR 149",
       ksx("\xC8\xAB") + "\\\xC8\xAB", Delimiters::None, "홍\\홍"},
      {"a new line returning G0 to ASCII", "\\ISO 2022 IR 87", kEsc + "$B\x24\x64\n\x24\x64", Delimiters::None,
       "や\n$d"},
      {"an undeclared set's escape sequence is still read", "\\ISO 2022 IR 87", ksx("\xC8\xAB"), Delimiters::Values,
       "홍"},
      {"an unknown escape sequence", "\\ISO 2022 IR 87", "A" + kEsc + "(ZB", Delimiters::Values,
       "A" + replacement + "B"},
      {"an escape sequence cut short", "\\ISO 2022 IR 87", "A" + kEsc + "$", Delimiters::Values, "A" + replacement},
      {"half a KS X 1001 character", "\\ISO 2022 IR 149", ksx("\xC8\xAB\xC8"), Delimiters::Values,
       "홍" + replacement},
      {"a pair KS X 1001 does not hold", "ISO 2022 IR 149", "\xC8\xAB\xFF\xFF\xC8\xAB", Delimiters::Values,
       "홍" + replacement + "홍"},
      {"invalid UTF-8", "ISO_IR 192", "a\xFF" "b", Delimiters::Values, "a" + replacement + "b"},
      {"UTF-8 in a six-byte form and a surrogate", "ISO_IR 192", "a\xFC\x84\x84\x84\x84\x84" "b\xED\xA0\x80" "c",
       Delimiters::Values, "a" + replaced(6) + "b" + replaced(3) + "c"},
      {"upper-half bytes under the default set read as Latin-1", "", "\xA1\xA2", Delimiters::Values, "\u00A1\u00A2"},
      {"an unknown character set reads the upper half as Latin-1", "ISO_IR 999", "Jos\xE9", Delimiters::Values,
       "José"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_declared_text(c.raw, c.character_set, c.delimiters), c.expected) << c.what;
  }
}

// The element's VR decides what delimits: a description (LO) is several
// values, a comment (LT) is free text.
TEST(CharacterSets, IdentifierTextsDelimitByTheirVr) {
  const std::string charset = "ISO 2022 IR 100\\ISO 2022 IR 149";
  const std::string raw = ksx("\xC8\xAB") + "\\\xC8\xAB";
  Identifier lo = Identifier::read(identifier(charset, 0x0008, 0x1030, "LO", raw), "1.2.840.10008.1.2.1");
  EXPECT_EQ(lo.text(0x0008, 0x1030), "홍\\È«");
  Identifier lt = Identifier::read(identifier(charset, 0x0010, 0x4000, "LT", raw), "1.2.840.10008.1.2.1");
  EXPECT_EQ(lt.text(0x0010, 0x4000), "홍\\홍");
}

}  // namespace
}  // namespace vx::dimse
