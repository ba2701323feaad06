#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "access.h"
#include "scan.h"
#include "test_files.h"
#include "zip_maker.h"

namespace vx::scan {
namespace {

using testfiles::TempDir;
using testfiles::write_dicom;
using testfiles::write_text;
namespace fs = std::filesystem;

std::vector<std::string> strings(std::initializer_list<fs::path> paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.string());
  return out;
}

ScanResult scan(std::initializer_list<fs::path> paths, const ScanLimits& limits = {}) {
  return find_dicom_files_blocking(strings(paths), limits);
}

TEST(FolderScan, FindsDicomFilesSortedAndPassesOverSkippedNames) {
  TempDir t;
  write_dicom(t / "study/b.dcm");
  write_dicom(t / "study/A.dcm");
  write_dicom(t / "study/sub/IM0001");
  write_text(t / "study/notes.txt", std::string(200, 'x'));
  write_dicom(t / "study/DICOMDIR");
  write_dicom(t / "study/sub/dicomdir");
  testfiles::write_bytes(t / "study/short.dcm", testfiles::ByteVector(131, 0));
  for (const char* skipped : {"node_modules", "Windows", "WINDOWS", ".hidden", "Library", "report.app", "x.photoslibrary"}) {
    write_dicom(t / "study" / skipped / "in.dcm");
  }
  write_dicom(t / "study/files/Library");  // a file with a skipped name
  write_dicom(t / "study/files/report.app");
  write_dicom(t / "study/Node_Modules/walked.dcm");

  ScanResult r = scan({t / "study"});
  EXPECT_EQ(r.dicom_files, strings({t / "study/A.dcm", t / "study/Node_Modules/walked.dcm", t / "study/b.dcm",
                                    t / "study/sub/IM0001"}));
  EXPECT_TRUE(r.zip_members.empty());
  EXPECT_TRUE(r.archives.empty());
  EXPECT_FALSE(r.truncated);
}

TEST(FolderScan, NameFilterAppliesOnlyBelowTheGivenPaths) {
  TempDir t;
  write_dicom(t / "Windows/a.dcm");
  write_dicom(t / "Windows/windows/b.dcm");
  write_dicom(t / ".hidden/c.dcm");
  write_dicom(t / ".hidden/.inner/d.dcm");
  write_dicom(t / ".e.dcm");
  ScanResult r = scan({t / "Windows", t / ".hidden", t / ".e.dcm"});
  EXPECT_EQ(r.dicom_files, strings({t / ".e.dcm", t / ".hidden/c.dcm", t / "Windows/a.dcm"}));
}

TEST(FolderScan, MissingPathGivesAnEmptyResult) {
  TempDir t;
  ScanResult r = scan({t / "gone", t / "gone.zip", t / "gone.rar"});
  EXPECT_TRUE(r.dicom_files.empty());
  EXPECT_TRUE(r.zip_members.empty());
  EXPECT_TRUE(r.archives.empty());
  EXPECT_FALSE(r.truncated);
}

TEST(FolderScan, ListsFoldersDownToLevelElevenWithoutFlag) {
  TempDir t;
  fs::path deep = t / "root";
  for (int level = 1; level <= 12; ++level) {
    deep /= "l" + std::to_string(level);
    write_dicom(deep / "f.dcm");  // this file lies `level + 1` levels below root
  }
  ScanResult r = scan({t / "root"});
  // Files in folders of level 1 to 11 are found: 12 levels below root at most.
  ASSERT_EQ(r.dicom_files.size(), 11u);
  EXPECT_EQ(fs::relative(r.dicom_files.back(), t / "root").string(),
            "l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/f.dcm");
  EXPECT_FALSE(r.truncated);
}

TEST(FolderScan, LinksAreFollowedOnlyWhenGivenDirectly) {
  TempDir t;
  write_dicom(t / "tree/a.dcm");
  write_dicom(t / "elsewhere/b.dcm");
  fs::create_directory_symlink(t / "tree", t / "tree/loop");           // a loop inside the tree
  fs::create_directory_symlink(t / "elsewhere", t / "tree/to-folder");  // a link to a folder
  fs::create_symlink(t / "elsewhere/b.dcm", t / "tree/to-file.dcm");    // a link to a file
  fs::create_directory_symlink(t / "elsewhere", t / "given-folder");
  fs::create_symlink(t / "elsewhere/b.dcm", t / "given-file.dcm");

  EXPECT_EQ(scan({t / "tree"}).dicom_files, strings({t / "tree/a.dcm"}));
  EXPECT_EQ(scan({t / "given-folder", t / "given-file.dcm"}).dicom_files,
            strings({t / "given-file.dcm", t / "given-folder/b.dcm"}));
}

TEST(FolderScan, FifosAreNeverOpened) {
  TempDir t;
  write_dicom(t / "tree/a.dcm");
  for (const char* name : {"pipe.dcm", "pipe.zip", "pipe.rar", "pipe.gz", "pipe"}) {
    ASSERT_EQ(::mkfifo((t / "tree" / name).c_str(), 0600), 0);
  }
  // Opening a FIFO for reading blocks until a writer comes: none will.
  auto done = std::make_shared<std::promise<ScanResult>>();
  auto result = done->get_future();
  std::thread([done, paths = strings({t / "tree", t / "tree/pipe.dcm", t / "tree/pipe.zip"})] {
    done->set_value(find_dicom_files_blocking(paths));
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the scan hung on a FIFO";
  ScanResult r = result.get();
  EXPECT_EQ(r.dicom_files, strings({t / "tree/a.dcm"}));
  EXPECT_TRUE(r.zip_members.empty());
  EXPECT_TRUE(r.archives.empty());
}

// Folder of ten DICOM files; the folder itself is the first visit.
void ten_files(const TempDir& t) {
  for (int i = 0; i < 10; ++i) write_dicom(t / "ten" / ("f" + std::to_string(i) + ".dcm"));
}

TEST(FolderScan, DeadlineStopsTheWalkAndAVisitAtTheDeadlineProceeds) {
  TempDir t;
  ten_files(t);
  Clock::time_point fake{};
  ScanLimits limits;
  limits.time_limit = std::chrono::seconds(5);
  // Each reading of the clock is one second later: the deadline is taken at
  // 1 s, visit k reads (k + 1) s, so visits 1 to 5 proceed (the fifth exactly
  // at the deadline) and the sixth stops the walk.
  limits.now = [&] { return fake += std::chrono::seconds(1); };
  ScanResult r = scan({t / "ten"}, limits);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.dicom_files.size(), 4u);
  EXPECT_TRUE(std::is_sorted(r.dicom_files.begin(), r.dicom_files.end()));
}

TEST(FolderScan, VisitLimitStopsTheWalk) {
  TempDir t;
  ten_files(t);
  ScanLimits limits;
  limits.max_visited = 6;
  ScanResult r = scan({t / "ten", t / "ten/f0.dcm"}, limits);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.dicom_files.size(), 5u);  // visit 7 is refused; nothing after it
  EXPECT_TRUE(std::is_sorted(r.dicom_files.begin(), r.dicom_files.end()));

  limits.max_visited = 11;
  ScanResult all = scan({t / "ten"}, limits);
  EXPECT_FALSE(all.truncated);
  EXPECT_EQ(all.dicom_files.size(), 10u);
}

std::vector<testfiles::ZipMember> dicom_members(int n) {
  std::vector<testfiles::ZipMember> members;
  for (int i = 0; i < n; ++i) members.push_back({"m" + std::to_string(i) + ".dcm", testfiles::dicom_bytes()});
  return members;
}

TEST(FolderScan, FoundLimits) {
  TempDir t;
  ten_files(t);
  testfiles::make_zip(t / "four.zip", dicom_members(4));
  testfiles::make_zip(t / "late.zip", dicom_members(2));
  for (int i = 0; i < 3; ++i) write_dicom(t / "three" / ("d" + std::to_string(i) + ".dcm"));
  ScanLimits limits;
  limits.max_found = 5;

  // The fifth DICOM file is listed, sets the flag and ends the walk.
  ScanResult r = scan({t / "ten", t / "three"}, limits);
  EXPECT_EQ(r.dicom_files.size(), 5u);
  EXPECT_TRUE(r.truncated);

  // After four members, DICOM files are compared alone: all three are listed.
  r = scan({t / "four.zip", t / "three"}, limits);
  EXPECT_EQ(r.zip_members.size(), 4u);
  EXPECT_EQ(r.dicom_files.size(), 3u);
  EXPECT_FALSE(r.truncated);

  // A ZIP met then lists nothing and sets the flag.
  r = scan({t / "four.zip", t / "three", t / "late.zip", t / "ten"}, limits);
  EXPECT_EQ(r.zip_members.size(), 4u);
  EXPECT_EQ(r.dicom_files.size(), 3u);
  EXPECT_TRUE(r.truncated);

  // A ZIP lists only what is left below the limit.
  r = scan({t / "three", t / "four.zip", t / "ten"}, limits);
  EXPECT_EQ(r.zip_members.size(), 2u);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.dicom_files.size(), 3u);
}

TEST(FolderScan, ArchivesCountTowardTheFoundLimit) {
  TempDir t;
  for (const char* name : {"a.tar", "b.tgz", "c.gz", "d.rar"}) write_text(t / name, "x");
  ScanLimits limits;
  limits.max_found = 3;
  ScanResult r = scan({t / "a.tar", t / "a.tar", t / "b.tgz", t / "c.gz", t / "d.rar"}, limits);
  EXPECT_EQ(r.archives, strings({t / "a.tar", t / "b.tgz", t / "c.gz"}));
  EXPECT_TRUE(r.truncated);
}

TEST(FolderScan, ZipMembersAreListedInPlace) {
  TempDir t;
  auto dicom = testfiles::dicom_bytes();
  testfiles::make_zip(t / "in/study.zip", {{"a/", {}},
                                           {"a/1.dcm", dicom},
                                           {"__MACOSX/a/._1.dcm", dicom},
                                           {"a/.DS_Store", dicom},
                                           {"x/DICOMDIR", dicom},
                                           {"notes.txt", {'h', 'i'}},
                                           {"b\\", {}},
                                           {"ภาพ/2.dcm", dicom}});
  ScanResult r = scan({t / "in"});
  std::string prefix = (t / "in/study.zip").string() + "::zip::";
  // Members are not tested for DICOM here: the page tests each one it reads.
  EXPECT_EQ(r.zip_members, (std::vector<std::string>{prefix + "1::zip::1.dcm", prefix + "5::zip::notes.txt",
                                                     prefix + "7::zip::2.dcm"}));
  EXPECT_TRUE(r.dicom_files.empty());
}

TEST(FolderScan, ZipMemberWithABadLocalHeaderIsLeftOut) {
  TempDir t;
  testfiles::make_zip(t / "z.zip", {{"a.dcm", testfiles::dicom_bytes(), true},
                                    {"b.dcm", testfiles::dicom_bytes(), true},
                                    {"c.dcm", testfiles::dicom_bytes(), true}});
  // The second central directory record points its local header past the
  // end of the file.
  auto bytes = testfiles::read_bytes(t / "z.zip");
  const std::uint8_t central[4] = {'P', 'K', 1, 2};
  auto first = std::search(bytes.begin(), bytes.end(), central, central + 4);
  auto second = std::search(first + 4, bytes.end(), central, central + 4);
  ASSERT_NE(second, bytes.end());
  const std::uint32_t past = static_cast<std::uint32_t>(bytes.size() - 10);
  for (int k = 0; k < 4; ++k) second[42 + k] = static_cast<std::uint8_t>(past >> (8 * k));
  testfiles::write_bytes(t / "z.zip", bytes);
  std::string prefix = (t / "z.zip").string() + "::zip::";
  EXPECT_EQ(scan({t / "z.zip"}).zip_members,
            (std::vector<std::string>{prefix + "0::zip::a.dcm", prefix + "2::zip::c.dcm"}));

  // The second local header's signature is broken; the directory is intact.
  testfiles::make_zip(t / "s.zip", {{"a.dcm", testfiles::dicom_bytes(), true},
                                    {"b.dcm", testfiles::dicom_bytes(), true},
                                    {"c.dcm", testfiles::dicom_bytes(), true}});
  bytes = testfiles::read_bytes(t / "s.zip");
  const std::uint8_t local[4] = {'P', 'K', 3, 4};
  auto second_local = std::search(std::search(bytes.begin(), bytes.end(), local, local + 4) + 4, bytes.end(), local,
                                  local + 4);
  ASSERT_NE(second_local, bytes.end());
  second_local[2] = 0;
  testfiles::write_bytes(t / "s.zip", bytes);
  prefix = (t / "s.zip").string() + "::zip::";
  EXPECT_EQ(scan({t / "s.zip"}).zip_members,
            (std::vector<std::string>{prefix + "0::zip::a.dcm", prefix + "2::zip::c.dcm"}));
}

TEST(FolderScan, AZipIsNeverTestedAsDicom) {
  TempDir t;
  write_dicom(t / "looks-like.zip");  // not a ZIP at all, but "DICM" at 128
  write_text(t / "empty-dir.zip/x", "");
  ScanResult r = scan({t / "looks-like.zip"});
  EXPECT_TRUE(r.dicom_files.empty());
  EXPECT_TRUE(r.zip_members.empty());
  EXPECT_FALSE(r.truncated);
}

TEST(FolderScan, ArchivesAreListedByName) {
  TempDir t;
  for (const char* name : {"a.tar", "b.TGZ", "c.dcm.gz", "garbage.rar"}) write_text(t / "in" / name, "x");
  write_dicom(t / "in/x.7z");  // not an archive name: tested as DICOM
  ScanResult r = scan({t / "in"});
  std::vector<std::string> archives = r.archives;
  std::sort(archives.begin(), archives.end());
  EXPECT_EQ(archives, strings({t / "in/a.tar", t / "in/b.TGZ", t / "in/c.dcm.gz", t / "in/garbage.rar"}));
  EXPECT_EQ(r.dicom_files, strings({t / "in/x.7z"}));
}

TEST(FolderScan, RarVolumeSetsAreListedOncePerSet) {
  const fs::path fixtures = VX_RAR_FIXTURES;
  struct Case {
    const char* what;
    std::vector<std::string> files;  // copied in this order, then given in this order
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a set met in any order", {"vol.part2.rar", "vol.part1.rar", "vol.part3.rar"}, {"vol.part1.rar"}},
      {"no first volume", {"vol.part2.rar", "vol.part3.rar"}, {"vol.part2.rar", "vol.part3.rar"}},
      {"encrypted headers", {"evol.part3.rar", "evol.part1.rar", "evol.part2.rar", "evol.part4.rar"}, {"evol.part1.rar"}},
      {"old naming", {"old.r00", "old.rar", "old.r01"}, {"old.rar"}},
      {"single archives", {"single.rar", "enc-headers.rar"}, {"single.rar", "enc-headers.rar"}},
  };
  for (const Case& c : cases) {
    TempDir t;
    const fs::path folder = t / "ผู้ป่วย";  // a Thai folder, read in the C locale
    fs::create_directory(folder);
    std::vector<std::string> given;
    for (const std::string& f : c.files) {
      fs::copy_file(fixtures / f, folder / f);
      given.push_back((folder / f).string());
    }
    std::vector<std::string> expected;
    for (const std::string& f : c.expected) expected.push_back((folder / f).string());
    EXPECT_EQ(find_dicom_files_blocking(given).archives, expected) << c.what;
    // The same files met in a folder walk.
    std::vector<std::string> walked = find_dicom_files_blocking({folder.string()}).archives;
    std::sort(walked.begin(), walked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected) << c.what << " (walked)";
  }
}

TEST(FolderScan, ResultAsTextReplacesBytesThatAreNotUtf8) {
  TempDir t;
  fs::path odd = t / "in" / std::string("ct\xff\xfe.dcm");
  write_dicom(odd);
  testfiles::make_zip(t / "in" / std::string("z\xff.zip"), {{"m.dcm", testfiles::dicom_bytes()}});
  ScanResult r = scan({t / "in"});
  ASSERT_EQ(r.dicom_files, strings({odd}));
  Json json = scan_result_json(r);
  std::string in = (t / "in").string();
  EXPECT_EQ(json["files"], Json::array({in + "/ct\uFFFD\uFFFD.dcm", in + "/z\uFFFD.zip::zip::0::zip::m.dcm"}));
  EXPECT_EQ(json["archives"], Json::array());
  EXPECT_EQ(json["truncated"], false);
}

TEST(FindDicomFilesCommand, LetsThePageReadTheDicomFilesFound) {
  TempDir t;
  write_dicom(t / "in/a.dcm");
  write_text(t / "in/b.txt", std::string(300, 'b'));
  testfiles::make_zip(t / "in/z.zip", {{"m.dcm", testfiles::dicom_bytes()}});
  Call call;
  call.command = "find_dicom_files";
  call.args = Json{{"paths", Json::array({(t / "in").string()})}};
  // A folder the program was never handed is not scanned.
  Answer refused = find_dicom_files_command(call);
  ASSERT_FALSE(refused.is_error()) << refused.error_text();
  EXPECT_TRUE(refused.value()["files"].empty());
  EXPECT_TRUE(open_granted((t / "in/a.dcm").string(), GrantedMode::Read).forbidden());

  // Picked in the folder dialog: everything below it may be read.
  access_grants().grant_read(t / "in");
  Answer answer = find_dicom_files_command(call);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  EXPECT_EQ(answer.value()["files"].size(), 2u);
  access_grants().clear();

  // Files handed one by one: the scan lets the page read the DICOM file and
  // the ZIP it found, nothing else.
  call.args = Json{{"paths", Json::array({(t / "in/a.dcm").string(), (t / "in/z.zip").string()})}};
  access_grants().grant_read_file(t / "in/a.dcm");
  access_grants().grant_read_file(t / "in/z.zip");
  find_dicom_files_command(call);
  EXPECT_TRUE(open_granted((t / "in/a.dcm").string(), GrantedMode::Read).ok());
  EXPECT_TRUE(open_granted((t / "in/z.zip").string(), GrantedMode::Read).ok());
  EXPECT_TRUE(open_granted((t / "in/b.txt").string(), GrantedMode::Read).forbidden());
  EXPECT_TRUE(open_granted((t / "in").string(), GrantedMode::Read).forbidden());
  access_grants().clear();
}

}  // namespace
}  // namespace vx::scan
