// Names and descriptions of an HN search in every character set an archive
// answers in, through the real C-FIND path: dcmqrscp answers each study in
// the character set and bytes it was stored with (the standard's examples,
// written by dump2dcm); Orthanc answers in its configured encoding, with
// escape sequences or without, as Japanese, Korean and Chinese sites set it.
#include <gtest/gtest.h>

#include <fstream>

#include "dimse_commands.h"
#include "peers.h"
#include "text_examples.h"

namespace vx::dimse {
namespace {

using namespace testing;

using namespace text_examples;

struct NamedStudy {
  std::string hn;
  std::string character_set;  // empty: no (0008,0005) element
  std::string name;           // raw bytes
  std::string description;    // raw bytes
  std::string expected_name;
  std::string expected_description;
};

const std::vector<NamedStudy>& studies() {
  static const std::vector<NamedStudy> list = {
      {"900001", "", kThai, "\xB5\xC3\xC7\xA8 CT", "สมชาย ใจดี", "ตรวจ CT"},
      {"900002", "ISO_IR 100", kLatin1, "Sch\xE4" "del", "Buc Jérôme", "Schädel"},
      {"900003", "ISO_IR 166", kThai, "\xB5\xC3\xC7\xA8 CT", "สมชาย ใจดี", "ตรวจ CT"},
      {"900004", "ISO_IR 192", kUtf8, "\xE8\x83\xB8\xE9\x83\xA8 CT", "Wang XiaoDong=王 小東=", "胸部 CT"},
      {"900005", "GB18030", kGb18030, "\xD0\xD8\xB2\xBF CT", "Wang XiaoDong=王 小东=", "胸部 CT"},
      {"900006", "\\ISO 2022 IR 87", kJapanese, jis("\x46\x2C\x49\x74") + " CT", "Yamada Tarou=山田 太郎=やまだ たろう",
       "頭部 CT"},
      {"900007", "ISO 2022 IR 13\\ISO 2022 IR 87", kJapaneseHalfWidth, "CT", "ﾔﾏﾀﾞ ﾀﾛｳ=山田 太郎=やまだ たろう", "CT"},
      {"900008", "\\ISO 2022 IR 149", kKorean, ksx("\xC8\xE4\xBA\xCE") + " CT", "Hong Gildong=洪 吉洞=홍 길동",
       "흉부 CT"},
      {"900009", "\\ISO 2022 IR 58", kChinese, gb("\xD0\xD8\xB2\xBF") + " CT", "Zhang XiaoDong=张 小东=", "胸部 CT"},
  };
  return list;
}

const NamedStudy& study_of(const std::string& hn) {
  for (const NamedStudy& s : studies()) {
    if (s.hn == hn) return s;
  }
  throw std::runtime_error("no study for HN " + hn);
}

std::string study_uid(const NamedStudy& s) { return "1.2.826.0.1.3680043.10.1467.80." + s.hn; }

// One small CT image of the study, written by dump2dcm from a dump that
// holds the raw bytes of its texts.
fs::path write_with_dump2dcm(const TempDir& dir, const NamedStudy& s) {
  fs::path dump = dir / (s.hn + ".dump");
  fs::path file = dir / (s.hn + ".dcm");
  std::ofstream out(dump, std::ios::binary);
  if (!s.character_set.empty()) out << "(0008,0005) CS [" << s.character_set << "]\n";
  out << "(0008,0016) UI [1.2.840.10008.5.1.4.1.1.2]\n"
      << "(0008,0018) UI [" << study_uid(s) << ".1.1]\n"
      << "(0008,0020) DA [20240105]\n(0008,0030) TM [1000]\n(0008,0060) CS [CT]\n"
      << "(0008,1030) LO [" << s.description << "]\n"
      << "(0010,0010) PN [" << s.name << "]\n"
      << "(0010,0020) LO [" << s.hn << "]\n"
      << "(0020,000d) UI [" << study_uid(s) << "]\n"
      << "(0020,000e) UI [" << study_uid(s) << ".1]\n"
      << "(0020,0013) IS [1]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 2\n(0028,0011) US 2\n"
      << "(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
      << "(7fe0,0010) OB 00\\40\\80\\ff\n";
  out.close();
  if (run({"dump2dcm", "-q", dump.string(), file.string()}, dir / "dump2dcm.log") != 0) {
    throw std::runtime_error("dump2dcm failed for HN " + s.hn);
  }
  return file;
}

std::vector<fs::path> write_studies(const TempDir& dir) {
  std::vector<fs::path> files;
  for (const NamedStudy& s : studies()) files.push_back(write_with_dump2dcm(dir, s));
  return files;
}

struct Found {
  std::string name;
  std::string description;
};

Found search(std::uint16_t port, const std::string& aet, const std::string& hn) {
  Settings settings;
  settings.io_timeout = std::chrono::seconds(5);
  Call c;
  c.command = "dimse_studies";
  c.label = "main";
  c.args = {{"node", {{"aet", aet}, {"host", "127.0.0.1"}, {"port", port}, {"retrieve", "get"}, {"ownAet", "VELUMIX"}}},
            {"hn", hn}};
  Answer a = dimse_studies(c, settings);
  if (a.is_error()) return {"error: " + a.error_text(), ""};
  if (a.value().size() != 1) return {"studies found: " + a.value().dump(), ""};
  EXPECT_EQ(a.value()[0]["studyUid"], study_uid(study_of(hn)));
  return {a.value()[0]["patientName"].get<std::string>(), a.value()[0]["description"].get<std::string>()};
}

TEST(CharacterSetPeers, DcmqrscpAnswersInTheStoredCharacterSet) {
  TempDir dir;
  Dcmqrscp qr(dir.path());
  ASSERT_TRUE(qr.ready());
  store_with_storescu(write_studies(dir), qr.port(), "QRSCP", dir / "load.log");
  for (const NamedStudy& s : studies()) {
    Found found = search(qr.port(), "QRSCP", s.hn);
    EXPECT_EQ(found.name, s.expected_name) << "character set '" << s.character_set << "'";
    EXPECT_EQ(found.description, s.expected_description) << "character set '" << s.character_set << "'";
  }
}

TEST(CharacterSetPeers, OrthancAnswersInItsConfiguredEncoding) {
  TempDir dir;
  {
    Orthanc loader(dir.path());
    store_with_storescu(write_studies(dir), loader.port(), "ORTHANC", dir / "load.log");
  }
  // Orthanc's encoding and what it answers: the character set it declares, in brackets.
  struct Configured {
    std::string encoding;
    std::string hn;
  };
  const Configured configured[] = {
      {"Latin1", "900002"},             // ISO_IR 100
      {"Thai", "900003"},               // ISO_IR 166
      {"Utf8", "900008"},               // ISO_IR 192
      {"Chinese", "900005"},            // GB18030
      {"JapaneseKanji", "900006"},      // ISO 2022 IR 87, escape sequences, as the only value
      {"Japanese", "900006"},           // ISO_IR 13, kanji in Shift_JIS
      {"Korean", "900008"},             // ISO 2022 IR 149 as the only value, no designations
      {"SimplifiedChinese", "900009"},  // ISO 2022 IR 58 as the only value, no designations
  };
  for (const Configured& c : configured) {
    Orthanc orthanc(dir.path(), 0, true, 0, c.encoding);
    const NamedStudy& s = study_of(c.hn);
    Found found = search(orthanc.port(), "ORTHANC", s.hn);
    EXPECT_EQ(found.name, s.expected_name) << c.encoding;
    EXPECT_EQ(found.description, s.expected_description) << c.encoding;
  }
}

}  // namespace
}  // namespace vx::dimse
