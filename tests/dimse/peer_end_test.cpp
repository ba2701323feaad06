// How the program's associations end when the peer ends them first: after
// the peer's A-ABORT the association is over (nothing more is sent, the
// connection closes at once); after its A-RELEASE-RQ in place of an answer
// the program answers A-RELEASE-RP and closes. Every client operation, and
// storescp aborting a C-STORE.
#include <chrono>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "dataset.h"
#include "module_fixture.h"
#include "peers.h"
#include "scripted_peer.h"
#include "tables.h"
#include "ul_error.h"

namespace vx::dimse {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// Long enough that a program waiting for the peer to close would be seen
// waiting: the peer then reads its A-RELEASE-RQ instead of the end.
Settings patient_settings() {
  Settings s = quick_settings();
  s.io_timeout = std::chrono::seconds(30);
  s.retrieve_read_timeout = std::chrono::seconds(30);
  return s;
}

Json node(std::uint16_t port) {
  return {{"aet", "ANY"}, {"host", "127.0.0.1"}, {"port", port}, {"retrieve", "get"}, {"ownAet", "VELUMIX"}};
}

// What the program sent after the peer's last PDU: the PDUs in order, then
// "closed" when it closed the connection.
std::string what_follows(Script& s) {
  std::string seen;
  for (;;) {
    try {
      seen += ul::describe(s.read().pdu) + " ";
    } catch (const ul::Error&) {
      return seen + "closed";
    }
  }
}

std::string error_of(const Answer& a) { return a.is_error() ? a.error_text() : "(no error)"; }

TEST(PeerEnd, AnAbortEndsAndAReleaseIsAnswered) {
  CtSpec spec;
  TempDir dir;
  write_ct(dir / "ct.dcm", spec);
  std::ifstream in(dir / "ct.dcm", std::ios::binary);
  std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};

  struct Operation {
    const char* name;
    std::function<Answer(ModuleFixture&, std::uint16_t port)> run;
    std::string when_ended;  // the operation's message when the peer ends the association
  };
  const Operation operations[] = {
      {"C-ECHO", [](ModuleFixture& f, std::uint16_t port) { return f.module.echo(f.call("dimse_echo", {{"node", node(port)}})); },
       "PACS ตัดการเชื่อมต่อ"},
      {"C-FIND", [](ModuleFixture& f, std::uint16_t port) {
         return f.module.studies(f.call("dimse_studies", {{"node", node(port)}, {"hn", "12345"}}));
       },
       "PACS ตัดการเชื่อมต่อระหว่างค้นหา"},
      {"C-STORE", [&](ModuleFixture& f, std::uint16_t port) {
         Call c = f.call("dimse_send", Json::object());
         c.body = Body(std::vector<std::uint8_t>(file));
         c.headers["node"] = node(port).dump();
         return f.module.send(c);
       },
       "PACS ตัดการเชื่อมต่อ"},
      {"C-GET", [&](ModuleFixture& f, std::uint16_t port) {
         return f.module.image(f.call("dimse_image", {{"node", node(port)}, {"studyUid", spec.study_uid},
                                                      {"seriesUid", spec.series_uid}, {"sopUid", spec.sop_uid}}));
       },
       "PACS ตัดการเชื่อมต่อระหว่างส่งภาพ"},
  };
  struct Ending {
    const char* name;
    ul::Bytes pdu;
    std::string then;  // what the peer sees from the program afterwards
  };
  const Ending endings[] = {
      {"A-ABORT", ul::encode(ul::Abort{0, 0}), "closed"},
      {"A-RELEASE-RQ", ul::encode(ul::ReleaseRq{}), "A-RELEASE-RP closed"},
  };
  for (const Operation& op : operations) {
    for (const Ending& ending : endings) {
      ModuleFixture f(patient_settings());
      std::string seen;
      std::optional<Answer> answer;
      {
        ScriptedPeer peer([&](Script& s) {
          s.accept();
          s.read_message();
          s.send(ending.pdu);
          seen = what_follows(s);
        });
        answer = op.run(f, peer.port());
      }  // the script has run to its end
      EXPECT_EQ(error_of(*answer), op.when_ended) << op.name << " / " << ending.name;
      EXPECT_EQ(seen, ending.then) << op.name << " / " << ending.name;
    }
  }
}

TEST(PeerEnd, StorescpAbortingAStoreEndsTheSendAtOnce) {
  TempDir dir;
  write_ct(dir / "ct.dcm", CtSpec{});
  std::ifstream in(dir / "ct.dcm", std::ios::binary);
  std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::uint16_t port = free_port();
  Process scp({"storescp", "--abort-after", std::to_string(port)}, dir / "storescp.log");
  ASSERT_TRUE(wait_for_port(port, std::chrono::seconds(5)));

  ModuleFixture f(patient_settings());
  Call c = f.call("dimse_send", Json::object());
  c.body = Body(std::move(file));
  c.headers["node"] = node(port).dump();
  auto started = Clock::now();
  EXPECT_EQ(error_of(f.module.send(c)), "PACS ตัดการเชื่อมต่อ");
  // Far below the 30 s the program would wait for storescp to close.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vx::dimse
