/*
 * Reads ZIP members through zip_entry_blocking, and at the end through zip_entry_command, and
 * compares the bytes or the exact error text with what is expected. Fixture archives cover
 * encryption, damage and false sizes; archives made in a temporary directory cover changes on
 * disc, threads and a broken header. Most tests go through a Reader, whose password memory and
 * directory cache last from one read to the next, so the order of reads within a test matters. The
 * result is often boiled down to one string, an error text or a byte count.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <future>
#include <atomic>
#include <thread>

#include "args.h"
#include "directory_cache.h"
#include "test_files.h"
#include "zip_maker.h"
#include "access.h"
#include "zipfile.h"

namespace vx::zipfile {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = VX_ZIP_FIXTURES;
const std::string kOpenFailed = "เปิดไฟล์ ZIP ไม่ได้: ";
const std::string kReadFailed = "อ่านไฟล์ใน ZIP ไม่ได้: ";

// Reads a member of the ZIP file opened here, as the command does after the grants.
Answer read_member(const fs::path& zip, std::uint64_t index, const std::optional<std::string>& password,
                   const ZipReading& with, std::optional<std::uint64_t> limit = std::nullopt) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting for ever. A failed open is
  // passed on as a negative descriptor on purpose: the code under test has to turn it into the
  // open error.
  int fd = ::open(zip.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Answer answer = zip_entry_blocking(fd, zip.string(), index, password, with, limit);
  if (fd >= 0) ::close(fd);
  return answer;
}

// Each test reads with its own password memory and directory cache.
struct Reader {
  ArchivePasswords passwords;
  DirectoryCache directories;
  std::uint64_t max_member_bytes = ZIP_MAX_MEMBER_BYTES;

  Answer read(const fs::path& zip, std::uint64_t index, std::optional<std::string> password = std::nullopt,
              std::optional<std::uint64_t> limit = std::nullopt) {
    return read_member(zip, index, password, ZipReading{passwords, directories, max_member_bytes}, limit);
  }
};

// The member's bytes as the page gets them: in the answer, or in the memory
// file the answer names (read as the bridge reads it).
Bytes answer_bytes(const Answer& a) {
  if (a.kind() != Answer::Kind::File) return *a.data();
  Bytes bytes(a.file_size());
  ssize_t got = ::pread(a.open_file()->fd(), bytes.data(), bytes.size(), static_cast<off_t>(a.file_offset()));
  // pread gives -1 on failure and fewer bytes on a short read; trimming to that count lets a
  // comparison fail instead of matching against zero filling.
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

// Gives "bytes:11" for an 11-byte member and the plain error text otherwise. It looks at data(),
// so an answer held in a memory file needs answer_bytes instead.
std::string outcome(const Answer& a) {
  if (a.is_error()) return a.error_text();
  return "bytes:" + std::to_string(a.data()->size());
}

Bytes fixture_bytes(const char* name) { return testfiles::read_bytes(kFixtures / "src" / name); }

class ZipEntry : public ::testing::Test {
 protected:
  // Error texts are compared to the letter, so the locale is fixed. The Thai passwords must work
  // under "C" as well, without a UTF-8 locale.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(ZipEntry, EncryptedMembers) {
  const Bytes a = fixture_bytes("a.dcm");
  const Bytes readme = fixture_bytes("readme.txt");
  struct Case {
    const char* zip;
    std::uint64_t index;
    std::optional<std::string> password;
    const Bytes* expected;  // null: the error below
    std::string error;
  };
  // The string of 8 characters is "secret", a NUL and an x: code that cut it at the NUL would open
  // the member, and the test wants it refused. An empty password counts as given and so as wrong,
  // while no password at all gives ZIP_PASSWORD. Index 0 of plain.zip is a folder, so its files
  // start at 1.
  const Case cases[] = {
      {"plain.zip", 1, std::nullopt, &a, ""},
      {"plain.zip", 2, std::nullopt, &readme, ""},
      {"plain.zip", 1, "not needed", &a, ""},
      {"zipcrypto.zip", 0, "secret", &a, ""},
      {"zipcrypto.zip", 1, "secret", &readme, ""},
      {"zipcrypto.zip", 0, "wrong", nullptr, "ZIP_WRONG_PASSWORD"},
      {"zipcrypto.zip", 0, std::nullopt, nullptr, "ZIP_PASSWORD"},
      {"zipcrypto.zip", 0, std::string("secret\0x", 8), nullptr, "ZIP_WRONG_PASSWORD"},
      {"aes256-deflate.zip", 0, "secret", &a, ""},
      {"aes256-deflate.zip", 1, "secret", &readme, ""},
      {"aes256-deflate.zip", 0, "wrong", nullptr, "ZIP_WRONG_PASSWORD"},
      {"aes256-deflate.zip", 0, std::nullopt, nullptr, "ZIP_PASSWORD"},
      {"aes256-deflate.zip", 0, "", nullptr, "ZIP_WRONG_PASSWORD"},
      {"aes192-deflate.zip", 0, "secret", &a, ""},
      {"aes128-store.zip", 0, "secret", &a, ""},
      {"aes128-store.zip", 1, "secret", &readme, ""},
      {"aes128-store.zip", 0, "wrong", nullptr, "ZIP_WRONG_PASSWORD"},
      {"bsdtar-aes.zip", 0, "secret", &a, ""},
      {"bsdtar-aes.zip", 1, "secret", &readme, ""},
      {"bsdtar-aes.zip", 1, "Secret", nullptr, "ZIP_WRONG_PASSWORD"},
      {"thai-aes.zip", 0, "รหัสผ่าน", &a, ""},
      {"thai-aes.zip", 0, "รหัสผาน", nullptr, "ZIP_WRONG_PASSWORD"},
      {"thai-zipcrypto.zip", 0, "รหัสผ่าน", &a, ""},
      // An authenticated member whose data was changed is told apart from
      // nothing else: it reads as a wrong password.
      {"damaged-aes.zip", 0, "secret", nullptr, "ZIP_WRONG_PASSWORD"},
      {"damaged-plain.zip", 0, std::nullopt, nullptr, kReadFailed + "CRC error"},
      {"damaged-plain.zip", 0, "any", nullptr, kReadFailed + "CRC error"},
  };
  for (const Case& c : cases) {
    // A new Reader for each case, since a password remembered from an earlier case would open the
    // archive in the case that gives none.
    Reader reader;
    Answer answer = reader.read(kFixtures / c.zip, c.index, c.password);
    std::string label = std::string(c.zip) + " #" + std::to_string(c.index) + " " + c.password.value_or("(none)");
    if (c.expected) {
      ASSERT_FALSE(answer.is_error()) << label << ": " << answer.error_text();
      EXPECT_EQ(*answer.data(), *c.expected) << label;
    } else {
      EXPECT_EQ(outcome(answer), c.error) << label;
    }
  }
}

TEST_F(ZipEntry, RemembersThePasswordThatOpenedAMember) {
  Reader reader;
  const fs::path zip = kFixtures / "aes256-deflate.zip";
  EXPECT_EQ(outcome(reader.read(zip, 0)), "ZIP_PASSWORD");
  EXPECT_EQ(outcome(reader.read(zip, 0, "wrong")), "ZIP_WRONG_PASSWORD");
  EXPECT_FALSE(reader.passwords.recall(zip.string()));  // failures change nothing

  EXPECT_EQ(outcome(reader.read(zip, 0, "secret")), "bytes:3132");
  EXPECT_EQ(reader.passwords.recall(zip.string()), "secret");
  EXPECT_EQ(outcome(reader.read(zip, 1)), "bytes:11");  // any member of the path, no password given

  // A given password wins over the remembered one, which stays.
  EXPECT_EQ(outcome(reader.read(zip, 0, "wrong")), "ZIP_WRONG_PASSWORD");
  EXPECT_EQ(outcome(reader.read(zip, 0, "")), "ZIP_WRONG_PASSWORD");
  EXPECT_EQ(reader.passwords.recall(zip.string()), "secret");

  // A password given for a member that needs none is remembered too.
  const fs::path plain = kFixtures / "plain.zip";
  EXPECT_EQ(outcome(reader.read(plain, 2, "p")), "bytes:11");
  EXPECT_EQ(reader.passwords.recall(plain.string()), "p");
}

TEST_F(ZipEntry, ReadFailureOfAPlainMemberIsNotAWrongPassword) {
  Reader reader;
  const fs::path zip = kFixtures / "damaged-plain.zip";
  // With a password at hand, a failed read could be mistaken for a wrong one. The member is not
  // encrypted, so the CRC error has to come through.
  reader.passwords.remember(zip.string(), "remembered");
  EXPECT_EQ(outcome(reader.read(zip, 0)), kReadFailed + "CRC error");
}

TEST_F(ZipEntry, MemberDataIsHeldToItsDeclaredSize) {
  Reader reader;
  const std::string overrun = kReadFailed + "member data longer than its declared size";
  // libzip itself would return every byte of these members.
  EXPECT_EQ(outcome(reader.read(kFixtures / "understated-deflate.zip", 0)), overrun);
  EXPECT_EQ(outcome(reader.read(kFixtures / "understated-stored.zip", 0)), overrun);
  // Declared above 512 MiB: refused before any data is read.
  EXPECT_EQ(outcome(reader.read(kFixtures / "declared-over-limit.zip", 0)), "ไฟล์ใน ZIP ใหญ่เกินไป");
  // Declared at exactly 512 MiB: read, and found shorter than declared.
  EXPECT_EQ(outcome(reader.read(kFixtures / "declared-at-limit.zip", 0)), kReadFailed + "Zip archive inconsistent");
}

TEST_F(ZipEntry, MemberLimitIsInclusive) {
  struct Case {
    const char* zip;
    std::optional<std::string> password;
  };
  // The cap is held against the unpacked size, so the same two values, 3132 and 3131, decide for
  // stored, deflated and encrypted members alike.
  for (const Case& c : {Case{"deflated.zip", std::nullopt}, Case{"stored.zip", std::nullopt},
                        Case{"zipcrypto.zip", "secret"}, Case{"aes256-deflate.zip", "secret"}}) {
    Reader reader;
    reader.max_member_bytes = 3132;  // a.dcm exactly
    EXPECT_EQ(outcome(reader.read(kFixtures / c.zip, 0, c.password)), "bytes:3132") << c.zip;
    reader.max_member_bytes = 3131;
    EXPECT_EQ(outcome(reader.read(kFixtures / c.zip, 0, c.password)), "ไฟล์ใน ZIP ใหญ่เกินไป") << c.zip;
  }
  // The password is checked before the size.
  Reader reader;
  reader.max_member_bytes = 10;
  EXPECT_EQ(outcome(reader.read(kFixtures / "aes256-deflate.zip", 0, "wrong")), "ZIP_WRONG_PASSWORD");
  EXPECT_EQ(outcome(reader.read(kFixtures / "zipcrypto.zip", 0)), "ZIP_PASSWORD");
}

TEST_F(ZipEntry, AMemberLargerThanThePagesLimitIsNotRead) {
  for (const auto& [zip, password] : std::vector<std::pair<const char*, std::optional<std::string>>>{
           {"deflated.zip", std::nullopt}, {"zipcrypto.zip", "secret"}, {"aes256-deflate.zip", "secret"}}) {
    Reader reader;
    // The refusal ends with the member's real size, here 3132 against a limit of 3131, and a limit
    // equal to the size lets it through.
    EXPECT_EQ(outcome(reader.read(kFixtures / zip, 0, password, 3131)), kEntryOverLimit + " 3132") << zip;
    EXPECT_EQ(outcome(reader.read(kFixtures / zip, 0, password, 3132)), "bytes:3132") << zip;
  }
  // The program's own cap speaks first, in its own words.
  Reader reader;
  EXPECT_EQ(outcome(reader.read(kFixtures / "declared-over-limit.zip", 0, std::nullopt, 10)), "ไฟล์ใน ZIP ใหญ่เกินไป");
}

TEST_F(ZipEntry, FilesAndIndexesThatCannotBeRead) {
  testfiles::TempDir t;
  fs::create_directory(t / "folder.zip");
  ASSERT_EQ(::mkfifo((t / "pipe.zip").c_str(), 0600), 0);
  struct Case {
    fs::path zip;
    std::uint64_t index;
    std::string expected;
  };
  // plain.zip has members 0 to 2, so 3 is the first index past the end. ~0ull is the largest
  // 64-bit value and must not be cut or wrapped into a valid index.
  const Case cases[] = {
      {t / "missing.zip", 0, kOpenFailed + "i/o error"},
      {t / "folder.zip", 0, kOpenFailed + "i/o error"},
      {t / "pipe.zip", 0, kOpenFailed + "i/o error"},
      {kFixtures / "not-a-zip.zip", 0, kOpenFailed + "invalid Zip archive: Not a zip archive"},
      {kFixtures / "plain.zip", 3, kReadFailed + "specified file not found in archive"},
      {kFixtures / "plain.zip", ~0ull, kReadFailed + "specified file not found in archive"},
      {kFixtures / "plain.zip", 0, "bytes:0"},  // a folder member
  };
  for (const Case& c : cases) {
    // A read that hangs leaves its detached thread running after the test has gone on, so the
    // thread shares ownership of the promise and copies the case. std::async would not do: its
    // future waits for the thread when destroyed.
    auto done = std::make_shared<std::promise<std::string>>();
    auto result = done->get_future();
    std::thread([done, c] {
      Reader reader;
      done->set_value(outcome(reader.read(c.zip, c.index)));
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.zip << " hung";
    EXPECT_EQ(result.get(), c.expected) << c.zip << " #" << c.index;
  }
}

TEST_F(ZipEntry, AMemberWhoseLocalHeaderSignatureIsBrokenIsNotRead) {
  testfiles::TempDir t;
  const fs::path zip = t / "z.zip";
  testfiles::make_zip(zip, {{"a.dcm", testfiles::dicom_bytes(10, 1), true}, {"b.dcm", testfiles::dicom_bytes(20, 2), true}});
  Bytes bytes = testfiles::read_bytes(zip);
  const std::uint8_t local[4] = {'P', 'K', 3, 4};
  // The inner search finds the first local header, the + 4 steps past its signature, and the outer
  // search then finds the second member's.
  auto second = std::search(std::search(bytes.begin(), bytes.end(), local, local + 4) + 4, bytes.end(), local, local + 4);
  ASSERT_NE(second, bytes.end());
  // PK 3 4 becomes PK 3 0. The central directory is untouched, so the archive still opens and the
  // fault shows only when member 1 is read; member 0 must stay readable.
  second[3] = 0;
  testfiles::write_bytes(zip, bytes);
  Reader reader;
  EXPECT_EQ(outcome(reader.read(zip, 1)), kReadFailed + "invalid Zip archive: Zip archive inconsistent");
  EXPECT_EQ(outcome(reader.read(zip, 0)), "bytes:142");
}

TEST_F(ZipEntry, ParallelReadsStayWithinTheReadBudget) {
  testfiles::TempDir t;
  const fs::path zip = t / "big.zip";
  std::vector<testfiles::ZipMember> members;
  for (int i = 0; i < 4; ++i) members.push_back({"m" + std::to_string(i) + ".dcm", testfiles::dicom_bytes(3u << 20, i), true});
  testfiles::make_zip(zip, members);
  // Each member is about 3 MiB, so the 8 MiB budget has room for two at a time (6 MiB) but not
  // three (9 MiB). With eight readers, some must wait for others to let go.
  MemoryBudget budget(8u << 20);
  std::atomic<int> read_ok{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&, r] {
      ArchivePasswords passwords;
      DirectoryCache directories;
      Answer a = read_member(zip, static_cast<std::uint64_t>(r % 4), std::nullopt,
                             ZipReading{passwords, directories, ZIP_MAX_MEMBER_BYTES, &budget});
      // A large member comes in a memory file of its own, never also on the heap.
      if (a.kind() == Answer::Kind::File && answer_bytes(a) == members[r % 4].bytes) ++read_ok;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the answer on its way to the page
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(read_ok, 8);
  EXPECT_LE(budget.peak(), 8u << 20);
  EXPECT_EQ(budget.held(), 0u);
}

TEST_F(ZipEntry, AZipChangedOnDiskIsReadAsItNowIs) {
  testfiles::TempDir t;
  Reader reader;
  const fs::path zip = t / "z.zip";
  testfiles::make_zip(zip, {{"a.dcm", testfiles::dicom_bytes(10, 1)}});
  // dicom_bytes(n) comes out as n + 132 bytes here: 10 gives 142, 500 gives 632 and 20 gives 152.
  EXPECT_EQ(outcome(reader.read(zip, 0)), "bytes:142");
  // The parsed directory stays in the cache, which makes the next read a true test that an
  // outdated one is not used.
  EXPECT_EQ(reader.directories.idle_count(), 1u);
  testfiles::make_zip(zip, {{"a.dcm", testfiles::dicom_bytes(500, 2)}, {"b.dcm", testfiles::dicom_bytes(20, 3)}});
  EXPECT_EQ(outcome(reader.read(zip, 0)), "bytes:632");
  EXPECT_EQ(outcome(reader.read(zip, 1)), "bytes:152");
  fs::remove(zip);
  EXPECT_EQ(outcome(reader.read(zip, 0)), kOpenFailed + "i/o error");
}

TEST_F(ZipEntry, ManyReadersOfOneZipAtOnce) {
  testfiles::TempDir t;
  std::vector<testfiles::ZipMember> members;
  for (unsigned i = 0; i < 64; ++i) members.push_back({"m" + std::to_string(i), testfiles::dicom_bytes(100 + i, i)});
  testfiles::make_zip(t / "z.zip", members);
  // One Reader for all eight threads, so its password memory and directory cache are used at the
  // same time.
  Reader reader;
  std::vector<std::future<bool>> readers;
  for (unsigned worker = 0; worker < 8; ++worker) {
    readers.push_back(std::async(std::launch::async, [&, worker] {
      bool all = true;
      // Worker w reads members w, w + 8, w + 16 and so on; worker 3 takes 3, 11, up to 59. The
      // members differ in size, so a mix-up between threads would show.
      for (unsigned i = worker; i < 64; i += 8) {
        Answer a = reader.read(t / "z.zip", i);
        all = all && !a.is_error() && *a.data() == members[i].bytes;
      }
      return all;
    }));
  }
  for (auto& r : readers) EXPECT_TRUE(r.get());
  // Up to eight directories may be in use at once, but only this many may be kept when idle.
  EXPECT_LE(reader.directories.idle_count(), kDirectoriesPerZipFile);
}

TEST(ZipEntryCommand, ReadsItsArguments) {
  Call call;
  call.command = "zip_entry";
  call.args = Json{{"path", (kFixtures / "plain.zip").string()}, {"index", 2}, {"password", nullptr}};
  // An archive the program was not handed is not read.
  access_grants().clear();
  Answer refused = zip_entry_command(call);
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error_text(), "forbidden path: " + (kFixtures / "plain.zip").string());
  access_grants().grant_read_file(kFixtures / "plain.zip");
  Answer answer = zip_entry_command(call);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  EXPECT_EQ(answer.data()->size(), 11u);
  call.args = Json{{"path", (kFixtures / "plain.zip").string()}, {"index", 2}, {"limit", 10}};
  EXPECT_EQ(zip_entry_command(call).error_text(), kEntryOverLimit + " 11");
  call.args = Json{{"path", (kFixtures / "plain.zip").string()}, {"index", -1}};
  // A negative index must be refused as a bad argument, by exception and not by an error answer,
  // rather than turn into a huge unsigned number.
  EXPECT_THROW(zip_entry_command(call), ArgError);
  call.args = Json{{"path", (kFixtures / "plain.zip").string()}, {"index", 2}, {"limit", -1}};
  EXPECT_THROW(zip_entry_command(call), ArgError);
}

}  // namespace
}  // namespace vx::zipfile
