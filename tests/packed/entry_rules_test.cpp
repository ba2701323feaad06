/*
 * Pins the rules applied to single archive entries: which names are kept, which bytes count as
 * DICOM, how limit and unrar errors are worded, and which blocks pass as tar headers. The
 * functions are called directly on literals or on bytes built in memory, so no archive is opened.
 * Most tests are tables, where a new case is one more row.
 */
#include <gtest/gtest.h>

#include "packed.h"
#include "packed_parts.h"
#include "tar_maker.h"

namespace vx::packed {
namespace {

// The last path component is kept, ignoring trailing slashes, and nullopt means the entry is
// skipped. The __MACOSX rule is case-sensitive and applies at any depth, while DicomDir shows that
// its rule ignores case. A backslash is an ordinary character. The length limit is 255 bytes.
TEST(EntryRules, KeptNames) {
  struct Case {
    std::string name;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"a/1.dcm", "1.dcm"},
      {"1.dcm", "1.dcm"},
      {"a/b/", "b"},
      {"a//b//", "b"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"__MACOSX/._a.dcm", std::nullopt},
      {"x/__MACOSX/b.dcm", std::nullopt},
      {"x/__MACOSX", std::nullopt},
      {"a/__macosx/b.dcm", "b.dcm"},
      {".hidden.dcm", std::nullopt},
      {"a/.DS_Store", std::nullopt},
      {"sub/DicomDir", std::nullopt},
      {"DICOMDIR.dcm", "DICOMDIR.dcm"},
      {"a\\b.dcm", "a\\b.dcm"},
      {"ผู้ป่วย/ภาพ.dcm", "ภาพ.dcm"},
      {std::string(300, 'n'), std::string(255, 'n')},
      // 85 Thai characters of 3 bytes: cut to 85 characters, not into one.
      {[] { std::string s; for (int i = 0; i < 90; ++i) s += "ภ"; return s; }(),
       [] { std::string s; for (int i = 0; i < 85; ++i) s += "ภ"; return s; }()},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_entry_name(c.name), c.kept) << c.name;
}

TEST(EntryRules, DicomBytes) {
  auto d = testfiles::dicom_bytes(0);
  EXPECT_TRUE(is_dicom_bytes(d));
  // The mark fills bytes 128 to 131, so 132 bytes are the least that can pass.
  EXPECT_FALSE(is_dicom_bytes(std::span(d).first(131)));
  d[130] = 'X';
  EXPECT_FALSE(is_dicom_bytes(d));
}

// From 1 GiB up the amount is in whole GB, below that in whole MB, both rounded down: 3 << 29 is
// 1.5 GiB and reads 1 GB.
TEST(EntryRules, SizeLimitMessages) {
  struct Case {
    std::uint64_t limit;
    const char* amount;
  };
  const Case cases[] = {{4ull << 30, "4 GB"},   {512ull << 20, "512 MB"}, {(1ull << 30) - 1, "1023 MB"},
                        {1ull << 30, "1 GB"},   {(3ull << 29), "1 GB"},   {1000, "0 MB"}};
  for (const Case& c : cases) {
    EXPECT_EQ(size_limit_message("ct.tgz", c.limit), std::string("ct.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน ") + c.amount);
  }
}

// The text depends on code, phase and flag together. Code 12 with the flag means a wrong password
// while reading headers or processing; without it, the text names what was damaged in that phase.
// Code 15 asks for the next volume except while opening.
TEST(EntryRules, UnrarErrorMessages) {
  const std::string missing =
      "ไม่พบไฟล์ส่วนถัดไปของ s.rar: ไฟล์ RAR ทุกส่วน (.part1.rar, .part2.rar …) ต้องอยู่ในโฟลเดอร์เดียวกัน";
  struct Case {
    int code;
    RarPhase phase;
    bool flag;
    std::string text;
  };
  const Case cases[] = {
      {22, RarPhase::Opening, false, "ZIP_PASSWORD"},
      {22, RarPhase::Processing, true, "ZIP_PASSWORD"},
      {24, RarPhase::ReadingHeader, false, "ZIP_WRONG_PASSWORD"},
      {12, RarPhase::Processing, true, "ZIP_WRONG_PASSWORD"},
      {12, RarPhase::ReadingHeader, true, "ZIP_WRONG_PASSWORD"},
      {12, RarPhase::Opening, false, "อ่านไฟล์ s.rar ไม่ได้: Archive header damaged"},
      {12, RarPhase::ReadingHeader, false, "อ่านไฟล์ s.rar ไม่ได้: File header damaged"},
      {12, RarPhase::Processing, false, "อ่านไฟล์ s.rar ไม่ได้: File CRC error"},
      {15, RarPhase::ReadingHeader, false, missing},
      {15, RarPhase::Processing, false, missing},
      {15, RarPhase::Opening, false, "อ่านไฟล์ s.rar ไม่ได้: Could not open archive"},
      {14, RarPhase::Opening, false, "อ่านไฟล์ s.rar ไม่ได้: Unknown encryption"},
      {14, RarPhase::Processing, false, "อ่านไฟล์ s.rar ไม่ได้: Unknown archive format"},
      {13, RarPhase::Opening, false, "อ่านไฟล์ s.rar ไม่ได้: Not a RAR archive"},
      {18, RarPhase::Processing, false, "อ่านไฟล์ s.rar ไม่ได้: Read error"},
      {10, RarPhase::Processing, false, "อ่านไฟล์ s.rar ไม่ได้: Archive end"},
      {21, RarPhase::Opening, false, "อ่านไฟล์ s.rar ไม่ได้: Unknown error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unrar_error_message(c.code, c.phase, c.flag, "s.rar"), c.text) << c.code;
  }
}

TEST(EntryRules, TarHeaders) {
  using testfiles::tar_header;
  testfiles::TarEntry e{"a.dcm", testfiles::dicom_bytes()};
  EXPECT_TRUE(is_tar_header(tar_header(e)));
  auto old = tar_header(e, false);
  EXPECT_TRUE(is_tar_header(old));  // pre-POSIX: by its checksum
  auto plus = old;  // the same sum written with a leading "+"
  // The checksum is octal text in the eight bytes from offset 148. The plus sign, six digits and
  // closing NUL fill that field exactly.
  unsigned long sum = std::strtoul(reinterpret_cast<const char*>(&old[148]), nullptr, 8);
  std::snprintf(reinterpret_cast<char*>(&plus[148]), 8, "+%06lo", sum);
  EXPECT_TRUE(is_tar_header(plus));
  auto corrupt = old;
  // 9 is not an octal digit, so the field no longer reads as the block's sum.
  corrupt[150] = '9';
  EXPECT_FALSE(is_tar_header(corrupt));
  auto ustar_corrupt = tar_header(e);
  ustar_corrupt[150] = '9';
  EXPECT_TRUE(is_tar_header(ustar_corrupt));  // "ustar" alone is enough
  auto starts_with_nul = tar_header(e);
  // An empty name is refused even though the ustar mark is still there.
  starts_with_nul[0] = 0;
  EXPECT_FALSE(is_tar_header(starts_with_nul));
  auto whole = tar_header(e);
  // A header is a whole 512-byte block, so one byte less is refused.
  EXPECT_FALSE(is_tar_header(std::span(whole).first(511)));
  auto blank_sum = old;
  // Eight spaces hold no digits, so there is no sum to match.
  std::memset(&blank_sum[148], ' ', 8);
  EXPECT_FALSE(is_tar_header(blank_sum));
}

}  // namespace
}  // namespace vx::packed
