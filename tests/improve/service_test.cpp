// The exchange with the statistics service, against a local HTTPS stand-in
// that answers as the service does: outcomes, transport failures, exact
// request bodies, monthly reports, deletion requests and feedback.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_service.h"
#include "feedback.h"
#include "reports.h"

namespace vx::improve {
namespace {

using namespace testing;
using Kind = PostOutcome::Kind;

// Runs the real post_to_server against a local server whose answer is picked by the mode in the
// URL. The first tests post directly and compare the outcome with the requests the server
// recorded. ServiceSending puts the same call behind a Statistics with its own folder and fake
// clock, so that send and forget run from improve.json to the server and back. The tests of a
// suite share one server and its list of requests keeps growing, so they note its length first and
// look only at what came after.
class Service : public ::testing::Test {
 protected:
  // GoogleTest calls this once per suite. ServiceSending inherits it and so gets a new server
  // through the same static pointer, after the teardown of the suite before has deleted the old
  // one.
  static void SetUpTestSuite() { server = new FakeService(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static FakeService* server;
};
FakeService* Service::server = nullptr;

const Json kBody = {{"action", "forget"}, {"client", "0123456789abcdef0123456789abcdef"}};

// The three kinds matter to the sender: an accepted month is removed and recorded as sent, a
// refused one is removed without a record, and a failed one stays for the next try. Only a failure
// carries a message.
TEST_F(Service, OutcomeTable) {
  struct Case {
    const char* mode;
    Kind kind;
    std::string_view message;
  };
  const Case cases[] = {
      {"ok", Kind::Accepted, ""},
      {"ref-ticket", Kind::Accepted, ""},
      {"refuse", Kind::Refused, ""},
      {"busy", Kind::Failed, kTooManyRequestsMessage},
      {"error", Kind::Failed, kNoConnectionMessage},
      {"unavailable", Kind::Failed, kNoConnectionMessage},
      {"ok-false", Kind::Failed, kNoConnectionMessage},
      {"ok-string", Kind::Failed, kNoConnectionMessage},
      {"array", Kind::Failed, kNoConnectionMessage},
      {"not-json", Kind::Failed, kNoConnectionMessage},
      {"empty", Kind::Failed, kNoConnectionMessage},
      {"huge", Kind::Failed, kNoConnectionMessage},          // the answer is capped
      {"redirect", Kind::Failed, kNoConnectionMessage},      // and not followed
      {"no-such-mode", Kind::Failed, kNoConnectionMessage},  // 404
  };
  for (const Case& c : cases) {
    const std::size_t before = server->requests().size();
    const PostOutcome outcome = post_to_server(server->settings(c.mode), kBody);
    EXPECT_EQ(outcome.kind, c.kind) << c.mode;
    EXPECT_EQ(outcome.message, c.message) << c.mode;
    // Exactly one more request: a redirect that was followed, or a silent retry, would raise the
    // count further.
    EXPECT_EQ(server->requests().size(), before + 1) << c.mode << ": one request, no redirect followed";
  }
  // The outcome hands on the reply as it came; shortening the reference is left to feedback.
  const PostOutcome ticket = post_to_server(server->settings("ref-ticket"), kBody);
  EXPECT_EQ(ticket.reply, Json::parse(R"({"ok":true,"ref":"ticket 2025-0001-abc"})"));
}

TEST_F(Service, SendsOnePostOfCompactJson) {
  const Json body = usage_report("0123456789abcdef0123456789abcdef", "2025-02",
                                 Month{"1.4.5", {{"start", 3}, {"day", 2}}, {{"Panic@state.cpp:1:2", 1}}});
  ASSERT_EQ(post_to_server(server->settings("ok"), body).kind, Kind::Accepted);
  const Json request = server->requests().back();
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/ok");
  EXPECT_EQ(request["type"], "application/json");
  // Compared as text, so order and spacing count too: members come out sorted and without spaces,
  // with day before start although the Month above names start first.
  EXPECT_EQ(request["body"],
            R"({"action":"usage","client":"0123456789abcdef0123456789abcdef","counts":{"day":2,"start":3},)"
            R"("errors":{"Panic@state.cpp:1:2":1},"month":"2025-02","platform":"linux-x64","version":"1.4.5"})");
}

TEST_F(Service, TransportFailuresAllGiveTheConnectionMessage) {
  SilentListener silent;
  // A CA file other than the one in the working settings: the server is up, but its certificate
  // must not be accepted.
  ServiceSettings untrusted = server->settings("ok");
  untrusted.ca_file = server->path("other-ca.pem");
  ServiceSettings system_store = server->settings("ok");
  system_store.ca_file.clear();
  ServiceSettings wrong_name = server->settings("ok");
  wrong_name.url.replace(wrong_name.url.find("127.0.0.1"), 9, "localhost");
  // Replaces the 5 characters of "https", so the URL keeps its port and path but asks for an
  // unencrypted connection.
  ServiceSettings plain_http = server->settings("ok");
  plain_http.url.replace(0, 5, "http");
  ServiceSettings refused = server->settings("ok");
  refused.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/ok";
  ServiceSettings silent_tcp = server->settings("ok");
  silent_tcp.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/ok";
  ServiceSettings silent_http = server->settings("silent");
  ServiceSettings trickling = server->settings("trickle");

  const std::size_t before = server->requests().size();
  for (const ServiceSettings& s : {untrusted, system_store, wrong_name, plain_http, refused}) {
    const PostOutcome outcome = post_to_server(s, kBody);
    EXPECT_EQ(outcome.kind, Kind::Failed) << s.url;
    EXPECT_EQ(outcome.message, kNoConnectionMessage) << s.url;
  }
  // Checked before the next loop, because silent and trickle are modes of the server itself and
  // their requests may well arrive there.
  EXPECT_EQ(server->requests().size(), before) << "no request may pass an untrusted connection";

  // The time-out covers the whole exchange, also an answer that keeps trickling.
  for (const ServiceSettings& s : {silent_tcp, silent_http, trickling}) {
    // Real time is measured, since post_to_server takes no clock that a test could move.
    const auto start = std::chrono::steady_clock::now();
    const PostOutcome outcome = post_to_server(s, kBody);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.kind, Kind::Failed) << s.url;
    EXPECT_EQ(outcome.message, kNoConnectionMessage) << s.url;
    EXPECT_LT(took, std::chrono::seconds(10)) << s.url << " outlived its time-out";
  }
}

TEST_F(Service, FeedbackAnswers) {
  struct Case {
    const char* mode;
    bool error;
    std::string answer;  // the reference or the error text
  };
  // The reference is reduced before the user sees it: "ticket 2025-0001-abc" loses its space and
  // hyphens, giving ticket20250001abc, and the first 12 characters remain, ticket202500. An
  // accepted message without a usable reference gives an empty text, not an error.
  const Case cases[] = {
      {"ref-ticket", false, "ticket202500"},
      {"ok", false, ""},
      {"ref-number", false, ""},
      {"refuse", true, std::string(kFeedbackRefusedMessage)},
      {"busy", true, std::string(kTooManyRequestsMessage)},
      {"error", true, std::string(kNoConnectionMessage)},
      {"ok-false", true, std::string(kNoConnectionMessage)},
  };
  for (const Case& c : cases) {
    ServiceSettings settings = server->settings(c.mode);
    // There is no load_store here: feedback works without a data folder, and the version in the
    // body comes from the constructor.
    Statistics statistics("1.4.5", [settings](const Json& body) { return post_to_server(settings, body); });
    // The white space around the text and the contact is there on purpose; the body expected below
    // has both trimmed.
    const vx::Answer answer = statistics.feedback("idea", "  อยากให้มีปุ่มวัด\n", " line: abc ");
    ASSERT_EQ(answer.is_error(), c.error) << c.mode;
    if (c.error) {
      EXPECT_EQ(answer.error_text(), c.answer) << c.mode;
    } else {
      EXPECT_EQ(answer.value(), c.answer) << c.mode;
    }
    EXPECT_EQ(server->bodies().back(),
              R"({"action":"feedback","contact":"line: abc","kind":"idea","platform":"linux-x64","text":"อยากให้มีปุ่มวัด","version":"1.4.5"})");
  }
  // A message that fails the checks never reaches the service.
  const std::size_t before = server->requests().size();
  Statistics statistics("1.4.5", [](const Json& body) { return post_to_server(server->settings("ok"), body); });
  // Once trimmed, this text is empty, so feedback answers with the error before it calls the
  // poster.
  EXPECT_EQ(statistics.feedback("idea", " \n ", "").error_text(), kFeedbackEmptyMessage);
  EXPECT_EQ(server->requests().size(), before);
}

// improve_send and improve_forget over the real exchange.
class ServiceSending : public Service {
 protected:
  void start(const Stored& stored) { start(stored, dir); }
  void start(const Stored& stored, const TempDir& folder) {
    write_file(folder.file(), serialize_stored(stored));
    // The lambda captures this and reads settings at each post, so a test can change settings
    // after start, for example to go from offline to online, without loading again.
    statistics = std::make_unique<Statistics>("1.4.5", [this](const Json& body) { return post_to_server(settings, body); },
                                              clock, no_fatal_hook());
    statistics->load_store(folder.path(), "1.4.5");
  }
  // Returns a copy made while the mutex is held, so the caller can inspect it without a lock.
  Stored store() {
    StateMutex::Guard lock(statistics->state()->mutex);
    return statistics->state()->store;
  }
  // n is a number of requests taken earlier, so this relies on the server keeping one body per
  // request. It must not exceed the present number of bodies.
  std::vector<std::string> bodies_since(std::size_t n) {
    std::vector<std::string> all = server->bodies();
    return std::vector<std::string>(all.begin() + static_cast<long>(n), all.end());
  }
  // Fits only months with a single "start" count and no errors, as with_months makes them, under
  // the client id that counting_store sets.
  static std::string report_of(const std::string& month, std::uint32_t start) {
    return R"({"action":"usage","client":"0123456789abcdef0123456789abcdef","counts":{"start":)" +
           std::to_string(start) + R"(},"errors":{},"month":")" + month + R"(","platform":"linux-x64","version":"1.4.5"})";
  }

  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};  // day 20157
  ServiceSettings settings;
  // Declared last and so destroyed first, while the settings and the clock it uses still exist.
  std::unique_ptr<Statistics> statistics;
};

// Numbers the months in the order given: the first gets a "start" count of 1, the second 2. A
// report sent for the wrong month would show by its number.
Stored with_months(std::uint64_t told_at, std::initializer_list<const char*> months) {
  Stored s = counting_store(told_at);
  std::uint32_t n = 1;
  for (const char* m : months) s.months[m] = Month{"1.4.5", {{"start", n++}}, {}};
  return s;
}

TEST_F(ServiceSending, NothingIsSentBeforeSevenDaysAfterTheNotice) {
  settings = server->settings("ok");
  // The notice was shown on day 20151 and today is 20157, six days later. Months become due on day
  // 20158, which the one-day advance below reaches.
  start(with_months(20157 - 6, {"2025-01", "2025-03"}));
  const std::size_t before = server->requests().size();
  Json status = statistics->send(nullptr);
  EXPECT_EQ(server->requests().size(), before);
  EXPECT_EQ(store().months.size(), 2u);
  EXPECT_TRUE(status["sent"].is_null());

  // A day later the ended month goes; the current one never does.
  clock.advance_days(1);
  status = statistics->send(nullptr);
  EXPECT_EQ(bodies_since(before), std::vector<std::string>{report_of("2025-01", 1)});
  EXPECT_EQ(status["sent"], "2025-01");
  EXPECT_EQ(status["deletable"], true);
  EXPECT_EQ(store().months.size(), 1u);
  EXPECT_EQ(store().months.count("2025-03"), 1u);
  // tried must be in the file, not only in memory: it records that a report went out under this
  // id, so that a later forget knows there is something to delete.
  EXPECT_TRUE(stored_in(dir.file()).tried);
}

TEST_F(ServiceSending, SendingStopsAtTheFirstFailureAndGoesOnFromThereNextTime) {
  // One answer per request, across both runs. The first run gets ok for 2024-12 and busy for
  // 2025-01, and stops there with three months left. The second gets ok for 2025-01 and for
  // 2025-02, and leaves 2025-03 because that month has not ended.
  settings = server->settings("seq/ok,busy,ok,ok");
  start(with_months(0, {"2024-12", "2025-01", "2025-02", "2025-03"}));
  const std::size_t before = server->requests().size();
  statistics->send(nullptr);
  EXPECT_EQ(bodies_since(before), (std::vector<std::string>{report_of("2024-12", 1), report_of("2025-01", 2)}));
  Stored s = store();
  EXPECT_EQ(s.sent, "2024-12");
  EXPECT_EQ(s.months.size(), 3u);

  statistics->send(nullptr);
  EXPECT_EQ(bodies_since(before), (std::vector<std::string>{report_of("2024-12", 1), report_of("2025-01", 2),
                                                             report_of("2025-01", 2), report_of("2025-02", 3)}));
  s = stored_in(dir.file());
  EXPECT_EQ(s.sent, "2025-02");
  EXPECT_EQ(s.months.size(), 1u);
}

TEST_F(ServiceSending, ARefusedReportIsDroppedWithoutBeingRecordedAsSent) {
  for (const char* mode : {"refuse", "ok-false"}) {
    settings = server->settings(mode);
    TempDir folder;
    start(with_months(0, {"2025-01"}), folder);
    statistics->send(nullptr);
    Stored s = store();
    // Neither mode may set sent, which names the last month the service accepted.
    EXPECT_FALSE(s.sent) << mode;
    // Refused: the month goes; a bad answer: it stays for the next try.
    EXPECT_EQ(s.months.count("2025-01"), std::string(mode) == "refuse" ? 0u : 1u) << mode;
  }
}

TEST_F(ServiceSending, ADeletionAskedOfflineIsDeliveredOnceWhenOnline) {
  Stored s = with_months(0, {"2025-03"});
  // Without tried, forget would see no report to delete and contact nobody.
  s.tried = true;
  s.sent = "2025-02";
  settings = server->settings("ok");
  settings.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/ok";  // offline
  start(s);
  std::vector<Json> broadcasts;
  // The result is true although the request cannot get through: it tells whether the state was
  // saved, not whether the service was reached.
  EXPECT_TRUE(statistics->forget([&](const Json& status) { broadcasts.push_back(status); }));
  ASSERT_EQ(broadcasts.size(), 2u);
  // Both views show deleting, since the id stays queued after the failed attempt.
  EXPECT_EQ(broadcasts[0]["deleting"], true);
  EXPECT_EQ(broadcasts[1]["deleting"], true);
  EXPECT_EQ(broadcasts[1]["deletable"], false);
  // The id has moved from id to the forget queue, so later reports cannot go out under it while
  // its deletion is pending.
  EXPECT_EQ(store().id, "");
  EXPECT_EQ(stored_in(dir.file()).forget, std::vector<std::string>{"0123456789abcdef0123456789abcdef"});

  settings = server->settings("ok");  // online again
  const std::size_t before = server->requests().size();
  Json status = statistics->send(nullptr);
  EXPECT_EQ(status["deleting"], false);
  // Neither this send nor the forget after it may post again: the queue is empty and there is no
  // id left to delete. The check below therefore finds a single body.
  statistics->send(nullptr);
  statistics->forget(nullptr);
  EXPECT_EQ(bodies_since(before),
            std::vector<std::string>{R"({"action":"forget","client":"0123456789abcdef0123456789abcdef"})"});
  EXPECT_TRUE(stored_in(dir.file()).forget.empty());
}

TEST_F(ServiceSending, ForgettingBeforeAnyReportContactsNobody) {
  settings = server->settings("ok");
  // The store has an id, but tried is not set, so the service has never seen it and there is
  // nothing to ask of it.
  start(with_months(0, {"2025-03"}));
  const std::size_t before = server->requests().size();
  EXPECT_TRUE(statistics->forget(nullptr));
  EXPECT_EQ(server->requests().size(), before);
  const Json status = statistics->status_view();
  EXPECT_EQ(status["deleting"], false);
  // Forgetting also turns counting off, besides clearing the id and the months.
  EXPECT_EQ(status["on"], false);
  EXPECT_EQ(store().id, "");
  EXPECT_TRUE(store().months.empty());
}

}  // namespace
}  // namespace vx::improve
