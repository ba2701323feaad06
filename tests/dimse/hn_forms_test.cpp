// The HN search finds a patient whatever number of leading zeros the PACS
// stored in the Patient ID, and never another patient whose ID merely ends
// with the HN: a table of typed HN forms against Orthanc and dcmqrscp, each
// holding one study per stored form.
#include <gtest/gtest.h>

#include "dimse_commands.h"
#include "peers.h"

namespace vx::dimse {
namespace {

using namespace testing;

// One study per Patient ID as the PACS stored it.
const std::vector<std::pair<std::string, std::string>> kStored = {
    {"12345", "1.2.826.0.1.3680043.10.1467.70"},       // no zeros
    {"023456", "1.2.826.0.1.3680043.10.1467.71"},      // one
    {"0034567", "1.2.826.0.1.3680043.10.1467.72"},     // two
    {"000045678", "1.2.826.0.1.3680043.10.1467.73"},   // padded to nine digits
    {"0000056789", "1.2.826.0.1.3680043.10.1467.74"},  // ten digits
    {"923456", "1.2.826.0.1.3680043.10.1467.75"},      // another patient ending in 23456
};

const char* study_of(const std::string& stored) {
  for (const auto& [id, uid] : kStored) {
    if (id == stored) return uid.c_str();
  }
  return "";
}

struct Form {
  std::string typed;
  std::string stored;  // the Patient ID whose study is found; empty: nothing
};
const Form kForms[] = {
    {"12345", "12345"},         {"012345", "12345"},          {"000012345", "12345"},
    {"23456", "023456"},        {"0023456", "023456"},        {"923456", "923456"},
    {"34567", "0034567"},       {"000034567", "0034567"},     {"45678", "000045678"},
    {"0045678", "000045678"},   {"56789", "0000056789"},      {"000056789", "0000056789"},
    {"99999", ""},              {"3456", ""},
};

std::vector<fs::path> write_studies(const TempDir& dir) {
  std::vector<fs::path> files;
  for (const auto& [id, uid] : kStored) {
    CtSpec spec;
    spec.patient_id = id;
    spec.study_uid = uid;
    spec.series_uid = uid + ".1";
    spec.sop_uid = uid + ".1.1";
    files.push_back(dir / (id + ".dcm"));
    write_ct(files.back(), spec);
  }
  return files;
}

void expect_forms(std::uint16_t port, const std::string& aet) {
  Settings settings;
  settings.io_timeout = std::chrono::seconds(5);
  for (const Form& form : kForms) {
    Call c;
    c.command = "dimse_studies";
    c.label = "main";
    c.args = {{"node", {{"aet", aet}, {"host", "127.0.0.1"}, {"port", port}, {"retrieve", "get"}, {"ownAet", "VELUMIX"}}},
              {"hn", form.typed}};
    Answer a = dimse_studies(c, settings);
    ASSERT_FALSE(a.is_error()) << aet << " " << form.typed << ": " << a.error_text();
    std::vector<std::string> found;
    for (const Json& study : a.value()) found.push_back(study["studyUid"].get<std::string>());
    std::vector<std::string> expected;
    if (!form.stored.empty()) expected.push_back(study_of(form.stored));
    EXPECT_EQ(found, expected) << aet << ": HN " << form.typed;
  }
}

TEST(HnForms, OrthancFindsEveryStoredFormOfTheHn) {
  TempDir dir;
  Orthanc orthanc(dir.path());
  store_with_storescu(write_studies(dir), orthanc.port(), "ORTHANC", dir / "load.log");
  expect_forms(orthanc.port(), "ORTHANC");
}

TEST(HnForms, DcmqrscpFindsEveryStoredFormOfTheHn) {
  TempDir dir;
  Dcmqrscp qr(dir.path());
  ASSERT_TRUE(qr.ready());
  store_with_storescu(write_studies(dir), qr.port(), "QRSCP", dir / "load.log");
  expect_forms(qr.port(), "QRSCP");
}

}  // namespace
}  // namespace vx::dimse
