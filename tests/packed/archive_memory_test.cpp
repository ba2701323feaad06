// Unpacked archives wait on disk, not in memory: a tar.gz of large DICOM
// entries (a few hundred KB packed) leaves the heap as it was; entries are
// read back within the read budget; closing or a closed window drops the file.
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

TEST(ArchiveMemory, UnpackedEntriesWaitOnDiskAndComeBackWithinTheBudget) {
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
  ASSERT_FALSE(first.is_error()) << first.error_text();
  EXPECT_EQ(first.data()->size(), Fixture::kEntry);
  EXPECT_EQ(first.data()->back(), 1);
  EXPECT_EQ(second.data()->back(), 2);
  EXPECT_EQ(f.budget.held(), 2 * Fixture::kEntry);  // answers on their way to the page count
  first = Answer::null();
  second = Answer::null();
  EXPECT_EQ(f.budget.held(), 0u);
  archives.close("main", f.archive.string());
  EXPECT_EQ(open_files_in(f.spill), 0);
  EXPECT_TRUE(fs::is_empty(f.spill));
}

TEST(ArchiveMemory, AnEntryLargerThanThePagesLimitIsNotReadAndStays) {
  Fixture f;
  OpenedArchives archives(no_passwords(), unpack_unchecked, ArchiveStorage{f.spill, &f.budget, {}});
  ASSERT_FALSE(archives.open("main", f.archive.string(), std::nullopt, 0).is_error());
  const std::string path = f.archive.string();
  EXPECT_EQ(archives.entry("main", path, 0, Fixture::kEntry - 1).error_text(), kEntryOverLimit);
  EXPECT_EQ(f.budget.peak(), 0u);  // nothing was read back
  Answer taken = archives.entry("main", path, 0, Fixture::kEntry);
  ASSERT_FALSE(taken.is_error()) << taken.error_text();
  EXPECT_EQ(taken.data()->back(), 1);
  EXPECT_EQ(archives.entry("main", path, 0, Fixture::kEntry).error_text(), kEntryGone);
  EXPECT_EQ(archives.entry("main", path, 1).data()->back(), 2);  // no limit: as before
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
