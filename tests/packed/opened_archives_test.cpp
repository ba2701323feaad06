/*
 * Exercises the store that keeps unpacked archives per window and path, mostly with a fake
 * unpacker that counts its calls and can be held back. A test builds a password book and an
 * unpacker, puts OpenedArchives on top, and then opens, takes entries, closes or drops windows.
 * Tests with overlapping opens start one, wait for its started signal, launch the rival and only
 * then release the unpacking. The last test runs a real encrypted archive through the command
 * functions. Answers are compared as the text that outcome makes of them.
 */
#include "access.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "args.h"
#include "opened_archives.h"
#include "test_files.h"

namespace vx::packed {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A password memory of its own per test.
struct Passwords {
  // Guards saved, because opens on different threads may use the book at the same time.
  std::mutex mutex;
  std::map<std::string, std::string> saved;
  // Both callbacks capture this, so the object has to outlive every book made from it.
  PasswordBook book() {
    return PasswordBook{[this](const std::string& path) -> std::optional<std::string> {
                          std::lock_guard lock(mutex);
                          auto found = saved.find(path);
                          if (found == saved.end()) return std::nullopt;
                          return found->second;
                        },
                        [this](const std::string& path, const std::string& password) {
                          std::lock_guard lock(mutex);
                          saved[path] = password;
                        }};
  }
};

// An unpacker of `count` entries named e<i>.dcm, holding its bytes until
// released, and counting its calls.
struct FakeUnpacker {
  // Entry i has 10 + i bytes, so the size of an answer tells which entry it is.
  std::size_t count = 3;
  std::atomic<int> calls{0};
  std::optional<std::string> password_needed;
  // Ready from the start, so waiting returns at once. A test that wants to hold the unpacking puts
  // the future of its own promise here before opening.
  std::shared_future<void> release = [] {
    std::promise<void> p;
    p.set_value();
    return p.get_future().share();
  }();
  // Set by the first unpacking, so a test can wait until one is really under way.
  std::promise<void> started;
  // A promise can be fulfilled only once, and the exchange lets a single call do it. To wait for a
  // later unpacking, reset this flag and replace started as well.
  std::atomic<bool> signalled{false};

  Unpacker unpacker() {
    return [this](const std::string&, const std::optional<std::string>& password, const UnpackOptions& options) {
      ++calls;
      if (!signalled.exchange(true)) started.set_value();
      release.wait();
      UnpackResult r;
      // Having no password and having a wrong one both differ from the needed value, but they
      // report different errors.
      if (password_needed && password != password_needed) {
        r.error = password ? "ZIP_WRONG_PASSWORD" : "ZIP_PASSWORD";
        return r;
      }
      // Bytes kept so far, which the page limit is checked against; entries that keep no bytes add
      // nothing. With a limit of 22, entry 0 brings it to 10 and entry 2 to exactly 22, which
      // still fits. Entry 3 would make 35 and goes over.
      std::uint64_t kept = 0;
      for (std::size_t i = 0; i < count; ++i) {
        // Checked before adding, so truncated is set only when a further entry exists. Exactly
        // max_entries entries still count as complete.
        if (r.entries.size() >= options.max_entries) {
          r.truncated = true;
          break;
        }
        const std::string name = "e" + std::to_string(i) + ".dcm";
        // Entry 1 carries an error text in place of bytes, so a listing can include an entry that
        // answers with an error.
        if (i == 1) {
          r.entries.push_back({name, std::string("ไฟล์ใน x.rar ใหญ่เกินไป")});
        } else if (options.page_limit && kept + 10 + i > *options.page_limit) {
          r.entries.push_back({name, OverPageLimit{}});
          // The callback is optional and gets the index while the unpacking is still running,
          // before open returns.
          if (options.on_over_page_limit) options.on_over_page_limit(i);
        } else {
          kept += 10 + i;
          r.entries.push_back({name, Bytes(10 + i, static_cast<std::uint8_t>(i))});
        }
      }
      return r;
    };
  }
};

// Errors are tested first, then bytes, which show only their size. Any other answer is dumped as
// JSON.
std::string outcome(const Answer& a) {
  if (a.is_error()) return a.error_text();
  if (a.kind() == Answer::Kind::Bytes) return "bytes:" + std::to_string(a.data()->size());
  return a.value().dump();
}

TEST(OpenedArchives, ListsAndHandsOutEachEntryOnce) {
  Passwords passwords;
  FakeUnpacker fake;
  OpenedArchives archives(passwords.book(), fake.unpacker());
  EXPECT_EQ(outcome(archives.open("main", "/x.rar", std::nullopt, 0)),
            R"({"files":[[0,"e0.dcm"],[1,"e1.dcm"],[2,"e2.dcm"]],"truncated":false})");
  // A refusal for size leaves the entry in place, so the call after it, without a limit, still
  // gets the 12 bytes.
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2, 11)), kEntryOverLimit + " 12");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2)), "bytes:12");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2)), kEntryGone);
  // An entry too large to unpack answers its text, once.
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 1)), "ไฟล์ใน x.rar ใหญ่เกินไป");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 1)), kEntryGone);
  EXPECT_EQ(outcome(archives.entry("second", "/x.rar", 0)), kEntryGone);  // another window's
  // Index 3 is one past the last entry and answers just like an entry already taken.
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 3)), kEntryGone);
  archives.close("main", "/x.rar");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 0)), kEntryGone);
  // Closing a path that was never opened has nothing to remove and must not fail.
  archives.close("main", "/never-opened.rar");
}

// A batch lists at most 20000 entries, and listed says how many came before this archive. After
// 19990 there is room for ten, indexes 0 to 9. After 19997 three entries fit exactly and the list
// is complete. A count already past the maximum leaves room for none instead of wrapping around,
// and an empty archive is complete even then.
TEST(OpenedArchives, ListingLimitPerBatch) {
  struct Case {
    std::size_t entries;
    std::uint64_t listed;
    std::string outcome;
  };
  const Case cases[] = {
      {25, 19990, "10 listed, last 9, truncated"},
      {3, 19997, "3 listed, last 2, complete"},
      {3, 19998, "2 listed, last 1, truncated"},
      {1, 20000, "0 listed, truncated"},
      {1, 25000, "0 listed, truncated"},
      {0, 20000, "0 listed, complete"},
  };
  for (const Case& c : cases) {
    Passwords passwords;
    FakeUnpacker fake;
    fake.count = c.entries;
    OpenedArchives archives(passwords.book(), fake.unpacker());
    Answer a = archives.open("main", "/x.rar", std::nullopt, c.listed);
    ASSERT_FALSE(a.is_error());
    const Json& files = a.value()["files"];
    std::string got = std::to_string(files.size()) + " listed, ";
    // An empty list has no last element to read, so that part is left out.
    if (!files.empty()) got += "last " + files.back()[0].dump() + ", ";
    got += a.value()["truncated"].get<bool>() ? "truncated" : "complete";
    EXPECT_EQ(got, c.outcome) << c.entries << " entries after " << c.listed;
  }
}

TEST(OpenedArchives, TwoWindowsOpeningTogetherShareOneUnpacking) {
  Passwords passwords;
  FakeUnpacker fake;
  std::promise<void> release;
  fake.release = release.get_future().share();
  OpenedArchives archives(passwords.book(), fake.unpacker());
  auto main = std::async(std::launch::async, [&] { return archives.open("main", "/x.rar", std::nullopt, 0); });
  // Until this signal arrives, the second open could start first and become the one that unpacks.
  fake.started.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return archives.open("second", "/x.rar", std::nullopt, 0); });
  std::this_thread::sleep_for(200ms);  // the second open waits for the first one's unpacking
  release.set_value();
  EXPECT_EQ(outcome(main.get()), outcome(second.get()));
  EXPECT_EQ(fake.calls, 1);
  // Both windows hold the very same bytes, and each gets every entry once.
  Answer a = archives.entry("main", "/x.rar", 0);
  Answer b = archives.entry("second", "/x.rar", 0);
  // Comparing pointers rather than contents shows that the windows share one buffer and neither
  // got a copy.
  EXPECT_EQ(a.data().get(), b.data().get());
  EXPECT_EQ(outcome(archives.entry("second", "/x.rar", 2)), "bytes:12");
  // The other window has already taken entry 2, yet this window still has its own claim on it.
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2, 11)), kEntryOverLimit + " 12");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2)), "bytes:12");

  // Opening it later unpacks again.
  archives.open("main", "/x.rar", std::nullopt, 0);
  EXPECT_EQ(fake.calls, 2);
}

// The limit of 22 leaves out entry 3 alone. It keeps its place in the list, so indexes do not
// shift, and it appears again under overLimit.
TEST(OpenedArchives, EntriesPastThePageLimitAreListedAndNeverHandedOut) {
  Passwords passwords;
  FakeUnpacker fake;
  fake.count = 4;  // 10 bytes, a text, 12 and 13 bytes
  OpenedArchives archives(passwords.book(), fake.unpacker());
  std::vector<std::uint64_t> told;
  EXPECT_EQ(outcome(archives.open("main", "/x.rar", std::nullopt, 0, 22, [&](std::uint64_t i) { told.push_back(i); })),
            R"({"files":[[0,"e0.dcm"],[1,"e1.dcm"],[2,"e2.dcm"],[3,"e3.dcm"]],"overLimit":[3],"truncated":false})");
  EXPECT_EQ(told, std::vector<std::uint64_t>{3});
  // No size follows the text here, and a generous limit changes nothing, because the bytes were
  // not kept. Entry 2 was kept, so its refusal below does name a size.
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 3)), kEntryOverLimit);
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 3, 1000)), kEntryOverLimit);
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2, 11)), kEntryOverLimit + " 12");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 2)), "bytes:12");
}

// Under a limit of 22 entry 3 has no bytes, so that result cannot serve an open that allows 100.
// The larger open unpacks for itself, and all 35 bytes fit.
TEST(OpenedArchives, AnUnpackingWithinAPageLimitServesOnlyOpensThatTakeNoMore) {
  Passwords passwords;
  FakeUnpacker fake;
  fake.count = 4;
  std::promise<void> release;
  fake.release = release.get_future().share();
  OpenedArchives archives(passwords.book(), fake.unpacker());
  auto open = [&](const char* label, std::uint64_t limit) {
    // Label and limit are copied because the task may still run after this lambda has returned and
    // its parameters are gone.
    return std::async(std::launch::async, [&archives, label, limit] {
      return archives.open(label, "/x.rar", std::nullopt, 0, limit);
    });
  };
  auto first = open("main", 22);
  fake.started.get_future().wait();
  auto same = open("second", 22);
  auto larger = open("third", 100);
  std::this_thread::sleep_for(200ms);  // both wait for the first one's unpacking
  release.set_value();
  EXPECT_EQ(first.get().value()["overLimit"], Json::array({3}));
  EXPECT_EQ(larger.get().value()["overLimit"], Json::array());
  same.get();
  EXPECT_EQ(fake.calls, 2);  // the larger limit unpacked again; the same one shared an unpacking
  EXPECT_EQ(outcome(archives.entry("third", "/x.rar", 3)), "bytes:13");
}

TEST(OpenedArchives, WindowClosedWhileUnpacking) {
  Passwords passwords;
  FakeUnpacker fake;
  OpenedArchives archives(passwords.book(), fake.unpacker());
  // This open finishes at once, since release is still the ready future. It gives another window
  // an archive that has to survive the drop.
  archives.open("p1", "/other.rar", std::nullopt, 0);
  std::promise<void> release;
  fake.release = release.get_future().share();
  // The open above has used up the signal, so flag and promise are both renewed before the next
  // unpacking.
  fake.signalled = false;
  fake.started = std::promise<void>();
  auto opening = std::async(std::launch::async, [&] { return archives.open("main", "/x.rar", std::nullopt, 0); });
  fake.started.get_future().wait();
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 0)), kEntryGone);  // nothing while unpacking
  // The drop falls between the start of the unpacking and its end, so the open must notice
  // afterwards that its window is gone and keep nothing.
  archives.drop_window("main");
  release.set_value();
  EXPECT_EQ(outcome(opening.get()), kWindowClosed);
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 0)), kEntryGone);
  EXPECT_EQ(outcome(archives.entry("p1", "/other.rar", 0)), "bytes:10");  // other windows keep theirs
}

// The labels are close relatives of p1 on purpose. Matching by prefix would also drop p1-second
// and p10, so the whole label has to match.
TEST(OpenedArchives, DroppingAWindowLeavesEveryOtherWindowsArchives) {
  Passwords passwords;
  FakeUnpacker fake;
  OpenedArchives archives(passwords.book(), fake.unpacker());
  for (const char* label : {"p1", "p1-second", "p", "p10"}) {
    for (const char* path : {"/a.rar", "/b.rar"}) archives.open(label, path, std::nullopt, 0);
  }
  archives.drop_window("p1");
  for (const char* path : {"/a.rar", "/b.rar"}) {
    EXPECT_EQ(outcome(archives.entry("p1", path, 0)), kEntryGone);
    for (const char* other : {"p1-second", "p", "p10"}) EXPECT_EQ(outcome(archives.entry(other, path, 0)), "bytes:10");
  }
  archives.drop_window("never-opened");
}

// The earlier open is answered as if its window had closed, although the window is still there,
// because the later one replaced its claim. A single unpacking serves the later open.
TEST(OpenedArchives, ALaterOpenOfTheSamePathInTheSameWindowWins) {
  Passwords passwords;
  FakeUnpacker fake;
  std::promise<void> release;
  fake.release = release.get_future().share();
  OpenedArchives archives(passwords.book(), fake.unpacker());
  auto first = std::async(std::launch::async, [&] { return archives.open("main", "/x.rar", std::nullopt, 0); });
  fake.started.get_future().wait();
  auto later = std::async(std::launch::async, [&] { return archives.open("main", "/x.rar", std::nullopt, 5); });
  // Nothing signals that the later open has reached the store, so the test gives it time before
  // the release.
  std::this_thread::sleep_for(200ms);
  release.set_value();
  EXPECT_EQ(outcome(first.get()), kWindowClosed);
  EXPECT_EQ(outcome(later.get()), R"({"files":[[0,"e0.dcm"],[1,"e1.dcm"],[2,"e2.dcm"]],"truncated":false})");
  EXPECT_EQ(fake.calls, 1);
}

TEST(OpenedArchives, PasswordsAreRememberedAfterASuccess) {
  Passwords passwords;
  FakeUnpacker fake;
  fake.password_needed = "secret";
  OpenedArchives archives(passwords.book(), fake.unpacker());
  EXPECT_EQ(outcome(archives.open("main", "/x.rar", std::nullopt, 0)), "ZIP_PASSWORD");
  EXPECT_EQ(outcome(archives.entry("main", "/x.rar", 0)), kEntryGone);  // a failed open holds nothing
  EXPECT_EQ(outcome(archives.open("main", "/x.rar", "wrong", 0)), "ZIP_WRONG_PASSWORD");
  // Neither failure may save a password, or later opens without one would keep trying a wrong
  // value.
  EXPECT_TRUE(passwords.saved.empty());
  EXPECT_EQ(outcome(archives.open("main", "/x.rar", "secret", 0)).substr(0, 9), R"({"files":)");
  EXPECT_EQ(passwords.saved["/x.rar"], "secret");
  EXPECT_EQ(outcome(archives.open("second", "/x.rar", std::nullopt, 0)).substr(0, 9), R"({"files":)");
  // Two failures and two successes, each with its own unpacking. The last open had no password of
  // its own and succeeded with the saved one.
  EXPECT_EQ(fake.calls, 4);
}

TEST(OpenedArchives, RealArchivesThroughTheCommands) {
  testfiles::TempDir t;
  fs::copy_file(fs::path(VX_RAR_FIXTURES) / "enc-data.rar", t / "enc-data.rar");
  const std::string path = (t / "enc-data.rar").string();
  Passwords passwords;
  OpenedArchives archives(passwords.book());
  std::vector<std::string> sent;
  // Stands in for the command dispatch: it fills a Call for window p1 and picks the function by
  // name, with every other name going to close.
  auto call = [&](const char* command, Json args) {
    Call c;
    c.command = command;
    c.label = "p1";
    c.args = std::move(args);
    c.send_channel = [&sent](std::uint64_t channel, const Json& message) {
      sent.push_back(std::to_string(channel) + " " + message.dump());
    };
    if (std::string(command) == "archive_open") return archive_open_command(archives, c);
    if (std::string(command) == "archive_entry") return archive_entry_command(archives, c);
    return archive_close_command(archives, c);
  };
  // Access is checked before the archive is unpacked, so a path without a grant gives no hint that
  // a password is needed.
  EXPECT_EQ(outcome(call("archive_open", {{"path", path}, {"password", nullptr}, {"listed", 0}})),
            "forbidden path: " + path);
  access_grants().grant_read_file(path);  // as a scan that found it does
  EXPECT_EQ(outcome(call("archive_open", {{"path", path}, {"password", nullptr}, {"listed", 0}})), "ZIP_PASSWORD");
  EXPECT_EQ(outcome(call("archive_open", {{"path", path}, {"password", "secret"}, {"listed", 0}})),
            R"({"files":[[0,"a.dcm"],[1,"b.dcm"]],"truncated":false})");
  EXPECT_EQ(outcome(call("archive_entry", {{"path", path}, {"index", 1}})), "bytes:432");
  EXPECT_EQ(outcome(call("archive_close", {{"path", path}})), "null");
  // Within a limit, with a progress channel: what is past it is told as the unpacking meets it.
  EXPECT_EQ(outcome(call("archive_open", {{"path", path}, {"listed", 0}, {"limit", 432}, {"progress", {{"__channel", 7}}}})),
            R"({"files":[[0,"a.dcm"],[1,"b.dcm"]],"overLimit":[1],"truncated":false})");
  // The limit covers the entries together: b.dcm has 432 bytes and would fit alone, but a.dcm has
  // already used part of it. The 7 is the channel number passed in the progress argument.
  EXPECT_EQ(sent, (std::vector<std::string>{R"(7 {"overLimit":1})"}));
  EXPECT_EQ(outcome(call("archive_entry", {{"path", path}, {"index", 1}})), kEntryOverLimit);
  // The remembered password serves an open without one.
  EXPECT_EQ(outcome(call("archive_open", {{"path", path}, {"listed", 19999}})),
            R"({"files":[[0,"a.dcm"]],"truncated":true})");
  // A negative count is rejected by throwing ArgError, not by an error answer.
  EXPECT_THROW(call("archive_open", {{"path", path}, {"listed", -1}}), ArgError);
}

}  // namespace
}  // namespace vx::packed
