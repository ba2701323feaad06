// The client commands against real peers (Orthanc, DCMTK's tools) and the
// scripted peer: C-ECHO, study and series search, C-STORE.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <fstream>

#include <gtest/gtest.h>

#include "dimse_commands.h"
#include "peers.h"
#include "scripted_peer.h"
#include "send.h"
#include "dataset.h"
#include "args.h"
#include "find.h"
#include "tables.h"

namespace vx::dimse {
namespace {

using namespace testing;

// The timeouts are short so that failure cases end quickly. Other tests lean on io_timeout: the
// scripted peer stays silent for 2500 ms and storescp sleeps 4 s, both past these 1500 ms. Raising
// it beyond 2500 ms would break the time-out cases.
Settings fast_settings() {
  Settings s;
  s.implementation_uid = "1.2.826.0.1.3680043.10.1467.145";
  s.connect_timeout = std::chrono::milliseconds(2000);
  s.io_timeout = std::chrono::milliseconds(1500);
  return s;
}

// Builds the PACS description that the commands take, on the loopback address. Searches and echoes
// pass it as the "node" argument; dimse_send takes the same object dumped to text in a header.
Json node(std::uint16_t port, const std::string& aet = "ORTHANC", const std::string& own = "VELUMIX") {
  return {{"aet", aet}, {"host", "127.0.0.1"}, {"port", port}, {"retrieve", "get"}, {"ownAet", own}};
}

Call call(const std::string& command, Json args) {
  Call c;
  c.command = command;
  c.label = "main";
  c.args = std::move(args);
  return c;
}

// Turns an answer into one comparable string. "(no error)" stands for success, so a table can list
// a successful case as an expected text beside the failing ones.
std::string error_of(const Answer& a) { return a.is_error() ? a.error_text() : "(no error)"; }

// Giving rfind position 0 makes it test a match at the start of the string without searching
// further in.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// dimse_send differs from the other commands: the file travels as the raw body and the node as
// JSON text in the "node" header, while the arguments stay empty. The header is a plain string so
// that tests can also pass broken JSON.
Call send_call(const fs::path& file, const std::string& header) {
  Call c = call("dimse_send", Json::object());
  c.body = Body(read_file(file));
  c.headers["node"] = header;
  return c;
}

// ---------------------------------------------------------------- C-ECHO

TEST(Echo, AgainstOrthancAndDcmtkPeers) {
  // Declared before Orthanc, so it is destroyed after it: the server is gone before its directory
  // is.
  TempDir dir;
  Orthanc orthanc(dir.path());
  Settings s = fast_settings();
  EXPECT_EQ(dimse_echo(call("dimse_echo", {{"node", node(orthanc.port())}}), s).kind(), Answer::Kind::Json);

  // The called title WRONG differs from the default ORTHANC, so the association is rejected. The
  // message has to quote both titles, the called one and our own, since either may be registered
  // wrongly.
  EXPECT_EQ(error_of(dimse_echo(call("dimse_echo", {{"node", node(orthanc.port(), "WRONG")}}), s)),
            "PACS ไม่รับการเชื่อมต่อ: ตรวจ AE title ของ PACS (WRONG) และของเครื่องนี้ (VELUMIX) ที่ลงทะเบียนไว้กับ PACS");

  std::uint16_t refusing = free_port();
  Process refuse({"storescp", "--refuse", std::to_string(refusing)}, dir / "refuse.log");
  // The process needs time to open its port. An echo sent too early would fail to connect and give
  // the other message, not the rejection checked here.
  ASSERT_TRUE(wait_for_port(refusing, std::chrono::seconds(5)));
  EXPECT_NE(error_of(dimse_echo(call("dimse_echo", {{"node", node(refusing)}}), s)).find("PACS ไม่รับการเชื่อมต่อ"),
            std::string::npos);

  // Nothing listens on this port, so the TCP connect itself fails. The reason inside the
  // parentheses is left out of the comparison; the check stops at the opening one.
  std::uint16_t closed = free_port();
  std::string text = error_of(dimse_echo(call("dimse_echo", {{"node", node(closed)}}), s));
  EXPECT_TRUE(starts_with(text, "เชื่อมต่อ PACS ที่ 127.0.0.1:" + std::to_string(closed) + " ไม่ได้ (")) << text;
}

TEST(Echo, NodeIsCheckedBeforeAnyConnection) {
  Settings s = fast_settings();
  // Two kinds of bad input end differently: an object with port 0 comes back as an error answer,
  // while a node that is an array throws ArgError out of the command.
  Json bad = node(0);
  EXPECT_EQ(error_of(dimse_echo(call("dimse_echo", {{"node", bad}}), s)), "port ต้องเป็น 1–65535");
  Json array = Json::array({"PACS", "127.0.0.1", 104, "get"});
  EXPECT_THROW(dimse_echo(call("dimse_echo", {{"node", array}}), s), ArgError);
}

TEST(Echo, ScriptedAnswers) {
  struct Case {
    const char* name;
    std::function<void(Script&)> script;
    std::string expected;  // prefix
  };
  // Most scripts let the association and the C-ECHO request through and then depart from the
  // protocol at one point. The closing read() waits for the client's next move, so the script does
  // not end right behind its answer.
  const std::vector<Case> cases = {
      {"status with comment",
       [](Script& s) {
         s.accept();
         s.read_message();
         s.send_command(s.first_context, response(command::kEchoRsp, 0x0110, false, "Bad"));
         s.read();
       },
       "PACS ตอบ C-ECHO ด้วยสถานะ 0x0110 Bad"},
      {"warning is a failure",
       [](Script& s) {
         s.accept();
         s.read_message();
         // For C-ECHO a warning status is an error like any other non-zero status here; C-STORE,
         // in contrast, accepts the warning 0xB007.
         s.send_command(s.first_context, response(command::kEchoRsp, 0xB000));
         s.read();
       },
       "PACS ตอบ C-ECHO ด้วยสถานะ 0xB000"},
      {"release instead of the answer",
       [](Script& s) {
         s.accept();
         s.read_message();
         s.send(ul::encode(ul::ReleaseRq{}));
         s.read();
       },
       "PACS ตัดการเชื่อมต่อ"},
      {"Verification context rejected",
       [](Script& s) {
         // The association is accepted but the predicate turns down each proposed context, leaving
         // nothing to send the echo on. The client reports this with the text of a failed
         // connection.
         s.accept(1048576, [](const ul::ProposedContext&) { return false; });
         s.read();
       },
       "เชื่อมต่อ PACS ที่ 127.0.0.1:"},
      {"association answered out of place",
       [](Script& s) {
         s.accept();
         s.read_message();
         // A rejection is valid only as the reply to an association request. Here the association
         // already stands, so the client must name the PDU as out of order instead of reporting a
         // refusal.
         s.send(ul::encode(ul::AssociateRj{}));
         s.read();
       },
       "PACS ตอบผิดลำดับ (A-ASSOCIATE-RJ)"},
      {"silent peer times out",
       [](Script& s) {
         s.accept();
         s.read_message();
         // 2500 ms is longer than the client's io_timeout of 1500 ms, so the client gives up while
         // the connection is still open.
         std::this_thread::sleep_for(std::chrono::milliseconds(2500));
       },
       "failed to receive PDU: read timed out"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.script);
    std::string text = error_of(dimse_echo(call("dimse_echo", {{"node", node(peer.port())}}), fast_settings()));
    EXPECT_TRUE(starts_with(text, c.expected)) << c.name << ": " << text;
  }
}

// ---------------------------------------------------------------- C-FIND

class OrthancStudies : public ::testing::Test {
 protected:
  // Starts one Orthanc for the whole suite and loads it once. The tests share its content, so
  // anything one of them stores stays visible to those that run later.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    orthanc_ = new Orthanc(dir_->path());
    std::vector<fs::path> files;
    // Takes the spec by value and gives each series its own directory, named by its UID. The paths
    // are gathered in files so that a single storescu run can load everything at the end.
    auto add = [&](CtSpec spec, int count) {
      auto more = write_series(dir_->path() / spec.series_uid, spec, count);
      files.insert(files.end(), more.begin(), more.end());
    };
    CtSpec a;  // 20240105 0800
    // This study and the next share a date, so their times, 0800 and 1400, decide which of them is
    // newer.
    a.study_time = "0800";
    add(a, 1);
    CtSpec b = a;  // 20240105 1400, three series numbered 3, 1, 2
    b.study_uid = "1.2.826.0.1.3680043.10.1467.2";
    b.study_time = "1400";
    // The series are created as 3, 1, 2 so that the expected order 1, 2, 3 differs from the order
    // of creation.
    for (int n : {3, 1, 2}) {
      b.series_uid = b.study_uid + "." + std::to_string(n);
      b.series_number = std::to_string(n);
      add(b, 3);
    }
    CtSpec c = a;  // 20231212, MR
    c.study_uid = "1.2.826.0.1.3680043.10.1467.3";
    c.series_uid = c.study_uid + ".1";
    c.study_date = "20231212";
    c.modality = "MR";
    add(c, 1);
    CtSpec other = a;  // another patient
    // This fifth study must not show up when the first patient is searched; it proves that the HN
    // really limits the result.
    other.patient_id = "000099999";
    other.study_uid = "1.2.826.0.1.3680043.10.1467.4";
    other.series_uid = other.study_uid + ".1";
    add(other, 1);
    // Instances numbered 10, 2, 1 in one series.
    CtSpec d = a;
    d.study_uid = "1.2.826.0.1.3680043.10.1467.5";
    d.series_uid = d.study_uid + ".1";
    d.study_date = "20200101";
    // The numbers 10, 2, 1 tell numeric from text sorting: as text, "10" would come before "2".
    // The SOP UIDs end in .910, .92 and .91, so sorting by UID text would go wrong as well.
    for (const char* n : {"10", "2", "1"}) {
      d.sop_uid = d.series_uid + ".9" + n;
      d.instance_number = n;
      files.push_back(dir_->path() / ("d" + std::string(n) + ".dcm"));
      write_ct(files.back(), d);
    }
    // Loading goes through DCMTK's storescu, so the search tests do not depend on dimse_send
    // working.
    store_with_storescu(files, orthanc_->port(), "ORTHANC", dir_->path() / "load.log");
  }
  static void TearDownTestSuite() {
    // The server goes first because it was started on the directory that is deleted next.
    delete orthanc_;
    delete dir_;
  }
  static TempDir* dir_;
  static Orthanc* orthanc_;
};
TempDir* OrthancStudies::dir_ = nullptr;
Orthanc* OrthancStudies::orthanc_ = nullptr;

// The blanks around the HN are accepted. The expected order is 20240105 at 1400, 20240105 at 0800,
// 20231212 and 20200101, that is UIDs ending in 2, 1, 3, 5; the one ending in 4 belongs to the
// other patient.
TEST_F(OrthancStudies, StudiesNewestFirstWithTheirFields) {
  Answer a = dimse_studies(call("dimse_studies", {{"node", node(orthanc_->port())}, {"hn", " 12345 "}}),
                           fast_settings());
  ASSERT_FALSE(a.is_error()) << a.error_text();
  const Json& list = a.value();
  // An ASSERT, because the lines below index into the list and need these four entries.
  ASSERT_EQ(list.size(), 4u) << list.dump();
  EXPECT_EQ(list[0]["studyUid"], "1.2.826.0.1.3680043.10.1467.2");
  EXPECT_EQ(list[1]["studyUid"], "1.2.826.0.1.3680043.10.1467.1");
  EXPECT_EQ(list[2]["studyUid"], "1.2.826.0.1.3680043.10.1467.3");
  EXPECT_EQ(list[3]["studyUid"], "1.2.826.0.1.3680043.10.1467.5");
  EXPECT_EQ(list[0]["date"], "20240105");
  EXPECT_EQ(list[0]["modality"], "CT");
  EXPECT_EQ(list[2]["modality"], "MR");
  EXPECT_EQ(list[0]["patientName"], "DOE JOHN");
  EXPECT_EQ(list[0]["description"], "CT BRAIN");
  EXPECT_EQ(list[0]["accession"], "CT2401234");
  EXPECT_EQ(list[0]["patientSex"], "M");
  EXPECT_EQ(list[0]["patientAge"], "045Y");

  // A patient without studies is an empty list, not an error. An HN with a letter is refused with
  // its own message.
  Answer none = dimse_studies(call("dimse_studies", {{"node", node(orthanc_->port())}, {"hn", "777"}}), fast_settings());
  EXPECT_EQ(none.value(), Json::array());
  EXPECT_EQ(error_of(dimse_studies(call("dimse_studies", {{"node", node(orthanc_->port())}, {"hn", "12a"}}),
                                   fast_settings())),
            "HN ต้องเป็นตัวเลข ไม่เกิน 9 หลัก");
}

TEST_F(OrthancStudies, SeriesAndInstancesInDisplayOrder) {
  Answer a = dimse_series(
      call("dimse_series", {{"node", node(orthanc_->port())}, {"studyUid", "1.2.826.0.1.3680043.10.1467.2"}}),
      fast_settings());
  ASSERT_FALSE(a.is_error()) << a.error_text();
  const Json& v = a.value();
  EXPECT_EQ(v["date"], "");
  ASSERT_EQ(v["series"].size(), 3u);
  // For i = 0 the expected series UID ends in .2.1 and its instances in .2.1.1 to .2.1.3, although
  // series 3 was created first.
  for (int i = 0; i < 3; ++i) {
    std::string uid = "1.2.826.0.1.3680043.10.1467.2." + std::to_string(i + 1);
    EXPECT_EQ(v["series"][i]["seriesUid"], uid);
    EXPECT_EQ(v["series"][i]["sops"], Json::array({uid + ".1", uid + ".2", uid + ".3"}));
  }
  Answer d = dimse_series(
      call("dimse_series", {{"node", node(orthanc_->port())}, {"studyUid", "1.2.826.0.1.3680043.10.1467.5"}}),
      fast_settings());
  std::string s = "1.2.826.0.1.3680043.10.1467.5.1.9";
  // Ordered by instance number: 1, 2, 10. Text order would give 1, 10, 2.
  EXPECT_EQ(d.value()["series"][0]["sops"], Json::array({s + "1", s + "2", s + "10"}));
  // Unlike the HN, a UID is not trimmed: the trailing blank makes it invalid, and the message
  // quotes it unchanged.
  EXPECT_EQ(error_of(dimse_series(call("dimse_series", {{"node", node(orthanc_->port())}, {"studyUid", "1.2.3 "}}),
                                  fast_settings())),
            "UID ไม่ถูกต้อง: 1.2.3 ");
}

// The new study stays in the shared Orthanc under the default patient, the one whose four studies
// are counted above. This test therefore has to run after that one, or the count would be five.
TEST_F(OrthancStudies, StoreIsAcceptedAndFindable) {
  TempDir dir;
  CtSpec spec;
  spec.study_uid = "1.2.826.0.1.3680043.10.1467.77";
  spec.series_uid = spec.study_uid + ".1";
  spec.sop_uid = spec.series_uid + ".1";
  spec.rows = spec.columns = 128;
  write_ct(dir / "x.dcm", spec);
  Answer a = dimse_send(send_call(dir / "x.dcm", node(orthanc_->port()).dump()), fast_settings());
  ASSERT_FALSE(a.is_error()) << a.error_text();
  Answer s = dimse_series(call("dimse_series", {{"node", node(orthanc_->port())}, {"studyUid", spec.study_uid}}),
                          fast_settings());
  EXPECT_EQ(s.value()["series"][0]["sops"], Json::array({spec.sop_uid}));
}

// dcmqrscp answers raw TIS-620 without a character set and keeps the HN unpadded.
TEST(DcmqrscpStudies, ThaiRepairAndTheSecondAttempt) {
  TempDir dir;
  Dcmqrscp qr(dir.path());
  ASSERT_TRUE(qr.ready());
  const std::uint16_t port = qr.port();
  CtSpec spec;
  spec.patient_id = "12345";
  // The name in TIS-620 bytes. Each Thai byte lies 0x0D60 below its Unicode value, so 0xCA becomes
  // U+0E2A. The ^ between the name parts comes back as a blank.
  spec.patient_name = "\xCA\xC1\xAA\xD2\xC2^\xE3\xA8\xB4\xD5";
  write_ct(dir / "thai.dcm", spec);
  store_with_storescu({dir / "thai.dcm"}, port, "QRSCP", dir / "load.log");

  // The file holds 12345 but the call asks for 0012345, so finding the study depends on a query
  // made without the leading zeros.
  Answer a = dimse_studies(call("dimse_studies", {{"node", node(port, "QRSCP")}, {"hn", "0012345"}}), fast_settings());
  ASSERT_FALSE(a.is_error()) << a.error_text();
  ASSERT_EQ(a.value().size(), 1u);
  EXPECT_EQ(a.value()[0]["patientName"], "สมชาย ใจดี");
  EXPECT_EQ(a.value()[0]["studyUid"], spec.study_uid);
}

TEST(ScriptedStudies, DuplicatesDroppedAndFailures) {
  // The identifiers are encoded as implicit VR little endian, so the scripts that send them must
  // accept the context with that same syntax, as the third argument of accept() does.
  auto identifier = [](const std::string& uid, const std::string& date, const std::string& modalities) {
    return encode_keys({{0x0008, 0x0020, "DA", date}, {0x0008, 0x0061, "CS", modalities},
                        {0x0010, 0x0020, "LO", "000012345"}, {0x0020, 0x000D, "UI", uid}},
                       "1.2.840.10008.1.2");
  };
  ScriptedPeer dup([&](Script& s) {
    s.accept(1048576, {}, "1.2.840.10008.1.2");
    s.read_message();
    for (auto [uid, date, mods] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1.2.3.1", "20200101", "CT\\SR\\KO\\CT"}, {"1.2.3.2", "20240101", "SR"}, {"1.2.3.1", "20250101", "MR"},
             {"1.2.a", "20250101", "MR"}}) {
      // 0xFF00 means pending: an identifier follows it and more answers may come. The search ends
      // with the 0x0000 response after the loop, which carries no data set.
      s.send_command(s.first_context, response(command::kFindRsp, 0xFF00, true));
      s.send_data(s.first_context, identifier(uid, date, mods));
    }
    s.send_command(s.first_context, response(command::kFindRsp, 0x0000));
    s.read();
    s.send(ul::encode(ul::ReleaseRp{}));
  });
  Answer a = dimse_studies(call("dimse_studies", {{"node", node(dup.port())}, {"hn", "12345"}}), fast_settings());
  ASSERT_FALSE(a.is_error()) << a.error_text();
  ASSERT_EQ(a.value().size(), 2u) << a.value().dump();
  EXPECT_EQ(a.value()[0]["studyUid"], "1.2.3.2");
  // SR and KO are taken out of the modality list. A study holding just SR ends up with an empty
  // text, and CT, SR, KO, CT becomes CT/CT, with the repeated CT kept.
  EXPECT_EQ(a.value()[0]["modality"], "");
  EXPECT_EQ(a.value()[1]["modality"], "CT/CT");
  EXPECT_EQ(a.value()[1]["date"], "20200101");

  struct Case {
    const char* name;
    std::function<void(Script&)> script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"status with comment",
       [&](Script& s) {
         s.accept();
         s.read_message();
         s.send_command(s.first_context, response(command::kFindRsp, 0xA700, false, "Out of resources"));
       },
       "PACS ค้นหาไม่สำเร็จ (สถานะ 0xA700 Out of resources)"},
      {"release after two pending answers",
       [&](Script& s) {
         s.accept(1048576, {}, "1.2.840.10008.1.2");
         s.read_message();
         // Two good answers arrive before the release. They must not be returned as if they were
         // the full result, so the whole search fails.
         for (int i = 0; i < 2; ++i) {
           s.send_command(s.first_context, response(command::kFindRsp, 0xFF00, true));
           s.send_data(s.first_context, identifier("1.2.3.1", "20200101", "CT"));
         }
         s.send(ul::encode(ul::ReleaseRq{}));
       },
       "PACS ตัดการเชื่อมต่อระหว่างค้นหา"},
      {"FIND context rejected",
       [&](Script& s) {
         s.accept(1048576, [](const ul::ProposedContext&) { return false; });
       },
       "เชื่อมต่อ PACS ที่"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.script);
    std::string text =
        error_of(dimse_studies(call("dimse_studies", {{"node", node(peer.port())}, {"hn", "1"}}), fast_settings()));
    EXPECT_TRUE(starts_with(text, c.expected)) << c.name << ": " << text;
  }
}

TEST(ScriptedStudies, OtherCommandsAreSkippedAndTheAnswerListIsBounded) {
  Bytes one = encode_keys({{0x0010, 0x0020, "LO", "000012345"}, {0x0020, 0x000D, "UI", "1.2.3.1"}},
                          "1.2.840.10008.1.2");
  auto flood = [&](int pending) {
    // The returned script runs after flood() has returned, so pending is copied into it. The
    // reference captures are fine for one, which lives until the test ends.
    return [&, pending](Script& s) {
      s.accept(1048576, {}, "1.2.840.10008.1.2");
      s.read_message();
      // A failing status in a response to another command. Were it taken for the C-FIND answer,
      // the search would fail at once; it has to be skipped.
      s.send_command(s.first_context, response(command::kEchoRsp, 0xC000));
      // The PDUs are gathered and sent in blocks of a little over 1 MiB, so the large flood does
      // not need a send per answer.
      Bytes burst;
      for (int i = 0; i < pending; ++i) {
        // The first flag marks a command fragment, the second the last fragment. Each answer is
        // thus one complete command PDU followed by one complete data PDU.
        Bytes command = pdata_pdu(s.first_context, true, true, encode_command(response(command::kFindRsp, 0xFF00, true)));
        Bytes data = pdata_pdu(s.first_context, false, true, one);
        burst.insert(burst.end(), command.begin(), command.end());
        burst.insert(burst.end(), data.begin(), data.end());
        if (burst.size() > (1 << 20)) {
          s.send(burst);
          burst.clear();
        }
      }
      s.send(burst);
      s.send_command(s.first_context, response(command::kFindRsp, 0x0000));
      s.read();
      s.send(ul::encode(ul::ReleaseRp{}));
    };
  };
  {
    ScriptedPeer peer(flood(3));
    Answer a = dimse_studies(call("dimse_studies", {{"node", node(peer.port())}, {"hn", "12345"}}), fast_settings());
    ASSERT_FALSE(a.is_error()) << a.error_text();
    EXPECT_EQ(a.value().size(), 1u);  // three answers of one study
  }
  {
    // All these answers name the same study, which would collapse to one entry. The error shows
    // that the limit counts answers as received, not distinct studies.
    ScriptedPeer peer(flood(int(MAX_FIND_RESULTS) + 1));
    EXPECT_EQ(error_of(dimse_studies(call("dimse_studies", {{"node", node(peer.port())}, {"hn", "12345"}}),
                                     fast_settings())),
              "PACS ตอบผลการค้นหามากเกินไป: ยกเลิกการค้นหา");
  }
}

// The peer first answers the series query with three series, then expects one image query per
// series on the same association. Two succeed and the third fails; the command must report that
// status instead of returning the series it has.
TEST(ScriptedSeries, OneFailingImageQueryFailsTheCommand) {
  ScriptedPeer peer([](Script& s) {
    s.accept(1048576, {}, "1.2.840.10008.1.2");
    s.read_message();
    for (const char* uid : {"1.2.3.1", "1.2.3.2", "1.2.3.3"}) {
      s.send_command(s.first_context, response(command::kFindRsp, 0xFF00, true));
      s.send_data(s.first_context, encode_keys({{0x0020, 0x000E, "UI", uid}, {0x0020, 0x0011, "IS", "1"}},
                                               "1.2.840.10008.1.2"));
    }
    s.send_command(s.first_context, response(command::kFindRsp, 0x0000));
    // Success without any pending answer: a series with no instances listed is not a failure in
    // itself, so the error can come only from the third query.
    for (int i = 0; i < 2; ++i) {
      s.read_message();
      s.send_command(s.first_context, response(command::kFindRsp, 0x0000));
    }
    s.read_message();
    s.send_command(s.first_context, response(command::kFindRsp, 0xC000));
  });
  EXPECT_EQ(error_of(dimse_series(call("dimse_series", {{"node", node(peer.port())}, {"studyUid", "1.2.3"}}),
                                  fast_settings())),
            "PACS ค้นหาไม่สำเร็จ (สถานะ 0xC000)");
}

// ---------------------------------------------------------------- C-STORE

struct StoreScp {
  // Member order matters. The port is set before the constructor body uses it, and on destruction
  // the process goes before the directory it writes to.
  TempDir dir;
  std::uint16_t port = free_port();
  std::unique_ptr<Process> process;
  // The options go before the port, which storescp expects last. The check is an EXPECT because
  // gtest's ASSERT macros cannot be used in a constructor; after a failed start the test therefore
  // carries on.
  explicit StoreScp(std::vector<std::string> options) {
    std::vector<std::string> argv = {"storescp", "-od", (dir / "in").string()};
    fs::create_directories(dir / "in");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(std::to_string(port));
    process = std::make_unique<Process>(argv, dir / "storescp.log");
    EXPECT_TRUE(wait_for_port(port, std::chrono::seconds(5)));
  }
  // Directory order is unspecified, so callers should rely on the count or on a single file.
  std::vector<fs::path> received() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir / "in")) out.push_back(e.path());
    return out;
  }
};

// Reads the syntax from the file meta header that the receiver wrote, which shows what was
// negotiated. Load errors are not reported; they show as an empty string.
std::string transfer_syntax_of(const fs::path& file) {
  DcmFileFormat f;
  f.loadFile(file.c_str());
  OFString ts;
  f.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, ts);
  return ts.c_str();
}

TEST(Store, ReencodesBetweenImplicitAndExplicitLittleEndian) {
  struct Case {
    bool file_implicit;
    std::vector<std::string> options;
    std::string expected_syntax;
  };
  // +xi and +xe make storescp prefer implicit or explicit little endian. The first case forces a
  // re-encoding. In the last, the 8192 bytes of pixels exceed the 4096-byte PDU limit and have to
  // be split.
  const Case cases[] = {
      {false, {"+xi"}, "1.2.840.10008.1.2"},
      {true, {"+xe"}, "1.2.840.10008.1.2"},  // the file's own syntax is offered first
      {false, {"-pdu", "4096"}, "1.2.840.10008.1.2.1"},
  };
  for (const Case& c : cases) {
    // A new receiver with an empty directory for each case, so exactly one received file is
    // expected.
    StoreScp scp(c.options);
    TempDir dir;
    CtSpec spec;
    spec.implicit = c.file_implicit;
    spec.rows = spec.columns = 64;
    write_ct(dir / "x.dcm", spec);
    Answer a = dimse_send(send_call(dir / "x.dcm", node(scp.port, "ANY").dump()), fast_settings());
    ASSERT_FALSE(a.is_error()) << a.error_text();
    auto got = scp.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(transfer_syntax_of(got[0]), c.expected_syntax);
    DcmFileFormat sent, received;
    sent.loadFile((dir / "x.dcm").c_str());
    received.loadFile(got[0].c_str());
    // DCMTK hands out pointers into the data sets, so both file objects must outlive the
    // comparison. It covers 64 * 64 pixels of 2 bytes, 8192 bytes.
    const Uint16 *a_pixels = nullptr, *b_pixels = nullptr;
    sent.getDataset()->findAndGetUint16Array(DCM_PixelData, a_pixels);
    received.getDataset()->findAndGetUint16Array(DCM_PixelData, b_pixels);
    ASSERT_TRUE(a_pixels && b_pixels);
    EXPECT_EQ(std::memcmp(a_pixels, b_pixels, 64 * 64 * 2), 0);
    EXPECT_EQ(run({"dcmftest", got[0].string()}, dir / "dcmftest.log"), 0);
  }
}

TEST(Store, RefusalAbortAndTimeOut) {
  TempDir dir;
  write_ct(dir / "x.dcm", CtSpec{});
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // The receiver fails at three stages: at the association request, after the data has come in,
  // and by sleeping 4 s during the transfer, longer than the client's 1500 ms io_timeout.
  const Case cases[] = {
      {{"--refuse"}, "PACS ไม่รับการเชื่อมต่อ"},
      {{"--abort-after"}, "PACS ตัดการเชื่อมต่อ"},
      {{"--sleep-during", "4"}, "failed to receive PDU: read timed out"},
  };
  for (const Case& c : cases) {
    StoreScp scp(c.options);
    std::string text = error_of(dimse_send(send_call(dir / "x.dcm", node(scp.port, "ANY").dump()), fast_settings()));
    EXPECT_TRUE(starts_with(text, c.expected)) << text;
  }
}

TEST(Store, CompressedFileIsOfferedInItsOwnSyntaxOnly) {
  StoreScp scp({});
  TempDir dir;
  // The elements are explicit VR little endian because that is how the attributes of a file in a
  // compressed syntax are encoded.
  Bytes data = encode_keys({{0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2"}, {0x0008, 0x0018, "UI", "1.2.3.4"}},
                           "1.2.840.10008.1.2.1");
  // Labels the file as JPEG 2000 lossless. By default storescp takes uncompressed syntaxes, so no
  // context is accepted; offering another syntax as well would let the association through and
  // break the expectation.
  Bytes file = write_part10("1.2.840.10008.5.1.4.1.1.2", "1.2.3.4", "1.2.840.10008.1.2.4.90", data, "1.2.3");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read back.
  std::ofstream(dir / "j2k.dcm", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  std::string text = error_of(dimse_send(send_call(dir / "j2k.dcm", node(scp.port, "ANY").dump()), fast_settings()));
  EXPECT_TRUE(starts_with(text, "เชื่อมต่อ PACS ที่ 127.0.0.1:")) << text;
  EXPECT_NE(text.find("accepted none"), std::string::npos) << text;
  EXPECT_TRUE(scp.received().empty());
}

TEST(Store, StatusesAndATinyPeer) {
  TempDir dir;
  write_ct(dir / "x.dcm", CtSpec{});
  struct Case {
    std::uint16_t status;
    std::uint32_t max_pdu;
    std::string expected;
  };
  // 0xB007 is a warning and counts as stored, while 0xA700 is a failure. The last case succeeds
  // but limits the client to PDUs of 512 bytes.
  const Case cases[] = {{0xB007, 1048576, "(no error)"}, {0xA700, 1048576, "PACS ไม่รับภาพ (สถานะ 0xA700)"},
                        {0x0000, 512, "(no error)"}};
  for (const Case& c : cases) {
    // Declared before the peer, whose script writes to it by reference, so that it outlives the
    // script.
    std::size_t largest = 0;
    ScriptedPeer peer([&](Script& s) {
      s.accept(c.max_pdu);
      for (;;) {  // the data set, PDU by PDU, watching their size
        auto pdu = s.read();
        largest = std::max(largest, pdu.body->size());
        auto& pdvs = std::get<ul::PData>(pdu.pdu).pdvs;
        // One PDU can carry several fragments, so the last one is examined. The command set also
        // ends with a last fragment; the command flag keeps the loop from stopping there.
        if (!pdvs.empty() && !pdvs.back().command && pdvs.back().last) break;
      }
      s.send_command(s.first_context, response(command::kStoreRsp, c.status));
      s.read();
      s.send(ul::encode(ul::ReleaseRp{}));
    });
    EXPECT_EQ(error_of(dimse_send(send_call(dir / "x.dcm", node(peer.port(), "ANY").dump()), fast_settings())),
              c.expected);
    EXPECT_LE(largest, c.max_pdu);
  }
}

TEST(Store, RequestAndFileChecksBeforeAnyConnection) {
  TempDir dir;
  write_ct(dir / "x.dcm", CtSpec{});
  auto file = read_file(dir / "x.dcm");
  // Nothing is meant to connect to port 9: each call using this node must already fail on its
  // file.
  std::string good = node(9).dump();
  // Without a header value the "node" header is left out altogether, which is a different case
  // from one with bad content.
  auto send_bytes = [&](std::vector<std::uint8_t> body, std::optional<std::string> header) {
    Call c = call("dimse_send", Json::object());
    c.body = Body(std::move(body));
    if (header) c.headers["node"] = *header;
    return error_of(dimse_send(c, fast_settings()));
  };
  // Preamble and DICM take 132 bytes and the group length element 12, with its value at offset
  // 140. A group length of 200 puts the end at 344. A file cut there has a full header but no data
  // set, and is refused too.
  auto meta_end = [&] { return file.begin() + 132 + 12 + (file[140] | file[141] << 8); };
  std::vector<std::uint8_t> no_dicm = file;
  no_dicm[128] = 'X';
  const std::string part10 = "ไฟล์นี้ไม่มีส่วนหัว DICOM (Part 10): ส่งไม่ได้";
  EXPECT_EQ(send_bytes({}, good), part10);
  // 139 bytes leave 7 after DICM, one short of an element header.
  EXPECT_EQ(send_bytes(std::vector<std::uint8_t>(file.begin(), file.begin() + 139), good), part10);
  EXPECT_EQ(send_bytes(no_dicm, good), part10);
  EXPECT_EQ(send_bytes(std::vector<std::uint8_t>(file.begin(), meta_end()), good), part10);
  EXPECT_EQ(send_bytes(file, std::nullopt), "ไม่ได้ระบุ PACS");
  EXPECT_EQ(send_bytes(file, "{\"aet\":\"ก\"}"), "ไม่ได้ระบุ PACS");
  EXPECT_EQ(send_bytes(file, node(0).dump()), "port ต้องเป็น 1–65535");
  // Broken JSON has to give some error; its wording is not fixed here.
  EXPECT_NE(send_bytes(file, "{\"aet\":"), "(no error)");
  Call json_body = call("dimse_send", Json::object());
  json_body.headers["node"] = good;
  EXPECT_EQ(error_of(dimse_send(json_body, fast_settings())), "ไม่มีไฟล์ที่จะส่ง");
}

TEST(Store, MetaGroupWithALongLengthElementIsWalked) {
  // (0002,0102) OB with a 4-byte length inside the meta group.
  std::vector<std::uint8_t> file(128, 0);
  file.insert(file.end(), {'D', 'I', 'C', 'M'});
  // UN has two reserved bytes and then a 32-bit length, so this element takes 8 + 4 + 3 = 15 bytes
  // and the data set starts at 147. Reading the reserved bytes as a 16-bit length would give 0 and
  // end the step inside the element.
  file.insert(file.end(), {0x02, 0x00, 0x02, 0x01, 'U', 'N', 0, 0, 3, 0, 0, 0, 1, 2, 3});
  std::size_t expected = file.size();
  file.insert(file.end(), {0x08, 0x00, 0x18, 0x00, 'U', 'I', 2, 0, '1', 0});
  EXPECT_EQ(data_set_offset(file), expected);
}

}  // namespace
}  // namespace vx::dimse
