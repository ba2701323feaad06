#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <future>
#include <thread>

#include "packed.h"
#include "tar_maker.h"

namespace vx::packed {
namespace {

namespace fs = std::filesystem;
using testfiles::ByteVector;
using testfiles::TarEntry;
const fs::path kTarFixtures = VX_TAR_FIXTURES;

std::vector<std::string> names(const UnpackResult& r) {
  std::vector<std::string> out;
  for (const UnpackedEntry& e : r.entries) out.push_back(e.name);
  return out;
}

UnpackResult unpack(const fs::path& path, const UnpackOptions& options = dicom_unpack_options(ARCHIVE_MAX_LISTED)) {
  return unpack_archive(open_unchecked(path.string()), path.string(), std::nullopt, options);
}

class TarGzip : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
  testfiles::TempDir t;
  fs::path write(const std::string& name, const ByteVector& bytes) {
    testfiles::write_bytes(t / name, bytes);
    return t / name;
  }
};

TEST_F(TarGzip, KeepsRegularDicomFilesInArchiveOrder) {
  auto d1 = testfiles::dicom_bytes(100, 1), d2 = testfiles::dicom_bytes(700, 2), d3 = testfiles::dicom_bytes(0, 3);
  ByteVector tar = testfiles::make_tar({
      {"a/", {}, '5'},
      {"a/1.dcm", d1},
      {"b/1.dcm", d2},
      {"notes.txt", ByteVector(600, 'x')},
      {"__MACOSX/._a.dcm", d1},
      {"x/__MACOSX/b.dcm", d1},
      {".hidden.dcm", d1},
      {"sub/DicomDir", d1},
      {"a/__macosx/c.dcm", d3, '\0'},
      {"link.dcm", {}, '2', "a/1.dcm"},
      {"hard.dcm", {}, '1', "a/1.dcm"},
      {"fifo.dcm", {}, '6'},
  });
  for (const char* name : {"s.tar", "s.tgz"}) {
    fs::path file = write(name, std::string(name).ends_with(".tgz") ? testfiles::gzip(tar) : tar);
    UnpackResult r = unpack(file);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(names(r), (std::vector<std::string>{"1.dcm", "1.dcm", "c.dcm"})) << name;
    EXPECT_EQ(std::get<Bytes>(r.entries[0].content), d1);
    EXPECT_EQ(std::get<Bytes>(r.entries[1].content), d2);
    EXPECT_EQ(std::get<Bytes>(r.entries[2].content), d3);
    EXPECT_FALSE(r.truncated);
  }
}

TEST_F(TarGzip, LongNamesThaiNamesAndLinksFromBsdtar) {
  for (const char* name : {"pax.tar", "gnu.tar", "pax.tgz"}) {
    UnpackResult r = unpack(kTarFixtures / name);
    ASSERT_FALSE(r.error) << name << ": " << *r.error;
    EXPECT_EQ(names(r), (std::vector<std::string>{"long-name.dcm", "ภาพ.dcm", "target.dcm"})) << name;
    for (const UnpackedEntry& e : r.entries) EXPECT_EQ(std::get<Bytes>(e.content).size(), 432u);
  }
}

TEST_F(TarGzip, KindIsDecidedByContent) {
  ByteVector tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes()}});
  ByteVector old_tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes()}}, false);
  ByteVector bad_sum = old_tar;
  bad_sum[150] = '9';
  ByteVector almost_rar = {'R', 'a', 'r', '!', 0x1A, 0x06, 0x00};
  almost_rar.resize(600, 0x20);
  const std::string not_archive = " ไม่ใช่ไฟล์ RAR, tar หรือ gzip ที่เปิดได้";
  struct Case {
    std::string file;
    ByteVector bytes;
    std::string outcome;
  };
  const Case cases[] = {
      {"named.zip", tar, "1"},
      {"pre-posix.dat", old_tar, "1"},
      {"bad-sum.tar", bad_sum, "bad-sum.tar" + not_archive},
      {"almost.rar", almost_rar, "almost.rar" + not_archive},
      {"short.tar", ByteVector(300, 'x'), "short.tar" + not_archive},
      {"text.tar", ByteVector(2000, 'x'), "text.tar" + not_archive},
      {"empty.gz", {}, "empty.gz" + not_archive},
  };
  for (const Case& c : cases) {
    UnpackResult r = unpack(write(c.file, c.bytes));
    EXPECT_EQ(r.error ? *r.error : std::to_string(r.entries.size()), c.outcome) << c.file;
  }
}

TEST_F(TarGzip, SingleGzippedFile) {
  auto dicom = testfiles::dicom_bytes(5000, 4);
  UnpackResult r = unpack(write("ct.dcm.gz", testfiles::gzip(dicom, 3)));  // three members in turn
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_EQ(names(r), std::vector<std::string>{"ct.dcm"});
  EXPECT_EQ(std::get<Bytes>(r.entries[0].content), dicom);

  r = unpack(write("notes.txt.gz", testfiles::gzip(ByteVector(5000, 'x'))));
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_FALSE(r.truncated);

  r = unpack(write(".gz", testfiles::gzip(dicom)));  // no name to keep
  EXPECT_TRUE(r.entries.empty());

  UnpackOptions none = dicom_unpack_options(0);
  r = unpack(t / "ct.dcm.gz", none);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_TRUE(r.truncated);
}

TEST_F(TarGzip, EntryCaps) {
  ByteVector big = testfiles::dicom_bytes(3000, 5);
  ByteVector big_text(3200, 'x');
  ByteVector small = testfiles::dicom_bytes(100, 6);
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  options.max_entry_bytes = big.size() - 1;

  // A tar entry above the cap is listed with its text if it starts as DICOM.
  UnpackResult r = unpack(write("s.tar", testfiles::make_tar({{"big.dcm", big}, {"big.txt", big_text}, {"s.dcm", small}})),
                          options);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(names(r), (std::vector<std::string>{"big.dcm", "s.dcm"}));
  EXPECT_EQ(std::get<std::string>(r.entries[0].content), "ไฟล์ใน s.tar ใหญ่เกินไป");

  // A single gzipped file above the cap fails the whole unpacking.
  options.max_entry_bytes = 1 << 20;
  ByteVector huge = testfiles::dicom_bytes(0);
  huge.resize((1 << 20) + 1, 0);
  r = unpack(write("ct.dcm.gz", testfiles::gzip(huge)), options);
  EXPECT_EQ(r.error, "ct.dcm.gz ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 MB");
  huge.pop_back();
  r = unpack(write("ct.dcm.gz", testfiles::gzip(huge)), options);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(std::get<Bytes>(r.entries[0].content).size(), 1u << 20);
}

TEST_F(TarGzip, TotalCapCountsEveryByteTheTarReaderConsumes) {
  ByteVector tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes(700)}, {"x.txt", ByteVector(5000, 'x')}});
  fs::path tgz = write("s.tgz", testfiles::gzip(tar));
  fs::path plain = write("s.tar", tar);
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  for (const fs::path& file : {tgz, plain}) {
    options.max_total_bytes = tar.size();  // ends exactly there: accepted
    UnpackResult r = unpack(file, options);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(names(r), std::vector<std::string>{"a.dcm"});
    options.max_total_bytes = tar.size() - 1;  // the last end block needs one byte more
    r = unpack(file, options);
    EXPECT_EQ(r.error, file.filename().string() + " ใหญ่เกินไป: ข้อมูลข้างในเกิน 0 MB");
    EXPECT_TRUE(r.entries.empty());
  }
}

TEST_F(TarGzip, EntryLimit) {
  std::vector<TarEntry> entries;
  for (int i = 0; i < 3; ++i) entries.push_back({"d" + std::to_string(i) + ".dcm", testfiles::dicom_bytes(10, i)});
  fs::path dicoms = write("d.tar", testfiles::make_tar(entries));
  fs::path texts = write("t.tar", testfiles::make_tar({{"a.txt", ByteVector(300, 'x')}}));
  struct Case {
    fs::path file;
    std::uint64_t limit;
    std::size_t listed;
    bool truncated;
  };
  const Case cases[] = {{dicoms, 0, 0, true}, {texts, 0, 0, false}, {dicoms, 2, 2, true}, {dicoms, 3, 3, false}};
  for (const Case& c : cases) {
    UnpackResult r = unpack(c.file, dicom_unpack_options(c.limit));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.entries.size(), c.listed) << c.file << " " << c.limit;
    EXPECT_EQ(r.truncated, c.truncated) << c.file << " " << c.limit;
  }
}

TEST_F(TarGzip, DamagedStreams) {
  ByteVector tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes(4000)}});
  ByteVector tgz = testfiles::gzip(tar);
  ByteVector cut(tgz.begin(), tgz.begin() + static_cast<std::ptrdiff_t>(tgz.size() / 2));
  ByteVector bad_crc = tgz;
  bad_crc[bad_crc.size() - 6] ^= 0xFF;
  ByteVector cut_tar(tar.begin(), tar.begin() + 1500);
  struct Case {
    std::string file;
    ByteVector bytes;
    std::string prefix;
  };
  const Case cases[] = {
      {"cut.tgz", cut, "อ่านไฟล์ cut.tgz ไม่ได้: unexpected end of gzip stream"},
      {"crc.tgz", bad_crc, "อ่านไฟล์ crc.tgz ไม่ได้: incorrect data check"},
      {"cut.tar", cut_tar, "อ่านไฟล์ cut.tar ไม่ได้: "},
  };
  for (const Case& c : cases) {
    UnpackResult r = unpack(write(c.file, c.bytes));
    ASSERT_TRUE(r.error) << c.file;
    EXPECT_TRUE(r.error->starts_with(c.prefix)) << *r.error;
    EXPECT_TRUE(r.entries.empty());
  }
}

TEST_F(TarGzip, FilesThatCannotBeOpened) {
  fs::create_directory(t / "folder.tar");
  ASSERT_EQ(::mkfifo((t / "pipe.tgz").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"missing.tar", "เปิดไฟล์ missing.tar ไม่ได้: No such file or directory"},
      {"folder.tar", "เปิดไฟล์ folder.tar ไม่ได้: Is a directory"},
      {"pipe.tgz", "เปิดไฟล์ pipe.tgz ไม่ได้: not a regular file"},
  };
  for (const Case& c : cases) {
    auto done = std::make_shared<std::promise<UnpackResult>>();
    auto result = done->get_future();
    std::thread([done, path = t / c.name] { done->set_value(unpack(path)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name << " hung";
    EXPECT_EQ(result.get().error, c.error);
  }
}

}  // namespace
}  // namespace vx::packed
