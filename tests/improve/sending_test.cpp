// Reports and deletion requests with a scripted service: the choice of
// months, the client id changing during an exchange, overlapping runs and
// values edited by hand into improve.json.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "reports.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

const std::string kId = "0123456789abcdef0123456789abcdef";

class Sending : public ::testing::Test {
 protected:
  void start(const Stored& s) {
    write_file(dir.file(), serialize_stored(s));
    loaded = std::make_unique<Loaded>(dir.path(), clock, service);
  }
  Statistics& statistics() { return loaded->statistics; }

  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};  // day 20157
  ScriptedService service;
  std::unique_ptr<Loaded> loaded;
};

Stored due_store(std::initializer_list<const char*> months) {
  Stored s = counting_store(0);
  for (const char* m : months) s.months[m] = Month{"1.4.5", {{"start", 1}}, {}};
  return s;
}

TEST(DueMonths, OnlyEndedMonthsAfterTheWait) {
  Stored s = due_store({"2024-12", "2025-02", "2025-03", "2025-04"});
  s.told->at = 100;
  EXPECT_TRUE(due_months(s, "2025-03", 106).empty());
  EXPECT_EQ(due_months(s, "2025-03", 107), (std::vector<std::string>{"2024-12", "2025-02"}));
  // The wait cannot wrap around the largest day number.
  s.told->at = std::numeric_limits<std::uint64_t>::max() - 3;
  EXPECT_TRUE(due_months(s, "2025-03", 20157).empty());
  EXPECT_TRUE(due_months(s, "2025-03", std::numeric_limits<std::uint64_t>::max()).empty() == false);
  // Nothing while counting is not allowed.
  s.told->at = 0;
  s.answer = Answer{false, "1", "2025-03-01"};
  EXPECT_TRUE(due_months(s, "2025-03", 20157).empty());
}

TEST_F(Sending, MonthKeysEditedByHandAreNeverSent) {
  start(due_store({"", "2024-1", "2024-13", "2025-00", "zzzz", "2025-02"}));
  statistics().send(nullptr);
  const std::vector<Json> bodies = service.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["month"], "2025-02");
  EXPECT_EQ(loaded->store().months.size(), 5u);
}

TEST_F(Sending, ClientIdsEditedByHandAreNeverSent) {
  Stored s = due_store({"2025-02"});
  s.forget = {"not-an-id", kId, kId};
  s.id = "ABCDEF";  // not the form this program writes
  start(s);
  Json status = statistics().send(nullptr);
  const std::vector<Json> bodies = service.bodies();
  ASSERT_EQ(bodies.size(), 1u);  // the well-formed queued id, once
  EXPECT_EQ(bodies[0], forget_payload(kId));
  EXPECT_EQ(status["deleting"], false);  // the malformed id left the queue unsent
  EXPECT_EQ(loaded->store().months.size(), 1u);
}

TEST_F(Sending, ForgettingWhileAReportIsInFlightQueuesItsIdOnce) {
  start(due_store({"2025-02"}));
  service.hold();
  std::thread sender([&] { statistics().send(nullptr); });
  service.wait_until_held(1);  // the report is on its way
  std::thread forgetter([&] { statistics().forget(nullptr); });
  service.wait_until_held(2);  // and the deletion request too
  service.release();
  sender.join();
  forgetter.join();

  // Whichever answer came first, the report's id was queued once, and the
  // last word under it was a deletion.
  const std::vector<Json> bodies = service.bodies();
  ASSERT_GE(bodies.size(), 2u);
  ASSERT_LE(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["action"], "usage");
  EXPECT_EQ(bodies[0]["client"], kId);
  for (std::size_t i = 1; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], forget_payload(kId));
  const Stored s = stored_in(dir.file());
  EXPECT_TRUE(s.forget.empty());
  EXPECT_EQ(s.id, "");
  EXPECT_FALSE(s.sent);  // accepted under an id that is no longer ours
  EXPECT_FALSE(s.tried);
}

TEST_F(Sending, AReportAcceptedAfterItsDeletionIsDeletedAgain) {
  start(due_store({"2025-02"}));
  service.hold();
  std::thread sender([&] { statistics().send(nullptr); });
  service.wait_until_held(1);
  std::thread forgetter([&] { statistics().forget(nullptr); });
  service.wait_until_held(2);
  // The deletion is answered first; the service then takes the report.
  service.release_post(1);
  forgetter.join();
  EXPECT_TRUE(loaded->store().forget.empty());
  service.release();
  sender.join();
  const std::vector<Json> bodies = service.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1], forget_payload(kId));
  EXPECT_EQ(bodies[2], forget_payload(kId));
  EXPECT_TRUE(stored_in(dir.file()).forget.empty());
}

TEST_F(Sending, AFailedReportUnderADroppedIdQueuesTheIdOnce) {
  start(due_store({"2025-01", "2025-02"}));
  service.hold();
  service.then(failed(kNoConnectionMessage));  // the report
  service.then(failed(kNoConnectionMessage));  // the deletion request
  std::thread sender([&] { statistics().send(nullptr); });
  service.wait_until_held(1);
  std::thread forgetter([&] { statistics().forget(nullptr); });
  service.wait_until_held(2);
  service.release();
  sender.join();
  forgetter.join();
  EXPECT_EQ(service.bodies().size(), 2u);  // sending stopped at the failure
  EXPECT_EQ(stored_in(dir.file()).forget, std::vector<std::string>{kId});
  EXPECT_EQ(statistics().status_view()["deleting"], true);
}

TEST_F(Sending, AnIdStillQueuedIsNotQueuedTwice) {
  start(due_store({"2025-02"}));
  service.answer_with([](const Json& body) {
    return body["action"] == "usage" ? accepted(Json{{"ok", true}}) : failed(kNoConnectionMessage);
  });
  service.hold();
  std::thread sender([&] { statistics().send(nullptr); });
  service.wait_until_held(1);
  std::thread forgetter([&] { statistics().forget(nullptr); });
  service.wait_until_held(2);
  service.release();
  sender.join();
  forgetter.join();
  EXPECT_EQ(stored_in(dir.file()).forget, std::vector<std::string>{kId});
}

TEST_F(Sending, TwoRunsNeverOverlap) {
  start(due_store({"2025-01"}));
  service.hold();
  std::thread first([&] { statistics().send(nullptr); });
  service.wait_until_held(1);
  std::vector<Json> broadcasts;
  const Json status = statistics().send([&](const Json& s) { broadcasts.push_back(s); });
  EXPECT_EQ(status, statistics().status_view());  // answered at once
  service.release();
  first.join();
  EXPECT_EQ(service.bodies().size(), 1u);
  EXPECT_TRUE(broadcasts.empty());
  // The next run is free to go again.
  statistics().send(nullptr);
  EXPECT_EQ(service.bodies().size(), 1u);  // nothing left to send
  EXPECT_EQ(loaded->store().sent, "2025-01");
}

TEST_F(Sending, DeletionRequestsKeepTheirOrderAndStopAtAFailure) {
  const std::string a(32, 'a'), b(32, 'b');
  Stored s = counting_store(20157);
  s.forget = {a, b};
  start(s);
  service.then(failed(kTooManyRequestsMessage));
  EXPECT_FALSE(statistics().send_forget());
  EXPECT_EQ(loaded->store().forget, (std::vector<std::string>{a, b}));
  service.then(refused());
  EXPECT_TRUE(statistics().send_forget());
  const std::vector<Json> bodies = service.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], forget_payload(a));
  EXPECT_EQ(bodies[1], forget_payload(a));
  EXPECT_EQ(bodies[2], forget_payload(b));
  EXPECT_TRUE(stored_in(dir.file()).forget.empty());
}

TEST_F(Sending, SendBroadcastsOnceAndSavesPendingCounts) {
  start(counting_store(0));
  clock.advance(std::chrono::seconds(1));
  statistics().count_usage("start");  // dirty, not yet saved
  EXPECT_TRUE(stored_in(dir.file()).months.empty());
  std::vector<Json> broadcasts;
  statistics().send([&](const Json& s) { broadcasts.push_back(s); });
  EXPECT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].counts["start"], 1u);
  EXPECT_TRUE(service.bodies().empty());  // the current month is never due
}

TEST_F(Sending, ForgettingTellsWhetherTheServiceRefusedTheDeletion) {
  Stored s = counting_store(0);
  s.id = kId;
  s.tried = true;
  start(s);
  service.then(refused());
  bool refused_flag = false;
  EXPECT_TRUE(statistics().forget(nullptr, &refused_flag));
  EXPECT_TRUE(refused_flag);
  EXPECT_TRUE(loaded->store().forget.empty());  // not asked again

  Stored again = counting_store(0);
  again.id = kId;
  again.tried = true;
  start(again);
  service.then(accepted(Json{{"ok", true}}));
  refused_flag = false;
  EXPECT_TRUE(statistics().forget(nullptr, &refused_flag));
  EXPECT_FALSE(refused_flag);
}

}  // namespace
}  // namespace vx::improve
