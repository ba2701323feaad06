// Sending over kept associations: DCMTK's storescp and Orthanc as real
// peers, the scripted peer for a peer that releases or aborts between images.
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "peers.h"
#include "scripted_peer.h"
#include "send.h"
#include "store_associations.h"

namespace vx::dimse {
namespace {

using namespace testing;

// The idle time decides whether an association is still kept when a test looks: the default 3 s
// outlasts the steps of tests that expect one, 300 ms makes a release come soon.
Settings quick(int idle_ms = 3000) {
  Settings s;
  s.connect_timeout = std::chrono::milliseconds(2000);
  s.io_timeout = std::chrono::milliseconds(1500);
  s.store_idle_time = std::chrono::milliseconds(idle_ms);
  return s;
}

Peer peer(std::uint16_t port, const std::string& aet = "ANY") { return Peer{aet, "127.0.0.1", port, "VELUMIX", false}; }

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Small images of one series, and the same with another SOP class.
std::vector<std::vector<std::uint8_t>> images(const TempDir& dir, int count, const std::string& sop_class = {}) {
  CtSpec spec;
  if (!sop_class.empty()) {
    spec.sop_class = sop_class;
    // Without the suffix, two calls with one TempDir would write into the same folder, as its name
    // is taken from this UID.
    spec.series_uid += ".9";
  }
  std::vector<std::vector<std::uint8_t>> out;
  for (const fs::path& p : write_series(dir / ("s" + spec.series_uid), spec, count)) out.push_back(file_bytes(p));
  return out;
}

int count_lines(const fs::path& log, const std::string& text) {
  std::ifstream in(log);
  int n = 0;
  // A line adds one however often it holds the text, and a log that cannot be opened gives 0.
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

// Runs storescp and learns from outside what it did: associations and releases from its verbose
// log, images from the files in its output folder. Members are destroyed in reverse order, so the
// process object goes before the folder it writes to.
struct StoreScp {
  TempDir dir;
  std::uint16_t port = free_port();
  std::unique_ptr<Process> process;
  StoreScp() {
    // storescp needs its output folder to exist when it starts.
    fs::create_directories(dir / "in");
    process = std::make_unique<Process>(
        std::vector<std::string>{"storescp", "-v", "-od", (dir / "in").string(), std::to_string(port)}, dir / "log");
    EXPECT_TRUE(wait_for_port(port, std::chrono::seconds(5)));
  }
  // Accepted associations (the port probe of the start is received, not acknowledged).
  int associations() const { return count_lines(dir / "log", "Association Acknowledged"); }
  int releases() const { return count_lines(dir / "log", "Association Release"); }
  std::size_t stored() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator()));
  }
};

TEST(KeptAssociations, ASeriesGoesOverOneAssociationReleasedAfterTheIdleTime) {
  StoreScp scp;
  TempDir dir;
  Settings settings = quick(300);
  StoreAssociations sending(settings);
  for (const auto& image : images(dir, 5)) sending.send(peer(scp.port), image);
  EXPECT_EQ(scp.stored(), 5u);
  EXPECT_EQ(scp.associations(), 1);
  EXPECT_EQ(sending.kept_count(), 1u);
  // The sender's count and the peer's log change in different processes, so the loop waits for
  // both, for about 50 x 50 ms = 2.5 s at most.
  for (int i = 0; i < 50 && (sending.kept_count() > 0 || scp.releases() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(sending.kept_count(), 0u);
  EXPECT_EQ(scp.releases(), 1);
}

TEST(KeptAssociations, AClassTheOpenAssociationLacksGetsAFreshOne) {
  StoreScp scp;
  TempDir dir;
  Settings settings = quick();
  StoreAssociations sending(settings);
  auto ct = images(dir, 2);
  auto mr = images(dir, 1, "1.2.840.10008.5.1.4.1.1.4");
  sending.send(peer(scp.port), ct[0]);
  sending.send(peer(scp.port), mr[0]);
  sending.send(peer(scp.port), ct[1]);
  EXPECT_EQ(scp.stored(), 3u);
  EXPECT_EQ(scp.associations(), 3);  // CT, MR, CT: the kept one is released before the next opens
  // The third association is still kept. storescp had to finish the first two before it
  // acknowledged the third, so their log lines are there without waiting.
  EXPECT_EQ(scp.releases(), 2);
  EXPECT_EQ(sending.kept_count(), 1u);
}

TEST(KeptAssociations, SeveralImagesAtOnceTakeTurnsOnOneAssociation) {
  // storescp serves one association at a time: a second one would wait.
  StoreScp scp;
  TempDir dir;
  Settings settings = quick();
  StoreAssociations sending(settings);
  auto series = images(dir, 12);
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      // Each index is handed out once, so no image is sent twice. The counter ends at 15: twelve
      // images and one draw past the end for each of the three threads.
      for (int i = next++; i < 12; i = next++) {
        try {
          sending.send(peer(scp.port), series[static_cast<std::size_t>(i)]);
        } catch (const std::exception&) {
          // An exception leaving a thread's function would end the whole test program, so it is
          // counted instead.
          ++failed;
        }
      }
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(scp.stored(), 12u);
  EXPECT_EQ(scp.associations(), 1);
  EXPECT_EQ(sending.kept_count(), 1u);
}

TEST(KeptAssociations, OrthancClosingAnIdleAssociationIsAnsweredByAFreshOne) {
  // Orthanc ends an association idle for longer than its SCP time-out (1 s).
  TempDir dir;
  Orthanc orthanc(dir.path(), 0, true, 1);
  // Ten seconds on this side, so that in the 2.5 s pause it is Orthanc's time-out that ends the
  // association.
  Settings settings = quick(10000);
  StoreAssociations sending(settings);
  auto series = images(dir, 2);
  sending.send(peer(orthanc.port(), "ORTHANC"), series[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_NO_THROW(sending.send(peer(orthanc.port(), "ORTHANC"), series[1]));
  EXPECT_EQ(sending.kept_count(), 1u);
}

// The scripted peer's side of one C-STORE: reads the message, answers it.
void answer_store(Script& s, std::uint16_t status = 0x0000) {
  s.read_message();
  s.send_command(s.first_context, response(command::kStoreRsp, status));
}

// The first image is stored on connection 0, then the peer acts as the case says and the second
// image is sent. A lost association must be made good over a new one without an error, while a
// refusal is an answer and must reach the caller.
TEST(KeptAssociations, APeerThatReleasesOrAbortsBetweenImagesLosesNoImage) {
  TempDir dir;
  auto series = images(dir, 2);
  enum class Between { Releases, Aborts, AbortsInsteadOfAnswering, RefusesTheImage };
  struct Case {
    Between between;
    std::string second;  // the second image's answer
  };
  const Case cases[] = {{Between::Releases, "(no error)"},
                        {Between::Aborts, "(no error)"},
                        {Between::AbortsInsteadOfAnswering, "(no error)"},
                        {Between::RefusesTheImage, "PACS ไม่รับภาพ (สถานะ 0xA700)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(static_cast<int>(c.between)));
    std::atomic<int> connection{0}, stores{0};
    ScriptedPeer scripted(
        [&](Script& s) {
          int n = connection++;
          s.accept();
          if (n > 0) {  // the fresh association: stores, then is released by the sender later
            answer_store(s);
            ++stores;
            // Waits for the sender's release request, so that the reply does not go out ahead of
            // it.
            s.read();
            s.send(ul::encode(ul::ReleaseRp{}));
            return;
          }
          answer_store(s);
          ++stores;
          switch (c.between) {
            case Between::Releases:
              s.send(ul::encode(ul::ReleaseRq{}));
              s.read();  // A-RELEASE-RP
              break;
            case Between::Aborts:
              s.send(ul::encode(ul::Abort{2, 0}));
              break;
            case Between::AbortsInsteadOfAnswering:
              // The second image is read but not counted, as it gets no answer here; connection 1
              // counts it.
              s.read_message();
              s.send(ul::encode(ul::Abort{2, 0}));
              break;
            case Between::RefusesTheImage:
              answer_store(s, 0xA700);
              ++stores;
              s.read();
              s.send(ul::encode(ul::ReleaseRp{}));
              break;
          }
        },
        2);
    // Longer than the 100 ms pause below, or the sender could release the association itself
    // before the second image.
    Settings settings = quick(300);
    {
      StoreAssociations sending(settings);
      sending.send(peer(scripted.port()), series[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the peer acts while the association is idle
      std::string second = "(no error)";
      try {
        sending.send(peer(scripted.port()), series[1]);
      } catch (const std::exception& e) {
        second = e.what();
      }
      EXPECT_EQ(second, c.second);
    }
    // Two in every case: the second image is counted on the fresh connection or, when refused, on
    // the first.
    EXPECT_EQ(stores, 2);
    EXPECT_EQ(connection, c.between == Between::RefusesTheImage ? 1 : 2);
    EXPECT_EQ(scripted.error(), "");
  }
}

TEST(KeptAssociations, TheFilesChecksComeBeforeAnyConnection) {
  Settings settings = quick();
  StoreAssociations sending(settings);
  // Too short for the 128-byte preamble and the DICM mark. The message about the missing header,
  // not one about port 9, shows that the file is checked first.
  std::vector<std::uint8_t> short_file(100, 0);
  try {
    sending.send(peer(9), short_file);
    FAIL() << "sent";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ไฟล์นี้ไม่มีส่วนหัว DICOM (Part 10): ส่งไม่ได้");
  }
}

}  // namespace
}  // namespace vx::dimse
