// The three gateway commands end to end against the fake gateway.
#include "pacs_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_gateway.h"
#include "args.h"
#include "identifiers.h"

namespace vx::pacs {
namespace {

using testing::FakeGateway;

const std::string kStudyA = "1.2.392.200036.9116.2.6.1.48.1214833767.1";
const std::string kStudyB = "1.2.392.200036.9116.2.6.1.48.1214833767.22";
const std::string kSeries = "1.2.392.200036.9116.2.6.1.48.1214833767.3.1";
const std::string kSop = "1.2.392.200036.9116.2.6.1.48.1214833767.4.1";
const std::string kCtImage = "1.2.840.10008.5.1.4.1.1.2";

using testing::fast_settings;

// The label stands for the calling window. In these tests "main" and "second" form pair 0, "p1"
// and "p1-second" pair 1, and "p2" belongs to pair 2.
Call call_of(const std::string& command, Json args, const std::string& label = "main") {
  Call call;
  call.command = command;
  call.label = label;
  call.args = std::move(args);
  return call;
}

// A study row as the gateway's query returns it: 29 fields, text in Thai.
Json study_row(const std::string& uid, const std::string& date, const std::string& time) {
  // Fields are found by position, so all 29 must exist even when empty. The studies test expects
  // field 20 back as the accession, 27 as the modality and 28 as the description.
  Json row = Json::array();
  for (int i = 0; i < 29; ++i) row.push_back("");
  row[1] = "000012345";
  row[2] = uid;
  row[4] = "สมชาย^ใจดี";
  row[6] = date;
  row[8] = "M";
  row[11] = "045Y";
  row[14] = time;
  row[20] = "CT2401234";
  row[27] = "CT";
  row[28] = "CT สมอง";
  return row;
}

// GoogleTest builds a new fixture for each test, so the cache, the locks and the fake's log start
// empty. The context comes after the members its initializer uses, and that order has to stay.
class PacsCommands : public ::testing::Test {
 protected:
  FakeGateway fake;
  Gateway gateway{fast_settings()};
  ImageCache cache;
  ImageFetches fetches;
  // Two open windows is the normal state, where an image is kept for the partner; tests set 1 for
  // a lone window. It is atomic because image calls on two threads may read it at once.
  std::atomic<int> open_windows{2};
  PacsContext context{gateway, cache, fetches, [this](std::uint32_t) { return open_windows.load(); }};

  Json image_args(const std::string& sop = kSop, const std::string& date = "20240105") {
    return {{"gateway", fake.address()}, {"studyUid", kStudyA}, {"seriesUid", kSeries}, {"sopUid", sop},
            {"date", date}};
  }
  // Counts the requests since the last script, as a new script starts a new log.
  std::size_t requests() { return fake.log()["requests"].size(); }
};

TEST_F(PacsCommands, StudiesExactBodyThaiFieldsNewestFirstNoRepeats) {
  // The rows come oldest first with the first one repeated, so both the sorting and the removal of
  // repeats have work to do.
  fake.script({{"studies", {study_row(kStudyA, "20230101", "0900"), study_row(kStudyB, "20240105", "1000"),
                            study_row(kStudyA, "20230101", "0900")}}});
  // The number is trimmed and padded before it enters the query, hence 000012345 in the expected
  // body.
  Call call = call_of("pacs_studies", {{"gateway", fake.address()}, {"hn", " 12345 "}});
  Answer answer = pacs_studies(call, gateway);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();

  Json requests = fake.log()["requests"];
  ASSERT_EQ(requests.size(), 1u);
  // Decoded, the condition reads " AND (PatientInfo.Patient_ID='000012345')". Only the value after
  // where= is percent-encoded.
  EXPECT_EQ(requests[0]["body"],
            "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where="
            "%20AND%20%28PatientInfo.Patient_ID%3D%27000012345%27%29");

  const Json& studies = answer.value();
  // Three rows give two studies, since a study UID is listed once.
  ASSERT_EQ(studies.size(), 2u);
  EXPECT_EQ(studies[0]["studyUid"], kStudyB);
  EXPECT_EQ(studies[1]["studyUid"], kStudyA);
  // The caret between the name parts is shown as a space.
  EXPECT_EQ(studies[0]["patientName"], "สมชาย ใจดี");
  EXPECT_EQ(studies[0]["description"], "CT สมอง");
  EXPECT_EQ(studies[0]["modality"], "CT");
  EXPECT_EQ(studies[0]["accession"], "CT2401234");
  EXPECT_EQ(studies[0]["patientAge"], "045Y");
  EXPECT_EQ(studies[0]["time"], "1000");
}

TEST_F(PacsCommands, NothingFoundIsAnEmptyList) {
  fake.script({{"studies", Json::array()}});
  Answer answer = pacs_studies(call_of("pacs_studies", {{"gateway", fake.address()}, {"hn", "1"}}), gateway);
  ASSERT_FALSE(answer.is_error());
  EXPECT_EQ(answer.value(), Json::array());
}

TEST_F(PacsCommands, UncheckedValuesNeverReachTheGateway) {
  const std::string hn = std::string(kHnMessage);
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Spoils one key of otherwise valid arguments, so the refusal can only come from that key.
  auto image = [&](const char* key, const std::string& value) {
    Json args = image_args();
    args[key] = value;
    return args;
  };
  // The values hold quotes, comment marks and percent escapes that would change the query text if
  // they got into it. A date must have eight digits, and 18991231 is refused for its year.
  const Case cases[] = {
      {"pacs_studies", {{"gateway", fake.address()}, {"hn", "1' OR '1'='1"}}, hn},
      {"pacs_studies", {{"gateway", fake.address()}, {"hn", "12--"}}, hn},
      {"pacs_studies", {{"gateway", fake.address()}, {"hn", "%27"}}, hn},
      {"pacs_studies", {{"gateway", fake.address()}, {"hn", "1234567890"}}, hn},
      {"pacs_studies", {{"gateway", ""}, {"hn", "12a"}}, hn},  // the HN is checked before the address
      {"pacs_series", {{"gateway", fake.address()}, {"studyUid", "1.2.3' OR 1=1--"}}, "UID ไม่ถูกต้อง: 1.2.3' OR 1=1--"},
      {"pacs_series", {{"gateway", fake.address()}, {"studyUid", "1.2.3%27"}}, "UID ไม่ถูกต้อง: 1.2.3%27"},
      {"pacs_series", {{"gateway", fake.address()}, {"studyUid", "1.2.3/*x*/"}}, "UID ไม่ถูกต้อง: 1.2.3/*x*/"},
      {"pacs_series", {{"gateway", ""}, {"studyUid", ""}}, "UID ไม่ถูกต้อง: "},
      {"pacs_image", image("studyUid", "1.2'--"), "UID ไม่ถูกต้อง: 1.2'--"},
      {"pacs_image", image("seriesUid", "1.2%2E3"), "UID ไม่ถูกต้อง: 1.2%2E3"},
      {"pacs_image", image("sopUid", "1.2 "), "UID ไม่ถูกต้อง: 1.2 "},
      {"pacs_image", image("date", "2024-01-05"), "วันที่ไม่ถูกต้อง"},
      {"pacs_image", image("date", "18991231"), "วันที่ไม่ถูกต้อง"},
      {"pacs_image", image("date", "2024010"), "วันที่ไม่ถูกต้อง"},
      {"pacs_image", image("date", "2024'--"), "วันที่ไม่ถูกต้อง"},
  };
  open_windows = 1;
  for (const Case& c : cases) {
    Call call = call_of(c.command, c.args);
    std::string command = c.command;
    // The command name picks the function; only pacs_image needs the whole context, the others
    // just the gateway.
    Answer answer = command == "pacs_studies" ? pacs_studies(call, gateway)
                    : command == "pacs_series" ? pacs_series(call, gateway)
                                               : pacs_image(call, context);
    EXPECT_EQ(answer.error_text(), c.error) << c.args.dump();
  }
  // The error texts alone would not show that the check came before the sending, so the fake must
  // have seen no request.
  EXPECT_EQ(requests(), 0u);
}

TEST_F(PacsCommands, GatewayTextsPassUnchanged) {
  // A blank address counts as none once it is trimmed.
  Call empty = call_of("pacs_studies", {{"gateway", "  "}, {"hn", "12345"}});
  EXPECT_EQ(pacs_studies(empty, gateway).error_text(), kNoGatewayMessage);
  fake.script({{"default", {{"status", 404}}}});
  Call series = call_of("pacs_series", {{"gateway", fake.address()}, {"studyUid", "1.2.3"}});
  EXPECT_EQ(pacs_series(series, gateway).error_text(), "PACS ตอบกลับผิดพลาด (HTTP 404)");
}

TEST_F(PacsCommands, SeriesExactBodyAndList) {
  // Both rows name the same series, so the answer has one series with two images, in row order,
  // and takes its date from the rows.
  fake.script({{"series",
                {{kSeries, kSop, kCtImage, "20240105"},
                 {kSeries, kSop + "2", kCtImage, "20240105"}}}});
  Answer answer = pacs_series(call_of("pacs_series", {{"gateway", fake.address()}, {"studyUid", kStudyA}}), gateway);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  EXPECT_EQ(answer.value(), Json::parse(R"({"date":"20240105","series":[{"seriesUid":")" + kSeries +
                                        R"(","sops":[")" + kSop + R"(",")" + kSop + R"(2"]}]})"));

  fake.script({{"series", Json::array()}});
  // The answer is not looked at here; this call only produces the body checked next.
  pacs_series(call_of("pacs_series", {{"gateway", fake.address()}, {"studyUid", "1.2.3"}}), gateway);
  // The quotes around the UID are encoded as %27 and the equals sign as %3D, while where= is sent
  // empty.
  EXPECT_EQ(fake.log()["requests"][0]["body"],
            "MfcISAPICommand=sqlminus&file=SelectSeriesImage19a.sql&key=StudyInfo.Study_Instance_UID%3D%271.2.3%27&where=");
}

TEST_F(PacsCommands, ImageExactBodyAndFilePicking) {
  // A DICOM file starts with a 128-byte preamble followed by "DICM". This text has both but not a
  // byte more.
  std::string not_dicom(132, 'n');
  not_dicom.replace(128, 4, "DICM");  // exactly 132 bytes: too short to be a file
  // The first row holds plain text and the 132-byte field; the second holds two files of 133 and
  // 500 bytes. The first field that counts as a file must win, not the largest.
  fake.script({{"queue",
                {{{"rows", {{"header", not_dicom}, {{{"dicom", 133}, {"tag", "y"}}, {{"dicom", 500}}}}}}}}});
  open_windows = 1;
  Answer answer = pacs_image(call_of("pacs_image", image_args()), context);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  ASSERT_EQ(answer.data()->size(), 133u);
  // Bytes 128 to 132 are the four letters and the tag, which shows that the answer is the 133-byte
  // file itself.
  EXPECT_EQ(std::string(answer.data()->begin() + 128, answer.data()->begin() + 133), "DICMy");
  EXPECT_EQ(fake.log()["requests"][0]["body"],
            "MfcISAPICommand=getImage&createDate=20240105&studyIUID=" + kStudyA + "&seriesIUID=" + kSeries +
                "&sopIUID=" + kSop + "&position=0&imageType=D&discNo=&discSide=1&LANG=th");

  fake.script({{"queue", {{{"rows", {{"no file here", not_dicom}}}}}}});
  // An empty date is allowed and is sent as an empty createDate, unlike a malformed one. With no
  // file in the rows, the command reports that instead of returning other data.
  EXPECT_EQ(pacs_image(call_of("pacs_image", image_args(kSop, "")), context).error_text(), kNoDicomMessage);
  EXPECT_TRUE(fake.log()["requests"][0]["body"].get<std::string>().find("&createDate=&") != std::string::npos);

  // Only the form of a date is checked.
  fake.script({{"image_size", 200}});
  // Month 13 and day 99 pass, because the value is not compared with a calendar.
  EXPECT_FALSE(pacs_image(call_of("pacs_image", image_args(kSop, "20241399")), context).is_error());
}

TEST_F(PacsCommands, OneWindowAloneKeepsNothing) {
  fake.script({{"image_size", 1000}});
  // Without a partner nobody would collect a stored image, so each call downloads again and the
  // cache stays empty.
  open_windows = 1;
  for (int i = 0; i < 2; ++i) {
    Answer answer = pacs_image(call_of("pacs_image", image_args(), "main"), context);
    ASSERT_FALSE(answer.is_error()) << answer.error_text();
  }
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(fetches.size(), 0u);
}

TEST_F(PacsCommands, PartnerGetsTheFirstDownload) {
  fake.script({{"image_size", 1000}});
  Answer first = pacs_image(call_of("pacs_image", image_args(), "p1"), context);
  Answer again = pacs_image(call_of("pacs_image", image_args(), "p1"), context);  // same window: stays cached
  EXPECT_TRUE(cache.contains({1, kSop}));
  // The partner's call takes the image out of the cache without a request, which is why the count
  // stays at one and the cache ends empty.
  Answer partner = pacs_image(call_of("pacs_image", image_args(), "p1-second"), context);
  ASSERT_FALSE(partner.is_error()) << partner.error_text();
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(*partner.data(), *first.data());
  EXPECT_EQ(*again.data(), *first.data());
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.total_bytes(), 0u);

  // Another pair asks for the same image: its own download.
  pacs_image(call_of("pacs_image", image_args(), "main"), context);
  EXPECT_EQ(requests(), 2u);
}

TEST_F(PacsCommands, BothWindowsAtOnceDownloadOnce) {
  // The 0.4 s hold keeps the first download running while the other window asks, so that the
  // second call has to wait for it.
  fake.script({{"image_size", 4000}, {"default", {{"operation", true}, {"hold", 0.4}}}});
  // Each thread assigns only its own element, and both are read after the joins, so no lock is
  // needed.
  Answer answers[2] = {Answer::none(), Answer::none()};
  std::thread a([&] { answers[0] = pacs_image(call_of("pacs_image", image_args(), "main"), context); });
  std::thread b([&] { answers[1] = pacs_image(call_of("pacs_image", image_args(), "second"), context); });
  a.join();
  b.join();
  ASSERT_FALSE(answers[0].is_error()) << answers[0].error_text();
  ASSERT_FALSE(answers[1].is_error()) << answers[1].error_text();
  EXPECT_EQ(*answers[0].data(), *answers[1].data());
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(cache.size(), 0u);  // the waiting partner took it
  EXPECT_EQ(fetches.size(), 0u);
}

TEST_F(PacsCommands, PartnerClosingBeforeStoringKeepsNothing) {
  fake.script({{"image_size", 1000}});
  int asked = 0;
  // Reports two windows on the first question and one afterwards, as if the partner closed during
  // the download. The count therefore has to be asked again before storing; otherwise an image
  // would stay that nobody collects.
  PacsContext closing{gateway, cache, fetches, [&](std::uint32_t) { return ++asked == 1 ? 2 : 1; }};
  Answer answer = pacs_image(call_of("pacs_image", image_args(), "main"), closing);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(PacsCommands, FailedDownloadLeavesNothingBehind) {
  // The first request gets the 404 from the queue, and later ones get an image.
  fake.script({{"queue", {{{"status", 404}}}}, {"image_size", 1000}});
  EXPECT_EQ(pacs_image(call_of("pacs_image", image_args(), "main"), context).error_text(),
            "PACS ตอบกลับผิดพลาด (HTTP 404)");
  EXPECT_EQ(cache.size(), 0u);
  // The lock entry must go on failure too, not just after a good download.
  EXPECT_EQ(fetches.size(), 0u);
  // The partner is not handed the earlier failure; it makes its own request, the second one.
  EXPECT_FALSE(pacs_image(call_of("pacs_image", image_args(), "second"), context).is_error());
  EXPECT_EQ(requests(), 2u);
}

TEST_F(PacsCommands, PurgeOnWindowClosingDropsThePairsImages) {
  fake.script({{"image_size", 1000}});
  // Each window stores its own copy, as the two belong to different pairs.
  pacs_image(call_of("pacs_image", image_args(), "main"), context);
  pacs_image(call_of("pacs_image", image_args(), "p2"), context);
  EXPECT_EQ(cache.size(), 2u);
  cache.purge(0);
  EXPECT_FALSE(cache.contains({0, kSop}));
  EXPECT_TRUE(cache.contains({2, kSop}));
}

TEST_F(PacsCommands, ArgumentsAreReadStrictly) {
  // Three keys are missing here, and the error names seriesUid, the first of them to be read.
  Call call = call_of("pacs_image", {{"gateway", fake.address()}, {"studyUid", kStudyA}});
  // Missing arguments are thrown as ArgError, whereas refused values come back as the error text
  // of the answer.
  try {
    pacs_image(call, context);
    // Without this the test would pass when nothing is thrown, since the only check sits in the
    // catch block.
    ADD_FAILURE() << "no argument error";
  } catch (const ArgError& e) {
    EXPECT_EQ(std::string(e.what()),
              "invalid args `seriesUid` for command `pacs_image`: command pacs_image missing required key seriesUid");
  }
}

}  // namespace
}  // namespace vx::pacs
