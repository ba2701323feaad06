// The storage receiver: dimse_listen's rules, pushes from storescu and
// Orthanc, the limit of 8 live associations.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "args.h"
#include "module_fixture.h"
#include "peers.h"
#include "scripted_peer.h"
#include "slow_sender.h"

namespace vx::dimse {
namespace {

using namespace testing;
using namespace std::chrono_literals;

std::string error_of(const Answer& a) { return a.is_error() ? a.error_text() : "(no error)"; }

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The data set of a Part 10 file: the bytes after its meta group.
std::vector<std::uint8_t> data_set_of(const std::vector<std::uint8_t>& file) {
  std::size_t group = file[140] | file[141] << 8 | file[142] << 16 | file[143] << 24;
  return {file.begin() + 144 + static_cast<long>(group), file.end()};
}

TEST(Listen, StartKeepRestartAndStop) {
  // A restart on the same port waits at least one bind retry (300 ms) for the
  // old listener to let go; keeping the receiver answers at once.
  Settings settings = quick_settings();
  settings.bind_retry_delay = std::chrono::milliseconds(300);
  ModuleFixture f(settings);
  EXPECT_EQ(error_of(f.listen("VELUMIX", 104, false)), "(no error)");
  std::uint16_t port = free_port();
  ASSERT_EQ(error_of(f.listen("VELUMIX", port, true)), "(no error)");
  EXPECT_TRUE(wait_for_port(port, 1s));
  // The same settings, also with spaces around the title, keep it running: no rebind.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(f.listen("  VELUMIX ", port, true)), "(no error)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(f.module.receiver().running_aet(), "VELUMIX");

  std::uint16_t other = free_port();
  ASSERT_EQ(error_of(f.listen("VELUMIX", other, true)), "(no error)");
  EXPECT_TRUE(wait_for_port(other, 1s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(connect_to(port), -1);
  // Stopping and starting again on the same port succeeds.
  EXPECT_EQ(error_of(f.listen("VELUMIX", other, false)), "(no error)");
  EXPECT_EQ(error_of(f.listen("VELUMIX", other, true)), "(no error)");
  EXPECT_TRUE(wait_for_port(other, 1s));

  EXPECT_EQ(error_of(f.listen("VELUMIX", 0, true)), "port ต้องเป็น 1–65535");
  EXPECT_EQ(f.module.receiver().running_aet(), std::nullopt);
  ASSERT_EQ(error_of(f.listen("VELUMIX", other, true)), "(no error)");
  EXPECT_EQ(error_of(f.listen("BAD\\AE", other, true)),
            "AE title ไม่ถูกต้อง: \"BAD\\AE\" (ตัวอักษรอังกฤษหรือตัวเลข ไม่เกิน 16 ตัว)");
  EXPECT_EQ(f.module.receiver().running_aet(), std::nullopt);
  EXPECT_THROW(f.module.listen(f.call("dimse_listen", {{"ownAet", "X"}, {"port", 70000}, {"on", true}})), ArgError);
}

TEST(Listen, BindFailuresSayWhy) {
  ModuleFixture f;
  std::uint16_t busy = free_port();
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(busy);
  ::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(holder, 1);
  std::uint16_t good = free_port();
  ASSERT_EQ(error_of(f.listen("VELUMIX", good, true)), "(no error)");
  EXPECT_EQ(error_of(f.listen("VELUMIX", busy, true)),
            "เปิดตัวรับภาพที่ port " + std::to_string(busy) + " ไม่ได้: มีโปรแกรมอื่นใช้ port นี้อยู่");
  EXPECT_EQ(f.module.receiver().running_aet(), std::nullopt);
  ::close(holder);

  // Without the privilege to bind low ports (dropped in a child process).
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ::syscall(SYS_capget, &header, data);
    data[0].effective &= ~(1u << CAP_NET_BIND_SERVICE);
    ::syscall(SYS_capset, &header, data);
    Settings s = quick_settings();
    ReceivedStore store([](const std::string&) { return false; });
    Receiver receiver(s, store);
    std::string text = receiver.listen("VELUMIX", 104, true, {}).value_or("(no error)");
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char buffer[512];
  ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0),
            "เปิดตัวรับภาพที่ port 104 ไม่ได้: port ต่ำกว่า 1024 ต้องใช้สิทธิ์ผู้ดูแลระบบ เลือก port อื่น");
}

TEST(Receive, FromStorescuWithSeveralSyntaxesAndSmallPdus) {
  ModuleFixture f;
  TempDir dir;
  std::uint16_t port = free_port();
  ASSERT_EQ(error_of(f.listen("VELUMIX", port, true)), "(no error)");
  CtSpec spec;
  spec.rows = spec.columns = 64;
  auto files = write_series(dir / "plain", spec, 3);
  ASSERT_EQ(run({"dcmcjpls", files[1].string(), (dir / "jls.dcm").string()}, dir / "conv.log"), 0);
  ASSERT_EQ(run({"dcmcrle", files[2].string(), (dir / "rle.dcm").string()}, dir / "conv.log"), 0);
  CtSpec implicit = spec;
  implicit.implicit = true;
  implicit.sop_uid = spec.series_uid + ".9";
  write_ct(dir / "implicit.dcm", implicit);
  std::vector<fs::path> sent = {files[0], dir / "jls.dcm", dir / "rle.dcm", dir / "implicit.dcm"};
  // Explicit and implicit files with the default proposals (both uncompressed
  // syntaxes per context), the compressed ones proposed in their own syntax.
  store_with_storescu({sent[0]}, port, "VELUMIX", dir / "storescu.log", {"-pdu", "4096"});
  store_with_storescu({sent[1]}, port, "VELUMIX", dir / "storescu.log", {"-pdu", "4096", "-xt"});
  store_with_storescu({sent[2]}, port, "VELUMIX", dir / "storescu.log", {"-pdu", "4096", "-xr"});
  store_with_storescu({sent[3]}, port, "VELUMIX", dir / "storescu.log", {"-pdu", "4096", "-xi"});

  std::vector<std::string> uids = f.module.store().take_pending_uids();
  ASSERT_EQ(uids.size(), 4u);
  EXPECT_EQ(f.host.received_count(), 4);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    Answer a = f.module.received(f.call("dimse_received", {{"sopUid", uids[i]}}));
    ASSERT_FALSE(a.is_error()) << a.error_text();
    fs::path out = dir / ("got" + std::to_string(i) + ".dcm");
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(a.data()->data()), a.data()->size());
    EXPECT_EQ(run({"dcmftest", out.string()}, dir / "ftest.log"), 0);
    EXPECT_EQ(data_set_of(*a.data()), data_set_of(read_file(sent[i]))) << sent[i];
  }
  EXPECT_EQ(error_of(f.module.received(f.call("dimse_received", {{"sopUid", uids[0]}}))),
            "ภาพนี้ไม่อยู่ในหน่วยความจำแล้ว");
  // Both windows of a pair: the same bytes, not copies, until the partner's take removes them.
  f.host.windows = {"main", "second"};
  store_with_storescu({sent[0]}, port, "VELUMIX", dir / "storescu.log");
  std::string again = f.module.store().take_pending_uids().at(0);
  Answer first = f.module.received(f.call("dimse_received", {{"sopUid", again}}, "main"));
  Answer partner = f.module.received(f.call("dimse_received", {{"sopUid", again}}, "second"));
  EXPECT_EQ(first.data().get(), partner.data().get());
  EXPECT_FALSE(f.module.store().has(Kind::Pushed, again));
  EXPECT_EQ(error_of(f.module.received(f.call("dimse_received", {{"sopUid", "1.2.abc"}}))),
            "UID ไม่ถูกต้อง: 1.2.abc");
}

TEST(Receive, PushFromOrthanc) {
  ModuleFixture f;
  TempDir dir;
  std::uint16_t port = free_port();
  ASSERT_EQ(error_of(f.listen("VELUMIX", port, true)), "(no error)");
  Orthanc orthanc(dir.path(), port);
  CtSpec spec;
  auto files = write_series(dir / "s", spec, 5);
  store_with_storescu(files, orthanc.port(), "ORTHANC", dir / "load.log");
  ASSERT_EQ(run({"movescu", "-S", "-aec", "ORTHANC", "-aem", "VELUMIX", "-k", "QueryRetrieveLevel=STUDY", "-k",
                 "StudyInstanceUID=" + spec.study_uid, "127.0.0.1", std::to_string(orthanc.port())},
                dir / "movescu.log"),
            0);
  auto uids = f.module.store().take_pending_uids();
  EXPECT_EQ(uids.size(), 5u);
  for (int i = 0; i < 100 && f.host.received_count() < 5; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.host.received_count(), 5);
  EXPECT_EQ(f.host.events.at(0).first, "main");
}

// Places under pressure, in short: 4 KiB/s within a message after 3 s; a
// connection waits up to 3 s for a place; 500 ms judge a peer under pressure.
Settings pressed_settings() {
  Settings s = quick_settings();
  s.receiver_pace_floor = 4096;
  s.receiver_pace_allowance = 3s;
  s.receiver_pressure_allowance = 500ms;
  s.receiver_place_wait = 3s;
  return s;
}

// A receiver whose eight places hold senders that each send one C-STORE in
// `pieces` pieces of `bytes`, `gap` apart.
struct Crowded {
  ModuleFixture f{pressed_settings()};
  std::uint16_t port = free_port();
  std::vector<std::unique_ptr<SlowSender>> senders;

  Crowded(int pieces, std::size_t bytes, ul::Millis gap) {
    EXPECT_EQ(error_of(f.listen("VELUMIX", port, true)), "(no error)");
    for (int i = 0; i < 8; ++i) {
      senders.push_back(std::make_unique<SlowSender>(port, "1.2.7." + std::to_string(i + 1), pieces, bytes, gap));
    }
    for (int i = 0; i < 300 && !all_sending(); ++i) std::this_thread::sleep_for(10ms);
  }
  bool all_sending() const {
    for (auto& s : senders) {
      if (!s->sending()) return false;
    }
    return true;
  }
  int live() { return f.module.receiver().live_associations(); }
};

TEST(Receive, TricklingPeersGiveTheirPlacesToASender) {
  Crowded c(100, 1, 2s);  // inside a C-STORE, one byte every 2 s
  ASSERT_EQ(c.live(), 8);
  TempDir dir;
  CtSpec spec;
  write_ct(dir / "ct.dcm", spec);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run({"storescu", "-aec", "VELUMIX", "127.0.0.1", std::to_string(c.port), (dir / "ct.dcm").string()},
                dir / "storescu.log"),
            0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(c.f.module.store().has(Kind::Pushed, spec.sop_uid));
  // The others lose their places once behind the pace, pressed or not.
  for (auto& t : c.senders) EXPECT_EQ(t->wait(), SlowSender::Outcome::Cut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST(Receive, SteadySendersKeepTheirPlacesAndTheNextIsRejectedTransiently) {
  Crowded c(100, 1024, 60ms);  // slow but steady: 16 KiB/s, four times the floor, for 6 s
  ASSERT_EQ(c.live(), 8);
  // echoscu waits for a place, none comes free, and it is told why.
  TempDir dir;
  EXPECT_NE(run({"echoscu", "-aec", "VELUMIX", "127.0.0.1", std::to_string(c.port)}, dir / "echoscu.log"), 0);
  std::ifstream log(dir / "echoscu.log");
  std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("Rejected Transient"), std::string::npos) << text;
  EXPECT_NE(text.find("Local Limit Exceeded"), std::string::npos) << text;
  for (auto& s : c.senders) EXPECT_EQ(s->wait(), SlowSender::Outcome::Stored);
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(c.f.module.store().has(Kind::Pushed, "1.2.7." + std::to_string(i)));
  // With places free again, the next connection is served.
  EXPECT_EQ(run({"echoscu", "-aec", "VELUMIX", "127.0.0.1", std::to_string(c.port)}, dir / "echoscu2.log"), 0);
}

}  // namespace
}  // namespace vx::dimse
