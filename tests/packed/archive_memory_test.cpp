// Unpacked archives wait on disk, not in memory: a tar.gz of large DICOM
// entries (a few hundred KB packed) leaves the heap as it was; a large entry
// is answered as part of the spill file (the bridge reads it from there), so
// this process never holds its bytes; closing or a closed window drops the file.
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "memory_budget.h"
#include "opened_archives.h"
#include "tar_maker.h"
#include "test_files.h"

namespace vx::packed {
namespace {

UnpackResult unpack_unchecked(const std::string& path, const std::optional<std::string>& password,
                              const UnpackOptions& options) {
  return unpack_archive(open_unchecked(path), path, password, options);
}

namespace fs = std::filesystem;
using testfiles::ByteVector;

std::uint64_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Descriptors of this process open on a file in the folder (unnamed ones included).
int open_files_in(const fs::path& folder) {
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target.string().starts_with(folder.string())) ++n;
  }
  return n;
}

ByteVector large_dicom(std::size_t size, std::uint8_t mark) {
  ByteVector bytes(size, 0);
  bytes[128] = 'D', bytes[129] = 'I', bytes[130] = 'C', bytes[131] = 'M';
  bytes[size - 1] = mark;
  return bytes;
}

// The bytes of an answer that names part of an open file, read as the bridge reads them.
ByteVector file_answer_bytes(const Answer& answer) {
  ByteVector bytes(answer.file_size());
  ssize_t got = ::pread(answer.open_file()->fd(), bytes.data(), bytes.size(), static_cast<off_t>(answer.file_offset()));
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

PasswordBook no_passwords() {
  return PasswordBook{[](const std::string&) { return std::optional<std::string>(); },
                      [](const std::string&, const std::string&) {}};
}

struct Fixture {
  testfiles::TempDir dir;
  fs::path spill = dir / "spill";
  fs::path archive = dir / "bomb.tar.gz";
  MemoryBudget budget{64ull << 20};
  static constexpr std::size_t kEntry = 24u << 20;
  static constexpr int kEntries = 4;

  Fixture() {
    std::vector<testfiles::TarEntry> entries;
    for (int i = 0; i < kEntries; ++i) {
      entries.push_back({"e" + std::to_string(i) + ".dcm", large_dicom(kEntry, static_cast<std::uint8_t>(i + 1))});
    }
    testfiles::write_bytes(archive, testfiles::gzip(testfiles::make_tar(entries)));
  }
};

TEST(ArchiveMemory, UnpackedEntriesWaitOnDiskAndAreAnsweredFromThere) {
  Fixture f;
  ASSERT_LT(fs::file_size(f.archive), 2u << 20);
  OpenedArchives archives(no_passwords(), unpack_unchecked, ArchiveStorage{f.spill, &f.budget, {}});
  const std::uint64_t before = heap_in_use();
  Answer listed = archives.open("main", f.archive.string(), std::nullopt, 0);
  ASSERT_FALSE(listed.is_error()) << listed.error_text();
  EXPECT_EQ(listed.value()["files"].size(), static_cast<std::size_t>(Fixture::kEntries));
  // 96 MiB unpacked; the heap holds next to nothing of it.
  EXPECT_LT(heap_in_use() - std::min(before, heap_in_use()), 8u << 20);
  EXPECT_EQ(open_files_in(f.spill), 1);

  Answer first = archives.entry("main", f.archive.string(), 0);
  Answer second = archives.entry("main", f.archive.string(), 1);
  ASSERT_EQ(first.kind(), Answer::Kind::File) << first.error_text();
  ASSERT_EQ(second.kind(), Answer::Kind::File) << second.error_text();
  // Nothing was read into memory to answer them, not even within the budget.
  EXPECT_LT(heap_in_use() - std::min(before, heap_in_use()), 8u << 20);
  EXPECT_EQ(f.budget.peak(), 0u);
  ByteVector bytes = file_answer_bytes(first);
  EXPECT_EQ(bytes.size(), Fixture::kEntry);
  EXPECT_EQ(bytes, large_dicom(Fixture::kEntry, 1));
  EXPECT_EQ(file_answer_bytes(second).back(), 2);
  // An answer on its way keeps the file after the archive is closed.
  archives.close("main", f.archive.string());
  EXPECT_EQ(open_files_in(f.spill), 2);
  EXPECT_EQ(file_answer_bytes(first).back(), 1);
  first = Answer::null();
  second = Answer::null();
  EXPECT_EQ(open_files_in(f.spill), 0);
  EXPECT_TRUE(fs::is_empty(f.spill));
}

TEST(ArchiveMemory, AnEntryLargerThanThePagesLimitIsNotReadAndStays) {
  Fixture f;
  OpenedArchives archives(no_passwords(), unpack_unchecked, ArchiveStorage{f.spill, &f.budget, {}});
  ASSERT_FALSE(archives.open("main", f.archive.string(), std::nullopt, 0).is_error());
  const std::string path = f.archive.string();
  EXPECT_EQ(archives.entry("main", path, 0, Fixture::kEntry - 1).error_text(), kEntryOverLimit + " " + std::to_string(Fixture::kEntry));
  Answer taken = archives.entry("main", path, 0, Fixture::kEntry);
  ASSERT_EQ(taken.kind(), Answer::Kind::File) << taken.error_text();
  EXPECT_EQ(file_answer_bytes(taken).back(), 1);
  EXPECT_EQ(archives.entry("main", path, 0, Fixture::kEntry).error_text(), kEntryGone);
  EXPECT_EQ(file_answer_bytes(archives.entry("main", path, 1)).back(), 2);  // no limit: as before
}

TEST(ArchiveMemory, SmallSpilledEntriesComeBackAsBytesWithinTheBudget) {
  testfiles::TempDir dir;
  const fs::path archive = dir / "small.tgz";
  testfiles::write_bytes(archive, testfiles::gzip(testfiles::make_tar({{"s.dcm", large_dicom(4096, 7)}})));
  MemoryBudget budget{64ull << 20};
  OpenedArchives archives(no_passwords(), unpack_unchecked, ArchiveStorage{dir / "spill", &budget, {}});
  ASSERT_FALSE(archives.open("main", archive.string(), std::nullopt, 0).is_error());
  Answer small = archives.entry("main", archive.string(), 0);
  ASSERT_EQ(small.kind(), Answer::Kind::Bytes) << small.error_text();
  EXPECT_EQ(*small.data(), large_dicom(4096, 7));
  EXPECT_EQ(budget.held(), 4096u);  // answers on their way to the page count
  small = Answer::null();
  EXPECT_EQ(budget.held(), 0u);
}

TEST(ArchiveMemory, AnArchiveUnpackedForAWindowThatClosedMeanwhileIsDropped) {
  Fixture f;
  OpenedArchives archives(no_passwords(), unpack_unchecked,
                          ArchiveStorage{f.spill, &f.budget, [](const std::string& label) { return label != "gone"; }});
  EXPECT_EQ(archives.open("gone", f.archive.string(), std::nullopt, 0).error_text(), kWindowClosed);
  EXPECT_EQ(archives.entry("gone", f.archive.string(), 0).error_text(), kEntryGone);
  EXPECT_EQ(open_files_in(f.spill), 0);
}

TEST(MemoryBudget, HoldsNoMoreThanItsLimitAndLetsAnOversizedRequestPassAlone) {
  MemoryBudget budget(100);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&budget, t] {
      for (int i = 0; i < 200; ++i) {
        std::uint64_t n = 10 + static_cast<std::uint64_t>((t * 7 + i) % 50);
        BudgetHold hold(&budget, n);
        std::this_thread::yield();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(budget.peak(), 100u);
  EXPECT_EQ(budget.held(), 0u);
  {
    BudgetHold big(&budget, 500);  // larger than the limit: passes while nothing else is held
    EXPECT_EQ(budget.held(), 500u);
    SharedBytes kept = big.share(Bytes(3));
    EXPECT_EQ(budget.held(), 500u);
  }
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace vx::packed
