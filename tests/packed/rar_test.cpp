/*
 * Unpacks small RAR fixtures through unpack_archive and compares the whole result with one line of
 * text. outcome turns a result into that text: the error alone, or each listed entry followed by
 * the word truncated or complete. The test class first copies archives into a temporary folder, so
 * volume sets can be put together, left with a gap or renamed without touching the originals. The
 * cases cover passwords, volumes, cut files, and the limits on size, entry count and kept pages.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "packed.h"
#include "test_files.h"

namespace vx::packed {
namespace {

namespace fs = std::filesystem;
const fs::path kRarFixtures = VX_RAR_FIXTURES;
const std::string kLaterVolume =
    " เป็นส่วนต่อของไฟล์ RAR หลายส่วน: ต้องมีไฟล์ส่วนแรก (.part1.rar) อยู่ในโฟลเดอร์เดียวกัน";

// An error hides everything else, so a test that must also know the entries are gone has to look
// at r.entries itself. Without an error, an empty listing gives just "complete" or "truncated".
std::string outcome(const UnpackResult& r) {
  if (r.error) return *r.error;
  std::string text;
  for (const UnpackedEntry& e : r.entries) {
    text += e.name;
    if (auto* bytes = std::get_if<Bytes>(&e.content)) {
      // A name alone could hide badly unpacked data, so kept bytes that do not look like DICOM
      // print without their size and break the comparison.
      text += is_dicom_bytes(*bytes) ? "(" + std::to_string(bytes->size()) + ")" : "(not dicom)";
    } else if (std::holds_alternative<OverPageLimit>(e.content)) {
      text += "[past the page limit]";
    } else {
      text += "[" + std::get<std::string>(e.content) + "]";
    }
    text += " ";
  }
  return text + (r.truncated ? "truncated" : "complete");
}

// Every test unpacks in the C locale, with the fixtures copied into a folder
// of its own (a Thai-named one where the test says so).
class Rar : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }

  // copy_file throws when the target exists, so a test can copy the same name into the same folder
  // only once.
  fs::path copy(const std::string& name, const std::string& folder = "in") {
    fs::create_directories(t / folder);
    fs::copy_file(kRarFixtures / name, t / folder / name);
    return t / folder / name;
  }

  std::string open(const fs::path& path, std::optional<std::string> password = std::nullopt,
                   const UnpackOptions& options = dicom_unpack_options(ARCHIVE_MAX_LISTED)) {
    return outcome(unpack_archive(open_unchecked(path.string()), path.string(), password, options));
  }

  testfiles::TempDir t;
};

TEST_F(Rar, SingleArchive) {
  // readme.txt is no DICOM; DICOMDIR, .hidden.dcm and __MACOSX are dropped by name.
  EXPECT_EQ(open(copy("single.rar")), "a.dcm(432) b.dcm(432) ภาพ.dcm(432) complete");
  fs::path renamed = t / "in/data.bin";
  // The same archive under a .bin name must unpack alike: its kind comes from the content, not the
  // extension.
  fs::rename(t / "in/single.rar", renamed);
  EXPECT_EQ(open(renamed), "a.dcm(432) b.dcm(432) ภาพ.dcm(432) complete");
}

TEST_F(Rar, Passwords) {
  struct Case {
    const char* archive;
    std::optional<std::string> password;
    std::string outcome;
  };
  // One case passes 7 bytes, "secret" and a NUL: a password cut at the NUL would open the archive
  // instead of being refused. The two Thai passwords differ by a single tone mark, so a conversion
  // that lost it would take both. A password for an archive that needs none is ignored.
  const Case cases[] = {
      {"enc-data.rar", std::nullopt, "ZIP_PASSWORD"},
      {"enc-data.rar", "wrong", "ZIP_WRONG_PASSWORD"},
      {"enc-data.rar", "secret", "a.dcm(432) b.dcm(432) complete"},
      {"enc-data.rar", std::string("secret\0", 7), "ZIP_WRONG_PASSWORD"},
      {"enc-headers.rar", std::nullopt, "ZIP_PASSWORD"},
      {"enc-headers.rar", "wrong", "ZIP_WRONG_PASSWORD"},
      {"enc-headers.rar", "", "ZIP_PASSWORD"},  // UnRAR takes an empty password as none
      {"enc-headers.rar", "secret", "a.dcm(432) b.dcm(432) complete"},
      {"single.rar", "ignored", "a.dcm(432) b.dcm(432) ภาพ.dcm(432) complete"},
      {"thai-password.rar", "รหัสผ่าน", "a.dcm(432) complete"},
      {"thai-password.rar", "รหัสผาน", "ZIP_WRONG_PASSWORD"},
      {"thai-password.rar", std::nullopt, "ZIP_PASSWORD"},
  };
  for (const Case& c : cases) {
    // Archives repeat among the cases and copy_file refuses an existing target, so each case gets
    // a folder of its own.
    testfiles::TempDir folder;
    fs::path path = folder / c.archive;
    fs::copy_file(kRarFixtures / c.archive, path);
    EXPECT_EQ(open(path, c.password), c.outcome) << c.archive << " " << c.password.value_or("(none)");
  }
}

TEST_F(Rar, ThaiFolderInTheCLocale) {
  EXPECT_EQ(open(copy("thai-password.rar", "ผู้ป่วย/ซีดี"), "รหัสผ่าน"), "a.dcm(432) complete");
  // The caller names only the first part; the others must be found through the same Thai folder
  // name, here with encrypted volumes.
  for (const char* part : {"evol.part1.rar", "evol.part2.rar", "evol.part3.rar", "evol.part4.rar"}) copy(part, "โฟลเดอร์");
  EXPECT_EQ(open(t / "โฟลเดอร์/evol.part1.rar", "secret"), "v0.dcm(2632) v1.dcm(2632) v2.dcm(2632) complete");
}

TEST_F(Rar, VolumeSets) {
  for (const char* part : {"vol.part1.rar", "vol.part2.rar", "vol.part3.rar"}) copy(part, "new");
  for (const char* part : {"old.rar", "old.r00", "old.r01"}) copy(part, "old");
  for (const char* part : {"evol.part1.rar", "evol.part2.rar", "evol.part3.rar", "evol.part4.rar"}) copy(part, "enc");
  // Part 2 is left out on purpose, so that unpacking fails when it looks for the next volume.
  for (const char* part : {"vol.part1.rar", "vol.part3.rar"}) copy(part, "gap");
  const std::string all = "v0.dcm(2632) v1.dcm(2632) v2.dcm(2632) complete";
  EXPECT_EQ(open(t / "new/vol.part1.rar"), all);
  EXPECT_EQ(open(t / "old/old.rar"), all);
  EXPECT_EQ(open(t / "enc/evol.part1.rar", "secret"), all);
  EXPECT_EQ(open(t / "new/vol.part2.rar"), "vol.part2.rar" + kLaterVolume);
  // With the set's password a later volume is what it is, not a wrong password.
  EXPECT_EQ(open(t / "enc/evol.part2.rar", "secret"), "evol.part2.rar" + kLaterVolume);
  // Without the password an encrypted later volume asks for it first; the text about the missing
  // first part comes only once the password is given, as in the case above.
  EXPECT_EQ(open(t / "enc/evol.part3.rar"), "ZIP_PASSWORD");
  EXPECT_EQ(open(t / "gap/vol.part1.rar"),
            "ไม่พบไฟล์ส่วนถัดไปของ vol.part1.rar: ไฟล์ RAR ทุกส่วน (.part1.rar, .part2.rar …) ต้องอยู่ในโฟลเดอร์เดียวกัน");
}

TEST_F(Rar, TruncatedArchivesFailWithAText) {
  const auto whole = testfiles::read_bytes(kRarFixtures / "single.rar");
  // Cut inside the data of the first, second and third DICOM entry (and before any).
  for (std::size_t keep : {std::size_t{7}, std::size_t{150}, std::size_t{800}, std::size_t{1200}}) {
    fs::path cut = t / ("cut-" + std::to_string(keep) + ".rar");
    // The first 7, 150, 800 or 1200 bytes are kept, so the fixture must be at least 1200 bytes
    // long.
    testfiles::write_bytes(cut, testfiles::ByteVector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
    UnpackResult r = unpack_archive(open_unchecked(cut.string()), cut.string(), std::nullopt, dicom_unpack_options(ARCHIVE_MAX_LISTED));
    ASSERT_TRUE(r.error) << keep << ": " << outcome(r);
    EXPECT_TRUE(r.error->starts_with("อ่านไฟล์ " + cut.filename().string() + " ไม่ได้: ")) << *r.error;
    // Entries unpacked before the cut must not be handed out beside the error.
    EXPECT_TRUE(r.entries.empty());
  }
}

TEST_F(Rar, Caps) {
  fs::path single = copy("single.rar");
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  // Declared sizes of every file count, also those dropped by name: 6 x 432 + 13.
  options.max_total_bytes = 6 * 432 + 13;
  EXPECT_EQ(open(single, std::nullopt, options), "a.dcm(432) b.dcm(432) ภาพ.dcm(432) complete");
  // The cap is inclusive: 6 x 432 + 13 = 2605 bytes pass, and a cap of 2604 fails. The text gives
  // the cap in whole megabytes, hence 0 MB.
  options.max_total_bytes -= 1;
  EXPECT_EQ(open(single, std::nullopt, options), "single.rar ใหญ่เกินไป: ข้อมูลข้างในเกิน 0 MB");

  // Starts from fresh options, since the total cap set above would fail every later call.
  options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  options.max_entry_bytes = 431;  // listed with their text, whatever they hold
  EXPECT_EQ(open(single, std::nullopt, options),
            "a.dcm[ไฟล์ใน single.rar ใหญ่เกินไป] b.dcm[ไฟล์ใน single.rar ใหญ่เกินไป] "
            "ภาพ.dcm[ไฟล์ใน single.rar ใหญ่เกินไป] complete");

  // Three DICOM files against a limit of 2 leave one out, which sets truncated; with 0 nothing is
  // listed at all.
  EXPECT_EQ(open(single, std::nullopt, dicom_unpack_options(2)), "a.dcm(432) b.dcm(432) truncated");
  EXPECT_EQ(open(single, std::nullopt, dicom_unpack_options(0)), "truncated");
  // max_entry_bytes is still 431 here, so this shows that an entry listed only with its text uses
  // up a place in the listing too.
  options.max_entries = 1;
  EXPECT_EQ(open(single, std::nullopt, options), "a.dcm[ไฟล์ใน single.rar ใหญ่เกินไป] truncated");
}

TEST_F(Rar, EntriesPastThePageLimitAreTestedButNotKept) {
  fs::path single = copy("single.rar");
  struct Case {
    std::uint64_t limit;
    std::string outcome;
    // The indexes given to on_over_page_limit, in call order. They count listed entries, so
    // readme.txt takes none and ภาพ.dcm is 2.
    std::vector<std::uint64_t> told;
  };
  // a.dcm, b.dcm, readme.txt (13 bytes, no DICOM: never listed) and ภาพ.dcm, 432 bytes each.
  const Case cases[] = {
      {3 * 432, "a.dcm(432) b.dcm(432) ภาพ.dcm(432) complete", {}},
      {2 * 432, "a.dcm(432) b.dcm(432) ภาพ.dcm[past the page limit] complete", {2}},
      {432 + 13, "a.dcm(432) b.dcm[past the page limit] ภาพ.dcm[past the page limit] complete", {1, 2}},
  };
  // With 3 x 432 = 1296 all three files fit, which they would not if the 13 bytes of readme.txt
  // counted. With 432 + 13 = 445, a.dcm leaves 13 bytes, too few for either of the others.
  for (const Case& c : cases) {
    UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
    options.page_limit = c.limit;
    std::vector<std::uint64_t> told;
    options.on_over_page_limit = [&told](std::uint64_t index) { told.push_back(index); };
    EXPECT_EQ(open(single, std::nullopt, options), c.outcome) << c.limit;
    EXPECT_EQ(told, c.told) << c.limit;
  }
}

}  // namespace
}  // namespace vx::packed
