// Loading improve.json at start, the hold state and the clean exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "consent.h"
#include "fixtures.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

// Checks what a start makes of the improve.json it finds, from a missing or unreadable file to a
// folder in its place, and what later calls then write. Most tests put a file into dir, construct
// Loaded, which loads that folder with the fake clock and the scripted service, and compare the
// state in memory with the file read back. The file has to be there before Loaded is constructed,
// because loading happens in it and may itself save.
class Load : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};  // 2025-03-10 in UTC+7
  ScriptedService service;
};

TEST_F(Load, FirstStartWritesAFreshStoreAndCountsNothing) {
  Loaded loaded(dir.path(), clock, service);
  Stored s = stored_in(dir.file());
  EXPECT_TRUE(s.running);
  EXPECT_FALSE(s.told);
  EXPECT_TRUE(s.months.empty());
  struct stat st {};
  ASSERT_EQ(::stat(dir.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A save goes through improve.part, so none may be left once it has succeeded.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "improve.part"));

  // The notice has not been shown (told is empty), so this count must be dropped: months and
  // last_day stay empty below.
  loaded.statistics.count_usage("start");
  loaded.statistics.mark_clean_exit();
  s = stored_in(dir.file());
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.months.empty());
  EXPECT_EQ(s.last_day, "");
}

TEST_F(Load, ARunThatDidNotEndCleanlyCountsUncleanOnce) {
  Stored before = counting_store();
  // A set running mark is what a run leaves behind when it never reaches mark_clean_exit. The next
  // load counts it as "unclean" under the current month, here 2025-03, and keeps the mark set for
  // itself.
  before.running = true;
  write_file(dir.file(), serialize_stored(before));
  {
    Loaded loaded(dir.path(), clock, service);
    Stored s = stored_in(dir.file());
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.months["2025-03"].counts, (CountMap{{"unclean", 1}}));  // no "day" with it
    EXPECT_EQ(s.months["2025-03"].version, "1.4.5");
    EXPECT_EQ(s.last_day, "");
    // The second load relies on this call: running is false in the file again, so "unclean" stays
    // at 1 instead of going to 2.
    loaded.statistics.mark_clean_exit();
  }
  // A clean exit in between: the next start counts nothing.
  Loaded again(dir.path(), clock, service);
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].counts, (CountMap{{"unclean", 1}}));
}

TEST_F(Load, UncleanIsNotCountedWhileCountingIsNotAllowed) {
  Stored before;
  before.running = true;
  before.answer = Answer{true, "1", "2025-01-01"};  // an answer but no notice shown
  write_file(dir.file(), serialize_stored(before));
  Loaded loaded(dir.path(), clock, service);
  EXPECT_TRUE(stored_in(dir.file()).months.empty());
  // The running mark does not depend on the permission to count.
  EXPECT_TRUE(stored_in(dir.file()).running);
}

TEST_F(Load, AnUnreadableFileKeepsItsBytesUntilTheUserChooses) {
  for (const char* name : kUnreadableFixtures) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(fixture(name));
    write_file(dir.file(), bytes);
    {
      Loaded loaded(dir.path(), clock, service);
      EXPECT_TRUE(loaded.state().hold);
      const Json status = loaded.statistics.status_view();
      // On hold the view gives on as false but answered and chosen as true, although no answer
      // could be read.
      EXPECT_EQ(status["on"], false);
      EXPECT_EQ(status["answered"], true);
      EXPECT_EQ(status["chosen"], true);
      EXPECT_EQ(status["day"], "2025-03-10");
      loaded.statistics.told();
      loaded.statistics.count_usage("start");
      loaded.statistics.count_error("TypeError", "a.js:1:2");
      // The minute gives the next count a chance to be saved that one made right after a save does
      // not get; the bytes must stay the same even so.
      clock.advance(std::chrono::seconds(60));
      loaded.statistics.count_usage("start");
      loaded.statistics.mark_clean_exit();
      EXPECT_EQ(read_file(dir.file()), bytes);
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "improve.part"));

      // Choosing replaces the file with the current state.
      EXPECT_TRUE(loaded.statistics.set(true));
      Stored s = stored_in(dir.file());
      ASSERT_TRUE(s.answer);
      EXPECT_TRUE(s.answer->on);
      EXPECT_TRUE(s.told);
      EXPECT_FALSE(loaded.state().hold);
    }
    std::filesystem::remove(dir.file());
  }
}

TEST_F(Load, AFileThatCannotBeOpenedIsHeldToo) {
  // A path that exists but cannot be read must not pass for a missing file, since that would be a
  // first start and write a fresh store.
  std::filesystem::create_directory(dir.file());  // improve.json is a folder
  Loaded loaded(dir.path(), clock, service);
  EXPECT_TRUE(loaded.state().hold);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file()));
  // improve_forget also ends the hold; the save fails here and says so.
  EXPECT_FALSE(loaded.statistics.forget(nullptr));
  EXPECT_FALSE(loaded.state().hold);
}

TEST_F(Load, UnknownMembersAreReadAndDroppedAtTheNextSave) {
  write_file(dir.file(), read_file(fixture("unknown-members.json")));
  Loaded loaded(dir.path(), clock, service);
  EXPECT_FALSE(loaded.state().hold);
  // No save is asked for here: the load has already written the file back, with the known members
  // only.
  const std::string text = read_file(dir.file());
  EXPECT_EQ(text.find("colour"), std::string::npos);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(stored_in(dir.file()).months["2025-01"].counts, (CountMap{{"start", 2}}));
}

TEST_F(Load, WithoutADataFolderThereAreNoStatistics) {
  Statistics statistics("1.4.5", service.poster(), clock, no_fatal_hook());
  statistics.load_store({}, "1.4.5");
  EXPECT_EQ(statistics.state(), nullptr);
  // version is empty and day is null although a version and a clock were given: without a store
  // the view does not use them.
  EXPECT_EQ(statistics.status_view(),
            Json::parse(R"({"answered":true,"on":false,"chosen":false,"day":null,"sent":null,"deletable":false,
                            "deleting":false,"ask":false,"version":"","platform":"linux-x64"})"));
  statistics.count_usage("start");
  statistics.count_error("Error", "");
  statistics.told();
  statistics.mark_clean_exit();
  // With no file to write, no save can fail, so set and forget report success.
  EXPECT_TRUE(statistics.set(true));
  EXPECT_TRUE(statistics.forget(nullptr));
  EXPECT_EQ(statistics.preview(), Json::array());
  EXPECT_TRUE(service.bodies().empty());
}

TEST_F(Load, OnlyTheFirstLoadIsKept) {
  Loaded loaded(dir.path(), clock, service);
  ImproveState* first = loaded.statistics.state();
  TempDir other;
  loaded.statistics.load_store(other.path(), "9.9");
  // The same pointer must come back, so that a state pointer taken earlier stays valid after a
  // second load_store.
  EXPECT_EQ(loaded.statistics.state(), first);
  EXPECT_EQ(first->version, "1.4.5");
}

TEST_F(Load, AFailedSaveLeavesTheOldFileAndStaysDirty) {
  Stored before = counting_store();
  write_file(dir.file(), serialize_stored(before));
  Loaded loaded(dir.path(), clock, service);
  // Read after the load, whose own save has already changed the file. These are the bytes that
  // must survive the failing saves.
  const std::string saved = read_file(dir.file());
  // A folder where improve.part goes makes every save fail.
  std::filesystem::create_directories(dir.path() / "improve.part" / "x");
  clock.advance(std::chrono::seconds(30));
  loaded.statistics.count_usage("start");
  // dirty has to outlast a failed save, as it marks that memory is ahead of the file.
  EXPECT_TRUE(loaded.state().dirty);
  EXPECT_EQ(read_file(dir.file()), saved);
  // improve_set reports it, and the choice still holds in memory.
  EXPECT_FALSE(loaded.statistics.set(false));
  EXPECT_EQ(loaded.statistics.status_view()["on"], false);
  EXPECT_EQ(loaded.statistics.status_view()["chosen"], true);
  EXPECT_EQ(read_file(dir.file()), saved);
  // Once the obstacle is gone, the next save writes everything.
  std::filesystem::remove_all(dir.path() / "improve.part");
  // This save writes the whole state, so the choice that set(false) could not store reaches the
  // file now.
  loaded.statistics.mark_clean_exit();
  Stored s = stored_in(dir.file());
  ASSERT_TRUE(s.answer);
  EXPECT_FALSE(s.answer->on);
  EXPECT_FALSE(loaded.state().dirty);
}

}  // namespace
}  // namespace vx::improve
