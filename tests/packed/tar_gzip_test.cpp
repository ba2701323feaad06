/*
 * Checks how unpack_archive handles a plain tar, a gzipped tar and a single gzipped file. The
 * tests build archives byte by byte or take fixtures, unpack them from disk, then compare names,
 * contents or a one-line listing. Several run the same tar plain and gzipped and expect equal
 * results. The later ones set a page limit, a callback and a spill file, and check that entries
 * past the limit are listed and reported but not stored. One of them counts reads per thread, so
 * it needs the unpacking to read in the calling thread.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <future>
#include <thread>

#include "packed.h"
#include "spill.h"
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

// Bytes this thread has read through system calls so far.
std::uint64_t bytes_read_by_this_thread() {
  // The kernel's rchar counts bytes returned by read calls even when they come from the page
  // cache, so a file just written still counts. Reads on other threads are not included. If the
  // file cannot be opened the loop does not run and the result is 0.
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// Each entry as listed: its name, then "=<size>" for bytes kept or "+" past the page limit.
std::string listing(const UnpackResult& r) {
  // Bytes kept in memory and bytes kept in the spill file print the same, so one expected text
  // serves both. An entry that holds only a text prints as its bare name, and truncated is not
  // shown.
  if (r.error) return *r.error;
  std::string text;
  for (const UnpackedEntry& e : r.entries) {
    if (!text.empty()) text += " ";
    text += e.name;
    if (const auto* spilled = std::get_if<SpilledEntry>(&e.content)) text += "=" + std::to_string(spilled->length);
    if (const auto* bytes = std::get_if<Bytes>(&e.content)) text += "=" + std::to_string(bytes->size());
    if (std::holds_alternative<OverPageLimit>(e.content)) text += "+";
  }
  return text;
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
  // The entries that must vanish hold DICOM data where they can, so only their name or type can
  // drop them. DicomDir goes despite its mixed case, while the lower-case __macosx folder does not
  // hide c.dcm. Type '\0' counts as a regular file like '0'; folders, links and the fifo are not
  // listed. Folders are cut from names, so two entries called 1.dcm stay side by side.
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
  // Without the ustar magic, the header checksum is what is left to tell this from other data.
  ByteVector old_tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes()}}, false);
  ByteVector bad_sum = old_tar;
  // Byte 150 lies in the checksum field, which starts at 148 and holds octal digits; '9' is not
  // one, so the sum cannot be read.
  bad_sum[150] = '9';
  // A RAR signature has 0x07 as its sixth byte; here it is 0x06, so the start looks right but must
  // not be taken for RAR.
  ByteVector almost_rar = {'R', 'a', 'r', '!', 0x1A, 0x06, 0x00};
  // 600 bytes are more than one 512-byte tar header, so the file is turned down for its content
  // and not for being too short.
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
    // Success is compared as the number of entries, "1", and failure as the error text.
    EXPECT_EQ(r.error ? *r.error : std::to_string(r.entries.size()), c.outcome) << c.file;
  }
}

TEST_F(TarGzip, SingleGzippedFile) {
  // dicom_bytes(5000) is 5132 bytes, which gzip splits into members of 1711, 1711 and 1710 bytes.
  // A reader that stopped at the end of the first member would return only 1711.
  auto dicom = testfiles::dicom_bytes(5000, 4);
  UnpackResult r = unpack(write("ct.dcm.gz", testfiles::gzip(dicom, 3)));  // three members in turn
  ASSERT_FALSE(r.error) << *r.error;
  // The entry is named after the archive with its .gz taken off.
  ASSERT_EQ(names(r), std::vector<std::string>{"ct.dcm"});
  EXPECT_EQ(std::get<Bytes>(r.entries[0].content), dicom);

  // Text inside a lone gzip file is no error: the result is simply empty, and not truncated, as
  // nothing worth listing was left out.
  r = unpack(write("notes.txt.gz", testfiles::gzip(ByteVector(5000, 'x'))));
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_FALSE(r.truncated);

  r = unpack(write(".gz", testfiles::gzip(dicom)));  // no name to keep
  EXPECT_TRUE(r.entries.empty());

  // With no places in the listing, a DICOM file is left out and truncated says so.
  UnpackOptions none = dicom_unpack_options(0);
  r = unpack(t / "ct.dcm.gz", none);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_TRUE(r.truncated);
}

TEST_F(TarGzip, EntryCaps) {
  ByteVector big = testfiles::dicom_bytes(3000, 5);
  // At 3200 bytes this is above the cap of 3131 as well, but it is not DICOM, so it must be left
  // out without a text.
  ByteVector big_text(3200, 'x');
  ByteVector small = testfiles::dicom_bytes(100, 6);
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  // dicom_bytes(3000) is 3132 bytes, one more than this cap.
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
  // One byte above the cap of 1048576. Taking that byte off again below must be accepted, so the
  // cap is inclusive.
  huge.resize((1 << 20) + 1, 0);
  r = unpack(write("ct.dcm.gz", testfiles::gzip(huge)), options);
  EXPECT_EQ(r.error, "ct.dcm.gz ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 MB");
  huge.pop_back();
  r = unpack(write("ct.dcm.gz", testfiles::gzip(huge)), options);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(std::get<Bytes>(r.entries[0].content).size(), 1u << 20);
}

TEST_F(TarGzip, TotalCapCountsEveryByteTheTarReaderConsumes) {
  // The tar is 8192 bytes: 512 + 1024 for a.dcm (832 bytes, padded), 512 + 5120 for x.txt and 1024
  // of end blocks. Headers, padding, skipped entries and end blocks thus all count towards the
  // cap.
  ByteVector tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes(700)}, {"x.txt", ByteVector(5000, 'x')}});
  fs::path tgz = write("s.tgz", testfiles::gzip(tar));
  fs::path plain = write("s.tar", tar);
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  // The cap is on the unpacked stream, so the gzipped file fails at the same byte as the plain one
  // although it is smaller on disk.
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
  // truncated means that a DICOM file was left out, not that the limit was reached: text under a
  // limit of 0 and three files under a limit of 3 are both complete.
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
  // A gzip stream ends with a 4-byte CRC and a 4-byte length, so the sixth byte from the end
  // belongs to the CRC. The data still inflates and only the final check fails.
  bad_crc[bad_crc.size() - 6] ^= 0xFF;
  // The header takes 512 bytes, so 988 of the entry's 4132 bytes are left.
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
  // The pipe has no writer, so a plain blocking open for reading would wait for ever.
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
    // The thread shares ownership of the promise and holds its own copy of the path, so it can
    // outlive this loop if the open hangs.
    auto done = std::make_shared<std::promise<UnpackResult>>();
    auto result = done->get_future();
    // Detached because a join would hang along with the open; this way the wait below can time out
    // and fail the test.
    std::thread([done, path = t / c.name] { done->set_value(unpack(path)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name << " hung";
    EXPECT_EQ(result.get().error, c.error);
  }
}

TEST_F(TarGzip, EntriesPastThePageLimitAreListedWithoutBeingKept) {
  // 332, 632 and 232 bytes of DICOM; a text between them is no entry at all.
  ByteVector a = testfiles::dicom_bytes(200, 1), b = testfiles::dicom_bytes(500, 2), c = testfiles::dicom_bytes(100, 3);
  ByteVector tar = testfiles::make_tar({{"a.dcm", a}, {"b.dcm", b}, {"notes.txt", ByteVector(900, 'x')}, {"c.dcm", c}});
  struct Case {
    std::optional<std::uint64_t> limit;
    std::string listed;
    std::vector<std::uint64_t> told;
  };
  // The limit bounds the sum of kept bytes, and an entry that does not fit uses none of it. With
  // 963, a leaves 631, one too few for b, and c still fits. With 331, a and b are both too big,
  // but c is kept. The callback gets indexes in the listing, where notes.txt has no place, so c is
  // 2.
  const Case cases[] = {
      {std::nullopt, "a.dcm=332 b.dcm=632 c.dcm=232", {}},
      {332 + 632 + 232, "a.dcm=332 b.dcm=632 c.dcm=232", {}},
      // kept in archive order while they fit: c still fits beside a
      {332 + 632 - 1, "a.dcm=332 b.dcm+ c.dcm=232", {1}},
      {331, "a.dcm+ b.dcm+ c.dcm=232", {0, 1}},
      {0, "a.dcm+ b.dcm+ c.dcm+", {0, 1, 2}},
  };
  for (const char* name : {"s.tar", "s.tgz"}) {
    fs::path file = write(name, std::string(name).ends_with(".tgz") ? testfiles::gzip(tar) : tar);
    for (const Case& c : cases) {
      UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
      options.page_limit = c.limit;
      std::vector<std::uint64_t> told;
      options.on_over_page_limit = [&told](std::uint64_t index) { told.push_back(index); };
      // The size check below needs a spill file that holds this run's bytes alone, so each case
      // creates its own.
      options.spill = SpillFile::create(t / "spill");
      UnpackResult r = unpack(file, options);
      const std::string label = std::string(name) + " within " + (c.limit ? std::to_string(*c.limit) : "no limit");
      EXPECT_EQ(listing(r), c.listed) << label;
      EXPECT_EQ(told, c.told) << label;
      // Only what is kept was written out.
      std::uint64_t kept = 0;
      for (const UnpackedEntry& e : r.entries) {
        if (const auto* spilled = std::get_if<SpilledEntry>(&e.content)) kept += spilled->length;
      }
      EXPECT_EQ(options.spill->size(), kept) << label;
    }
  }
}

TEST_F(TarGzip, APlainTarIsSeekedPastAnEntryBeyondThePageLimit) {
  // 16 MiB of DICOM, then a small one that still fits.
  ByteVector big = testfiles::dicom_bytes(16u << 20, 1);
  ByteVector small = testfiles::dicom_bytes(100, 2);
  fs::path file = write("big.tar", testfiles::make_tar({{"big.dcm", big}, {"small.dcm", small}}));
  struct Case {
    std::optional<std::uint64_t> limit;
    std::string listed;
    bool whole_file_read;
  };
  const Case cases[] = {
      {std::nullopt, "big.dcm=" + std::to_string(big.size()) + " small.dcm=232", true},
      {1u << 20, "big.dcm+ small.dcm=232", false},
  };
  for (const Case& c : cases) {
    UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
    options.page_limit = c.limit;
    options.spill = SpillFile::create(t / "spill");
    // Both readings must be taken on the thread that unpacks, as the counter is per thread.
    const std::uint64_t before = bytes_read_by_this_thread();
    UnpackResult r = unpack(file, options);
    const std::uint64_t read = bytes_read_by_this_thread() - before;
    EXPECT_EQ(listing(r), c.listed);
    if (c.whole_file_read) {
      // This case also shows that the counter sees the reads at all; without it, a counter stuck
      // at 0 would let the other case pass.
      EXPECT_GE(read, big.size());
    } else {
      EXPECT_LT(read, 1u << 20) << "the 16 MiB entry was read, not seeked past";
    }
  }
}

TEST_F(TarGzip, ASingleGzippedFileStopsWhereItPassesThePageLimit) {
  ByteVector dicom = testfiles::dicom_bytes(4u << 20, 9);
  ByteVector gz = testfiles::gzip(dicom);
  gz[gz.size() - 6] ^= 0xFF;  // a damaged check at the very end: only a read to the end meets it
  fs::path file = write("ct.dcm.gz", gz);
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  options.spill = SpillFile::create(t / "spill");
  // Without a page limit the stream is read to its end and meets the damaged check.
  EXPECT_EQ(listing(unpack(file, options)), "อ่านไฟล์ ct.dcm.gz ไม่ได้: incorrect data check");
  options.page_limit = 1u << 20;
  std::vector<std::uint64_t> told;
  options.on_over_page_limit = [&told](std::uint64_t index) { told.push_back(index); };
  // The entry is past 1 MiB long before the end, so reading stops there and the damage goes
  // unnoticed: a listed entry instead of an error.
  EXPECT_EQ(listing(unpack(file, options)), "ct.dcm+");
  EXPECT_EQ(told, std::vector<std::uint64_t>{0});
  // The same spill file served both runs, so neither the failed one nor the one that stopped early
  // may leave bytes in it.
  EXPECT_EQ(options.spill->size(), 0u);
}

TEST_F(TarGzip, AnEntryEndingPastTheTotalCapFailsAtItsHeader) {
  // The second header promises more than the cap allows; its data is not there at all.
  ByteVector tar = testfiles::make_tar({{"a.dcm", testfiles::dicom_bytes(700)}});
  // The new header then follows straight after a.dcm's padded data, where the reader expects the
  // next entry; end blocks would have closed the archive before it.
  tar.resize(tar.size() - 1024);  // no end blocks
  ByteVector header = testfiles::tar_header({"huge.dcm", {}, '0', {}, 1u << 30});
  tar.insert(tar.end(), header.begin(), header.end());
  UnpackOptions options = dicom_unpack_options(ARCHIVE_MAX_LISTED);
  // a.dcm and the second header already take 1536 + 512 = 2048 bytes, so a further 1 GiB ends past
  // this cap. The text about size, not about a cut file, shows that the header alone decided it.
  options.max_total_bytes = 1u << 30;
  for (const char* name : {"cut.tar", "cut.tgz"}) {
    fs::path file = write(name, std::string(name).ends_with(".tgz") ? testfiles::gzip(tar) : tar);
    EXPECT_EQ(listing(unpack(file, options)), std::string(name) + " ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 GB");
    // Within the cap the same archive is merely cut short.
    options.max_total_bytes = 2u << 30;
    EXPECT_TRUE(listing(unpack(file, options)).starts_with("อ่านไฟล์ " + std::string(name) + " ไม่ได้: ")) << name;
    // Puts the low cap back for the gzipped turn of the loop.
    options.max_total_bytes = 1u << 30;
  }
}

}  // namespace
}  // namespace vx::packed
