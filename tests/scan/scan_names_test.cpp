/*
 * Table-driven checks of the name rules for a folder scan: which entries are passed over, which
 * paths count as ZIP or other archives, which volume starts a set, and how paths are ordered. The
 * inputs are plain strings and no test here creates a file. EXPECT_EQ lets the later rows run
 * after a mismatch.
 */
#include <gtest/gtest.h>

#include "scan_parts.h"

namespace vx::scan {
namespace {

TEST(ScanNames, SkippedFolderEntries) {
  struct Case {
    const char* name;
    bool skipped;
  };
  // Letter case matters for "Library" but not for "Windows". "Windows2" pins a match on the whole
  // name, not on a prefix.
  const Case cases[] = {
      {".hidden", true},         {".", true},
      {"node_modules", true},    {"Node_Modules", false},
      {"Library", true},         {"library", false},
      {"Photos.photoslibrary", true}, {"report.app", true},
      {"report.APP", false},     {"Windows", true},
      {"WINDOWS", true},         {"windows", true},
      {"$Recycle.Bin", true},    {"AppData", true},
      {"PROGRAM FILES", true},   {"program files (x86)", true},
      {"system volume information", true}, {"ProgramData", true},
      {"Recovery", true},        {"$WinREAgent", true},
      {"Windows2", false},       {"", false},
      {"CT", false},             {"IM0001", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_skipped_name(c.name), c.skipped) << c.name;
}

TEST(ScanNames, ZipAndArchiveExtensions) {
  struct Case {
    const char* path;
    bool zip;
    bool archive;
  };
  // A name that is nothing but ".zip" has no extension, and ".zip" on a parent folder does not
  // count.
  const Case cases[] = {
      {"/d/study.zip", true, false},  {"/d/STUDY.ZIP", true, false}, {"/d/.zip", false, false},
      {"/d/a.zip/x", false, false},   {"/d/x.rar", false, true},     {"/d/x.RAR", false, true},
      {"/d/x.tar", false, true},      {"/d/x.tar.gz", false, true},  {"/d/x.tgz", false, true},
      {"/d/x.7z", false, false},      {"/d/x.bz2", false, false},    {"/d/x.r00", false, false},
      {"/d/..", false, false},        {"/d/x.part2.rar", false, true}, {"/d.zip/x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_zip_name(c.path), c.zip) << c.path;
    EXPECT_EQ(is_archive_name(c.path), c.archive) << c.path;
  }
}

TEST(ScanNames, FirstVolumeByName) {
  struct Case {
    const char* path;
    const char* first;
  };
  // The volume number becomes 1 at its old width, so "part12" gives "part01". Upper-case markers
  // and digits without a dotted marker, as in "scan3", leave the path unchanged.
  const Case cases[] = {
      {"/d/scan.part3.rar", "/d/scan.part1.rar"},   {"/d/scan.part03.rar", "/d/scan.part01.rar"},
      {"/d/scan.003.rar", "/d/scan.001.rar"},       {"/d/scan.part1.rar", "/d/scan.part1.rar"},
      {"/d/scan.r7.rar", "/d/scan.r1.rar"},         {"/d/scan.rar", "/d/scan.rar"},
      {"/d/SCAN.PART3.RAR", "/d/SCAN.PART3.RAR"},   {"/d/scan.Part3.rar", "/d/scan.Part3.rar"},
      {"/d/scan3.rar", "/d/scan3.rar"},             {"/d/v.2/x.rar", "/d/v.2/x.rar"},
      {"scan.part12.rar", "scan.part01.rar"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_volume_by_name(c.path), c.first) << c.path;
}

TEST(ScanNames, PathsSortComponentByComponentByBytes) {
  // Plain string order would put "/d/a b/x.dcm" before "/d/a/y.dcm", because a space (0x20) sorts
  // below a slash (0x2F). The repeated path must survive the sort.
  std::vector<std::string> paths = {"/d/b.dcm", "/d/a b/x.dcm", "/d/a/z.dcm", "/d/B.dcm", "/d/a/y.dcm", "/d/b.dcm"};
  sort_paths(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/d/B.dcm", "/d/a/y.dcm", "/d/a/z.dcm", "/d/a b/x.dcm", "/d/b.dcm",
                                             "/d/b.dcm"}));
}

}  // namespace
}  // namespace vx::scan
