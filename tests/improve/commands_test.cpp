// The statistics commands as the page calls them: status, notice, answer,
// counting, errors and the preview, with the qmx-improve broadcast.
#include <gtest/gtest.h>

#include "args.h"
#include "consent.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

// Keeps broadcasts in the order they were sent. Payloads that arrive as text are parsed, so both
// ways of sending compare as Json, and a message to a single window fails the test.
class RecordingEvents final : public EventSink {
 public:
  void emit_all(std::string_view event, const Json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  void emit_to(std::string_view, std::string_view, const Json&) override { ADD_FAILURE() << "sent to one window"; }
  void emit_all_text(std::string_view event, std::string payload) override {
    events.emplace_back(std::string(event), Json::parse(payload));
  }
  std::vector<std::pair<std::string, Json>> events;
};

class Commands : public ::testing::Test {
 protected:
  // A given store must be on disk before Loaded is built, because loading reads it from there.
  // Without one the test begins as a first run with no file.
  void start(const Stored* stored = nullptr) {
    if (stored) write_file(dir.file(), serialize_stored(*stored));
    loaded = std::make_unique<Loaded>(dir.path(), clock, service);
    register_improve_commands(table, loaded->statistics, events);
  }
  // Runs a command through the table's handler, as a call from the window "main". The name must be
  // one that find_command knows, since its result is dereferenced at once. An ArgError passes
  // through to the test and does not become an Answer.
  vx::Answer call(std::string_view name, Json args = Json::object()) {
    Call c;
    c.command = std::string(name);
    c.label = "main";
    c.args = std::move(args);
    return table.handler(*find_command(name))(c);
  }
  Json status() { return call("improve_status").value(); }

  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};
  ScriptedService service;
  RecordingEvents events;
  CommandTable table;
  // Declared last and so destroyed first, while the clock it reads still exists.
  std::unique_ptr<Loaded> loaded;
};

TEST_F(Commands, StatusThroughTheUsersSteps) {
  start();
  EXPECT_EQ(status(), Json::parse(R"({"answered":false,"on":false,"chosen":false,"day":null,"sent":null,
      "deletable":false,"deleting":false,"ask":true,"version":"1.4.5","platform":"linux-x64"})"));

  // The notice is shown: counting runs by default and the client id exists.
  Json told = call("improve_told").value();
  // Counting is on after the notice alone, while "answered" stays false until the user decides.
  EXPECT_EQ(told["on"], true);
  EXPECT_EQ(told["answered"], false);
  EXPECT_EQ(told["day"], "2025-03-10");
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].first, "qmx-improve");
  EXPECT_EQ(events.events[0].second, told);
  const std::string id = loaded->store().id;
  EXPECT_TRUE(is_client_id(id)) << id;

  // Shown again later: the first showing stays.
  clock.advance_days(3);
  call("improve_told");
  EXPECT_EQ(loaded->store().told->day, "2025-03-10");
  // 20157 is the day number of 2025-03-10. The clock already stands at 2025-03-13, so a second
  // showing that overwrote the first would give 20160.
  EXPECT_EQ(loaded->store().told->at, 20157u);

  // The user says yes, then no: months go, the id stays.
  call("improve_count", {{"key", "start"}});
  EXPECT_EQ(call("improve_set", {{"on", true}}).value()["answered"], true);
  EXPECT_FALSE(loaded->store().months.empty());
  Json off = call("improve_set", {{"on", false}}).value();
  EXPECT_EQ(off["on"], false);
  EXPECT_EQ(off["chosen"], true);
  EXPECT_EQ(off["day"], "2025-03-13");
  EXPECT_TRUE(loaded->store().months.empty());
  EXPECT_EQ(call("improve_preview").value(), Json::array());
  EXPECT_EQ(loaded->store().id, id);
  EXPECT_EQ(events.events.back().second, off);
  // The answer is read back from the file as well, which shows that it was saved and not only held
  // in memory.
  EXPECT_EQ(stored_in(dir.file()).answer->on, false);

  // Yes again: counting starts from empty months under the same id.
  call("improve_set", {{"on", true}});
  call("improve_count", {{"key", "start"}});
  // The count is 1 and not 2, because the one made before the no went with its month.
  EXPECT_EQ(loaded->store().months["2025-03"].counts["start"], 1u);
  EXPECT_EQ(loaded->store().id, id);
}

TEST_F(Commands, YesBeforeTheNoticeRecordsTheNoticeAndTheId) {
  start();
  Json s = call("improve_set", {{"on", true}}).value();
  EXPECT_EQ(s["on"], true);
  ASSERT_TRUE(loaded->store().told);
  EXPECT_EQ(loaded->store().told->day, "2025-03-10");
  EXPECT_TRUE(is_client_id(loaded->store().id));
}

// Showing the notice after a no must not bring an id into being, and counting must stay off.
TEST_F(Commands, NoBeforeTheNoticeCreatesNoId) {
  start();
  call("improve_set", {{"on", false}});
  call("improve_told");
  EXPECT_EQ(loaded->store().id, "");
  EXPECT_EQ(status()["on"], false);
}

TEST_F(Commands, AnAnswerUnderAnOlderNoticeIsAskedAgain) {
  Stored s = counting_store();
  // The answer was given under notice "0", which is not the current one. "answered" therefore
  // turns false, while "chosen", "on" and "day" still report the earlier choice.
  s.answer = Answer{true, "0", "2024-01-01"};
  start(&s);
  Json st = status();
  EXPECT_EQ(st["answered"], false);
  EXPECT_EQ(st["on"], true);
  EXPECT_EQ(st["chosen"], true);
  EXPECT_EQ(st["day"], "2024-01-01");
}

TEST_F(Commands, DeletableAndDeletingFollowTheStore) {
  Stored s = counting_store();
  s.sent = "2025-01";
  s.forget = {"fedcba9876543210fedcba9876543210"};
  start(&s);
  EXPECT_EQ(status()["deletable"], true);
  EXPECT_EQ(status()["deleting"], true);
  EXPECT_EQ(status()["sent"], "2025-01");
  // Only the id is cleared here, and that alone ends "deletable": "sent" still names a month.
  loaded->edit([](Stored& st) { st.id.clear(); });
  EXPECT_EQ(status()["deletable"], false);
}

TEST_F(Commands, ErrorsAndCountsAnswerNull) {
  Stored s = counting_store();
  start(&s);
  EXPECT_TRUE(call("improve_count", {{"key", "use.cine"}}).value().is_null());
  // A key that is not accepted gets the same null as a good one, so the page cannot tell from the
  // reply whether anything was counted.
  EXPECT_TRUE(call("improve_count", {{"key", "nonsense"}}).value().is_null());
  EXPECT_TRUE(call("improve_error", {{"name", "TypeError"}, {"place", "app.js:10:20"}}).value().is_null());
  EXPECT_EQ(loaded->store().months["2025-03"].errors, (CountMap{{"TypeError@app.js:10:20", 1}}));
  // Counting changes the store but not the status, so nothing is broadcast.
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Commands, ArgumentsAreReadStrictly) {
  start();
  // A value of the wrong type is not converted: the text "true" is no boolean and the number 1 is
  // no key. A missing argument is refused in the same way, and the refusal comes before any
  // broadcast.
  EXPECT_THROW(call("improve_set", Json::object()), ArgError);
  EXPECT_THROW(call("improve_set", {{"on", "true"}}), ArgError);
  EXPECT_THROW(call("improve_count", {{"key", 1}}), ArgError);
  EXPECT_THROW(call("improve_error", {{"name", "Error"}}), ArgError);
  EXPECT_THROW(call("feedback_send", {{"kind", "idea"}, {"text", "x"}}), ArgError);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Commands, ASaveFailureOfTheAnswerIsReported) {
  start();
  // A directory with something in it stands where the save needs improve.part. It can neither be
  // opened for writing as a file nor be removed by a plain remove, so the save fails.
  std::filesystem::create_directories(dir.path() / "improve.part" / "x");
  vx::Answer a = call("improve_set", {{"on", true}});
  ASSERT_TRUE(a.is_error());
  EXPECT_EQ(a.error_text(),
            "บันทึกการตั้งค่าลงเครื่องไม่ได้ (ดิสก์เต็มหรือเขียนโฟลเดอร์ไม่ได้): ค่านี้ใช้ได้จนปิดโปรแกรม "
            "ครั้งหน้าอาจกลับเป็นค่าเดิม");
  EXPECT_EQ(status()["on"], true);  // in effect until the program ends
  // The windows are still told of the new state, because the answer holds in memory although the
  // command returned an error.
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].second["on"], true);
}

TEST_F(Commands, PreviewShowsEveryMonthAsItWouldBeSent) {
  Stored s = counting_store();
  // Two entries must not appear in the preview: the unknown count "bogus" and the error
  // "Panic@bad", whose place has no accepted form. "start" and "Panic@other" remain beside them,
  // so one bad entry does not cost the month its good ones.
  s.months["2025-02"] = Month{"1.4.5", {{"start", 2}, {"bogus", 9}}, {{"Panic@bad", 1}, {"Panic@other", 3}}};
  s.months["2025-03"] = Month{"1.4.5 beta", {{"day", 1}}, {}};
  start(&s);
  Json preview = call("improve_preview").value();
  ASSERT_EQ(preview.size(), 2u);
  EXPECT_EQ(preview[0].dump(),
            R"({"action":"usage","client":"0123456789abcdef0123456789abcdef","counts":{"start":2},"errors":{"Panic@other":3},"month":"2025-02","platform":"linux-x64","version":"1.4.5"})");
  EXPECT_EQ(preview[1]["month"], "2025-03");
  EXPECT_EQ(preview[1]["version"], "");  // not the form of a version
}

}  // namespace
}  // namespace vx::improve
