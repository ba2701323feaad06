// The gateway client against the fake gateway on 127.0.0.1, with time-outs
// and retry waits scaled down by ten.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "fake_gateway.h"
#include "gateway.h"

namespace vx::pacs {
namespace {

using testing::FakeGateway;

using testing::fast_settings;

// For exchanges that end in a read time-out: libcurl notices a silent peer
// only about once a second, so the budget leaves room for a second attempt.
GatewaySettings slow_peer_settings() {
  GatewaySettings s = fast_settings();
  // Even when noticed a second late, this time-out ends at about 1.5 s, before the 2.5 s delay or
  // stall the tests script.
  s.http.io_timeout = Millis(500);
  s.retry.budget = Millis(2500);
  return s;
}

// Header names are compared in lower case, so name must be passed in lower case. The first match
// wins, and "(none)" stands for an absent header, which lets a test assert that one was not sent.
std::string header(const Json& request, const std::string& name) {
  for (const Json& h : request["headers"]) {
    std::string key = h[0];
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    if (key == name) return h[1];
  }
  return "(none)";
}

// One row with one field. As an answer it takes ten bytes: four of header, the marker and length,
// two letters, and two for the row end.
const Json kOkRows = {{"rows", {{"ok"}}}};

TEST(GatewayTransport, ExactRequestAndAnswer) {
  FakeGateway fake;
  fake.script({{"default", kOkRows}});
  Gateway gateway(fast_settings());
  auto answer = gateway.post(fake.address(), "MfcISAPICommand=x&where=%20a", 1 << 20);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), (Bytes{'E', 'V', 'S', 1, 0x05, 2, 'o', 'k', 0x04, 0x00}));

  Json log = fake.log();
  ASSERT_EQ(log["requests"].size(), 1u);
  const Json& request = log["requests"][0];
  EXPECT_EQ(request["path"], "/EVService/EVService.dll");
  // The body goes out as given. Encoding the percent sign again would turn %20 into %2520 and the
  // length from 28 into 30.
  EXPECT_EQ(request["body"], "MfcISAPICommand=x&where=%20a");
  EXPECT_EQ(header(request, "user-agent"), "EV Insite");
  EXPECT_EQ(header(request, "content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header(request, "content-length"), "28");
  EXPECT_EQ(header(request, "host"), fake.address());
  // libcurl can add this header to a POST by itself and then wait for the server's go-ahead, so
  // its absence is checked.
  EXPECT_EQ(header(request, "expect"), "(none)");
}

TEST(GatewayTransport, IdleConnectionsAreReused) {
  FakeGateway fake;
  fake.script({{"default", kOkRows}});
  Gateway gateway(fast_settings());
  ASSERT_TRUE(gateway.post(fake.address(), "a=1", 100));
  // The spaces around the address are trimmed, so this must count as the same host as the first
  // call.
  ASSERT_TRUE(gateway.post(" " + fake.address() + " ", "a=2", 100));
  Json log = fake.log();
  ASSERT_EQ(log["requests"].size(), 2u);
  // The same client port on both requests means that they travelled over one TCP connection.
  EXPECT_EQ(log["requests"][0]["client_port"], log["requests"][1]["client_port"]);
}

TEST(GatewayTransport, ConstantBusyAnswersFollowTheRetrySchedule) {
  FakeGateway fake;
  fake.script({{"default", {{"status", 503}}}});
  Gateway gateway(fast_settings());
  auto answer = gateway.post(fake.address(), "a=b", 100);
  EXPECT_EQ(answer.error(), "PACS ตอบกลับผิดพลาด (HTTP 503)");
  Json requests = fake.log()["requests"];
  // ASSERT rather than EXPECT, because the loop below indexes five entries.
  ASSERT_EQ(requests.size(), 5u);
  // Start times in seconds after the first request, the running sums of the waits 0.1, 0.2, 0.3
  // and 0.4. Each attempt may come 10 ms early for clock rounding and up to 150 ms late for a busy
  // machine.
  const double expected[] = {0, 0.1, 0.3, 0.6, 1.0};
  double first = requests[0]["t"];
  for (int i = 0; i < 5; ++i) {
    double at = requests[i]["t"].get<double>() - first;
    EXPECT_GE(at, expected[i] - 0.01) << "attempt " << i + 1;
    EXPECT_LT(at, expected[i] + 0.15) << "attempt " << i + 1;
  }
}

TEST(GatewayTransport, RefusalsAreTriedOnce) {
  // A 5xx status alone is no reason to retry: 500, 501 and 505 end at once, while 502, 503 and 504
  // are tried again in the neighbouring tests.
  for (int status : {500, 404, 400, 501, 505}) {
    FakeGateway fake;
    fake.script({{"default", {{"status", status}}}});
    Gateway gateway(fast_settings());
    auto answer = gateway.post(fake.address(), "a=b", 100);
    EXPECT_EQ(answer.error(), "PACS ตอบกลับผิดพลาด (HTTP " + std::to_string(status) + ")");
    EXPECT_EQ(fake.log()["requests"].size(), 1u) << status;
  }
}

TEST(GatewayTransport, PassingFailuresAreRetriedOnce) {
  struct Case {
    const char* name;
    Json first;
  };
  const Case cases[] = {
      {"502", {{"status", 502}}},
      {"504", {{"status", 504}}},
      {"dropped connection", {{"drop", true}}},
      {"short body", {{"rows", {{std::string(100, 'x')}}}, {"short", 20}}},
      {"no head within the read time-out", {{"rows", {{"late"}}}, {"delay", 2.5}}},
      {"body stalls past the read time-out", {{"rows", {{std::string(5000, 'x')}}}, {"stall", 2.5}}},
  };
  for (const Case& c : cases) {
    FakeGateway fake;
    // The queued failure is spent on the first request; the retry then meets the default, which
    // succeeds.
    fake.script({{"queue", {c.first}}, {"default", kOkRows}});
    Gateway gateway(slow_peer_settings());
    auto answer = gateway.post(fake.address(), "a=b", 1 << 20);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    // Ten bytes is the good answer alone, so nothing of a partly received first body was kept in
    // front of it.
    EXPECT_EQ(answer.value().size(), 10u) << c.name;
    EXPECT_EQ(fake.log()["requests"].size(), 2u) << c.name;
  }
}

TEST(GatewayTransport, TextsOfLastingFailures) {
  const std::string unreachable_head = "ติดต่อ PACS ไม่ได้ (";
  const std::string unreachable_tail = ") · ต้องต่อเครือข่ายโรงพยาบาล";
  const std::string incomplete_head = "รับข้อมูลจาก PACS ไม่ครบ: ";
  struct Case {
    const char* name;
    Json action;
    // Held by reference on purpose: the loop compares addresses to tell which kind of failure a
    // case expects, and a copy would never match.
    const std::string& head;
  };
  // What decides the text is how far the exchange got. Failing before any response head reads as
  // unreachable, while a body that breaks off or stalls reads as incomplete.
  const Case cases[] = {
      {"dropped connection", {{"drop", true}}, unreachable_head},
      {"no head in time", {{"rows", {{"late"}}}, {"delay", 2.5}}, unreachable_head},
      {"short body", {{"rows", {{std::string(100, 'x')}}}, {"short", 20}}, incomplete_head},
      {"stalled body", {{"rows", {{std::string(5000, 'x')}}}, {"stall", 2.5}}, incomplete_head},
  };
  for (const Case& c : cases) {
    FakeGateway fake;
    fake.script({{"default", c.action}});
    Gateway gateway(slow_peer_settings());
    auto answer = gateway.post(fake.address(), "a=b", 1 << 20);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_TRUE(answer.error().starts_with(c.head)) << c.name << ": " << answer.error();
    if (&c.head == &unreachable_head) {
      EXPECT_TRUE(answer.error().ends_with(unreachable_tail)) << answer.error();
    }
    // Only a lower bound, because attempts that end in a time-out use up much more of the retry
    // budget than dropped connections do.
    EXPECT_GE(fake.log()["requests"].size(), 2u) << c.name;
  }
}

TEST(GatewayTransport, RefusedConnectionIsRetriedThenReported) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays zero from the initializer, so bind picks a free one and getsockname reads it
  // back.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), length), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length);
  close(probe);  // nobody listens on this port now

  Gateway gateway(fast_settings());
  auto started = std::chrono::steady_clock::now();
  auto answer = gateway.post("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "a=b", 100);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(answer.error().starts_with("ติดต่อ PACS ไม่ได้ (")) << answer.error();
  EXPECT_GE(took, Millis(1000));  // four waits: 0.1 + 0.2 + 0.3 + 0.4 s
}

TEST(GatewayTransport, AnswerCap) {
  FakeGateway fake;
  Gateway gateway(fast_settings());
  const std::size_t limit = 300000;

  // An answer of exactly the limit is accepted and one byte more is refused.
  fake.script({{"default", {{"raw_size", limit}}}});
  auto exact = gateway.post(fake.address(), "a=b", limit);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact.value().size(), limit);

  fake.script({{"default", {{"raw_size", limit + 1}}}});
  auto over = gateway.post(fake.address(), "a=b", limit);
  EXPECT_EQ(over.error(), "ข้อมูลจาก PACS ใหญ่เกินไป");
  // The count is one although the fake also served the exact case, because a new script starts a
  // new log. It also shows that an oversized answer is not retried.
  EXPECT_EQ(fake.log()["requests"].size(), 1u);

  // A success without a body is an empty answer, not an error.
  fake.script({{"default", {{"status", 204}}}});
  auto empty = gateway.post(fake.address(), "a=b", limit);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty.value().empty());
}

TEST(GatewayTransport, SevenAtOnceMeetSixPermits) {
  FakeGateway fake;
  // The hold keeps each request open for 0.6 s, long enough for all the threads to arrive while
  // the first ones are still running.
  fake.script({{"default", {{"rows", {{"ok"}}}, {"hold", 0.6}}}});
  Gateway gateway(fast_settings());
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 7; ++i) {
    // The index is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      if (gateway.post(fake.address(), "n=" + std::to_string(i), 100)) ++succeeded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded, 7);
  Json log = fake.log();
  EXPECT_EQ(log["peak"], 6);
  // The seventh starts only when one of the first six has ended.
  std::vector<double> starts, ends;
  for (const Json& r : log["requests"]) {
    starts.push_back(r["t"]);
    ends.push_back(r["end"]);
  }
  std::sort(starts.begin(), starts.end());
  // After sorting, index 6 is the last request to start. It may not begin before the earliest end,
  // give or take 10 ms.
  EXPECT_GE(starts[6] + 0.01, *std::min_element(ends.begin(), ends.end()));
}

TEST(GatewayTransport, NoPermitIsHeldWhileWaitingToRetry) {
  FakeGateway busy;
  FakeGateway fine;
  busy.script({{"default", {{"status", 503}}}});
  fine.script({{"default", kOkRows}});
  GatewaySettings settings = fast_settings();
  // With a single permit, a post that kept it during its waits would block the second one for
  // about a second.
  settings.permits = 1;
  Gateway gateway(settings);
  std::thread failing([&] { gateway.post(busy.address(), "a=1", 100); });  // about 1 s of retries
  // By now the first attempt has been answered, and the failing post should be inside its first
  // wait of 100 ms.
  std::this_thread::sleep_for(Millis(50));
  auto started = std::chrono::steady_clock::now();
  // EXPECT rather than ASSERT: returning early would destroy a thread that is still joinable,
  // which ends the program.
  EXPECT_TRUE(gateway.post(fine.address(), "a=2", 100));
  EXPECT_LT(std::chrono::steady_clock::now() - started, Millis(500));
  failing.join();
  EXPECT_EQ(busy.log()["requests"].size(), 5u);
}

TEST(GatewayTransport, RedirectsStayOnTheSameHost) {
  FakeGateway fake;
  Gateway gateway(fast_settings());
  const std::string same = "http://" + fake.address() + "/EVService/EVService.dll";
  // This name normally reaches the same machine, yet it is refused: hosts are compared as written,
  // not by what they resolve to.
  const std::string other_name = "http://localhost:" + std::to_string(fake.port()) + "/EVService/EVService.dll";
  const std::string other_port = "http://127.0.0.1:" + std::to_string(fake.port() + 1) + "/EVService/EVService.dll";
  struct Case {
    std::string location;
    bool followed;
  };
  const Case cases[] = {
      {same, true},
      {"/EVService/EVService.dll", true},
      {other_name, false},
      {other_port, false},
      {"https://" + fake.address() + "/", false},
  };
  for (const Case& c : cases) {
    // The redirect is queued once, so a followed request lands on the default answer.
    fake.script({{"queue", {{{"redirect", c.location}, {"status", 307}}}}, {"default", kOkRows}});
    auto answer = gateway.post(fake.address(), "a=b", 100);
    Json requests = fake.log()["requests"];
    if (c.followed) {
      ASSERT_TRUE(answer) << c.location << ": " << answer.error();
      ASSERT_EQ(requests.size(), 2u) << c.location;
      EXPECT_EQ(requests[1]["body"], "a=b");  // 307 keeps the POST and its body
    } else {
      EXPECT_TRUE(answer.error().starts_with("ติดต่อ PACS ไม่ได้ (")) << c.location << ": " << answer.error();
      EXPECT_EQ(requests.size(), 1u) << c.location;  // refused at once, not retried
    }
  }
}

TEST(GatewayTransport, EnvironmentHostWinsOverThePageAddress) {
  FakeGateway fake;
  GatewaySettings settings = fast_settings();
  std::string variable = fake.address();
  // The callback reads the variable by reference, so the assignment further down changes what
  // later requests see.
  settings.override_host = [&] { return std::optional<std::string>(variable); };
  Gateway gateway(settings);
  // None of these page addresses could give an answer, so success shows that the override was
  // used.
  for (const char* page_address : {"", "not a host/", "10.255.255.1"}) {
    fake.script({{"default", kOkRows}});
    auto answer = gateway.post(page_address, "a=b", 100);
    EXPECT_TRUE(answer) << page_address << ": " << answer.error();
  }
  // Read afresh on every request: once unusable, the page's address decides.
  variable = " " + fake.address();
  // The leading space makes the override unusable, as it is not trimmed the way a page address is.
  // The empty page address then decides, which gives the message for no gateway.
  EXPECT_EQ(gateway.post("", "a=b", 100).error(), kNoGatewayMessage);
}

}  // namespace
}  // namespace vx::pacs
