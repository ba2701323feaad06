/*
 * Checks how studies are read from gateway rows, then ordered, freed of repeats and written as
 * JSON. Rows are made by row_of and go through studies_from_rows, which picks a study UID for each
 * row and fills the other fields either from fixed positions or by scanning. The order tests build
 * studies directly and call sort_studies before drop_repeated_studies, the sequence in which the
 * expected lists hold. Lists are compared as text through uids.
 */
#include "study_rows.h"

#include <gtest/gtest.h>

#include <map>

namespace vx::pacs {
namespace {

const std::string kUid40 = "1.2.392.200036.9116.2.6.1.48.1214833767.1";  // 41 bytes
const std::string kUid30 = "1.2.392.200036.9116.2.6.1.4812";
// Longer than kUid30 by 14 bytes, which decides the "longest wins" case even though kUid30 stands
// in the later field.
const std::string kUid44 = "1.2.392.200036.9116.2.6.1.48.1214833767.1234";

// A row of `size` empty fields with some of them set.
TextRow row_of(std::size_t size, std::map<std::size_t, std::string> fields) {
  // The row's size is part of what is tested: a field past the end and a field that is present but
  // empty can lead to different choices.
  TextRow row(size);
  // at() throws when a case names a field outside its row, so a mistyped index fails the test
  // instead of writing past the end.
  for (auto& [at, value] : fields) row.at(at) = value;
  return row;
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The test
// therefore runs on after a failure, and the empty PacsStudy avoids calling front() on an empty
// vector.
PacsStudy only_study(const TextRow& row) {
  auto studies = studies_from_rows({row});
  EXPECT_EQ(studies.size(), 1u);
  return studies.empty() ? PacsStudy{} : studies.front();
}

TEST(StudyRows, StudyUidChoice) {
  struct Case {
    const char* name;
    TextRow row;
    std::string uid;  // empty: the row gives no study
  };
  // The tie case has two UIDs of 9 bytes in fields 1 and 6, and field 6 wins. The last case is 8 +
  // 57 = 65 bytes, one more than DICOM allows for a UID. Two cases show that the DICOM root alone
  // does not rule a UID out: with the long group 123456 it is taken, while 1.2.840.10008.1.2.4.50
  // is not.
  const Case cases[] = {
      {"standard UID beside an instance UID", row_of(8, {{3, "1.2.840.10008.5.1.4.1.1.2"}, {5, kUid40}}), kUid40},
      {"three dots only", row_of(8, {{2, "1.2.3.4"}}), ""},
      {"longest wins", row_of(8, {{1, kUid44}, {2, kUid30}}), kUid44},
      {"equal length: the later wins", row_of(8, {{1, "1.2.3.4.5"}, {6, "1.2.3.4.6"}}), "1.2.3.4.6"},
      {"a long group under the DICOM root is an instance", row_of(3, {{0, "1.2.840.10008.123456.1.2"}}),
       "1.2.840.10008.123456.1.2"},
      {"standard UID alone", row_of(3, {{0, "1.2.840.10008.1.2.4.50"}}), ""},
      {"a padded UID is not a UID", row_of(3, {{0, " 1.2.3.4.5"}}), ""},
      {"65 bytes", row_of(2, {{0, "1.2.3.4." + std::string(57, '9')}}), ""},
  };
  for (const Case& c : cases) {
    auto studies = studies_from_rows({c.row});
    if (c.uid.empty()) {
      EXPECT_TRUE(studies.empty()) << c.name;
    } else {
      // Stops the test before studies[0] is read from an empty vector.
      ASSERT_EQ(studies.size(), 1u) << c.name;
      EXPECT_EQ(studies[0].study_uid, c.uid) << c.name;
    }
  }
}

TEST(StudyRows, FieldChoicesTable) {
  struct Case {
    const char* name;
    TextRow row;
    // A pointer to the member under test, so one table can cover different fields of PacsStudy.
    std::string PacsStudy::*member;
    std::string expected;
  };
  using S = PacsStudy;
  // Field numbers count from 0, so a row of 28 fields ends at field 27 and has no description at
  // field 28. Lengths are taken after trimming: "  LUNG  " counts as 4, ties with "KNEE", and the
  // later field wins. The Thai letter in the one-character name takes three UTF-8 bytes, so a byte
  // count would not reject it. For the same reason "0ก" is four bytes long, like "045Y", and must
  // be refused by its content.
  const Case cases[] = {
      {"greatest date", row_of(6, {{0, kUid40}, {1, "20190312"}, {2, "20240105"}}), &S::date, "20240105"},
      {"21xx is no date", row_of(6, {{0, kUid40}, {1, "21000101"}}), &S::date, ""},
      {"hyphens are no date", row_of(6, {{0, kUid40}, {1, "2024-01-05"}}), &S::date, ""},
      {"field 27 trimmed", row_of(28, {{0, kUid40}, {27, " CT "}}), &S::modality, "CT"},
      {"field 27 empty: first code", row_of(28, {{0, kUid40}, {9, "MR"}, {12, "CT"}}), &S::modality, "MR"},
      {"codes are case-sensitive", row_of(28, {{0, kUid40}, {9, "mr"}}), &S::modality, ""},
      {"BMD is a code", row_of(5, {{0, kUid40}, {3, "BMD"}}), &S::modality, "BMD"},
      {"name with carets", row_of(5, {{0, kUid40}, {4, "SOMCHAI^JAIDEE"}}), &S::patient_name, "SOMCHAI JAIDEE"},
      {"name with trailing carets", row_of(5, {{0, kUid40}, {4, " SMITH^JOHN^^ "}}), &S::patient_name, "SMITH JOHN"},
      {"inner runs stay", row_of(5, {{0, kUid40}, {4, "A^^B"}}), &S::patient_name, "A  B"},
      {"Thai name", row_of(5, {{0, kUid40}, {4, "สมชาย^ใจดี"}}), &S::patient_name, "สมชาย ใจดี"},
      {"name with a digit", row_of(5, {{0, kUid40}, {4, "SOMCHAI2"}}), &S::patient_name, ""},
      {"one-character name", row_of(5, {{0, kUid40}, {4, "ก"}}), &S::patient_name, ""},
      {"row too short for a name", row_of(4, {{0, kUid40}}), &S::patient_name, ""},
      {"description from field 28",
       row_of(29, {{0, kUid40}, {27, "CT"}, {28, "CT BRAIN"}, {20, "SOMETHING LONGER HERE"}}), &S::description,
       "CT BRAIN"},
      {"28 fields: the scan decides", row_of(28, {{0, kUid40}, {27, " CT "}, {10, "CHEST PA"}}), &S::description,
       "CHEST PA"},
      {"a UID in field 28: the scan decides", row_of(29, {{0, kUid40}, {27, "CT"}, {28, "1.2.3"}, {10, "ABDOMEN"}}),
       &S::description, "ABDOMEN"},
      {"field 27 not a code: the scan decides",
       row_of(29, {{0, kUid40}, {27, "XX"}, {28, "BRAIN PLAIN"}, {10, "CHEST"}}), &S::description, "BRAIN PLAIN"},
      {"scan skips name, carets, underscores, digits, BMD",
       row_of(12, {{0, kUid40}, {4, "VERY LONG PATIENT NAME"}, {5, "A^BCDEFGHIJ"}, {6, "A_BCDEFGHIJ"},
                   {7, "CT 2 PHASE"}, {8, "BMD"}, {9, "abc"}}),
       &S::description, "abc"},
      {"scan: longest trimmed, later wins ties", row_of(6, {{0, kUid40}, {1, "  LUNG  "}, {2, "KNEE"}, {3, "HIP"}}),
       &S::description, "KNEE"},
      {"accession", row_of(8, {{0, kUid40}, {1, "123456"}, {2, "ABCDEF"}, {3, "CT-2401234"}, {4, "CT2401234"}}),
       &S::accession, "CT2401234"},
      {"short accession", row_of(3, {{0, kUid40}, {1, "CT123"}}), &S::accession, ""},
      {"sex", row_of(9, {{0, kUid40}, {8, " M "}}), &S::patient_sex, "M"},
      {"sex as a word", row_of(9, {{0, kUid40}, {8, "Male"}}), &S::patient_sex, ""},
      {"age", row_of(12, {{0, kUid40}, {11, "045Y"}}), &S::patient_age, "045Y"},
      {"age of three bytes", row_of(12, {{0, kUid40}, {11, "45Y"}}), &S::patient_age, ""},
      {"age with a wrong unit", row_of(12, {{0, kUid40}, {11, "045X"}}), &S::patient_age, ""},
      {"age with a Thai letter", row_of(12, {{0, kUid40}, {11, "0ก"}}), &S::patient_age, ""},
      {"time with a fraction", row_of(15, {{0, kUid40}, {14, "093015.250"}}), &S::time, "093015.250"},
      {"time with colons", row_of(15, {{0, kUid40}, {14, "09:30:15"}}), &S::time, ""},
      {"time too short", row_of(15, {{0, kUid40}, {14, "093"}}), &S::time, ""},
  };
  // Many cases expect an empty string, which the fallback PacsStudy would also give. The size
  // check inside only_study is what makes a row without a study fail there.
  for (const Case& c : cases) EXPECT_EQ(only_study(c.row).*c.member, c.expected) << c.name;
}

// The first row sets a name and an age and the last sets only its UID, so a value carried over
// from row to row would show up in the second study.
TEST(StudyRows, RowsLendNothingToEachOther) {
  auto studies = studies_from_rows({row_of(12, {{0, kUid40}, {4, "SOMCHAI^JAIDEE"}, {11, "045Y"}}),
                                    row_of(3, {{0, "1.2.3"}}),  // no study here
                                    row_of(12, {{0, kUid44}})});
  // The middle row's UID has only two dots and gives no study, so index 1 below is the third row.
  ASSERT_EQ(studies.size(), 2u);
  EXPECT_EQ(studies[1].study_uid, kUid44);
  EXPECT_EQ(studies[1].patient_name, "");
  EXPECT_EQ(studies[1].patient_age, "");
}

PacsStudy study(std::string uid, std::string date, std::string time) {
  PacsStudy s;
  s.study_uid = std::move(uid);
  s.date = std::move(date);
  s.time = std::move(time);
  return s;
}

// Joins UID, date and time into one text, so a single comparison covers both the order and the
// content, and a failure prints readable entries.
std::vector<std::string> uids(const std::vector<PacsStudy>& studies) {
  std::vector<std::string> out;
  for (const auto& s : studies) out.push_back(s.study_uid + "@" + s.date + "/" + s.time);
  return out;
}

TEST(StudyOrder, NewestFirstStableUndatedLast) {
  std::vector<PacsStudy> list = {study("a", "20231212", ""), study("b", "", "1200"),
                                 study("c", "20240105", "0800"), study("d", "20240105", "1400"),
                                 study("e", "20240105", "08"), study("f", "20231212", "")};
  sort_studies(list);
  // Dates run downwards, then times: 1400, 0800, 08, as in descending text order, where a prefix
  // comes after the longer text. Studies a and f tie and keep their input order. Study b goes last
  // for want of a date, although it has a time.
  EXPECT_EQ(uids(list), (std::vector<std::string>{"d@20240105/1400", "c@20240105/0800", "e@20240105/08",
                                                   "a@20231212/", "f@20231212/", "b@/1200"}));
}

// After sorting, the two A entries of the first list are neighbours, since both are newer than B.
TEST(StudyOrder, RepeatsDroppedAcrossTheWholeList) {
  // A, B, A with the same date and time as each other: one A stays.
  std::vector<PacsStudy> list = {study("A", "20240105", "1000"), study("B", "20230101", "0900"),
                                 study("A", "20240105", "1000")};
  sort_studies(list);
  drop_repeated_studies(list);
  EXPECT_EQ(uids(list), (std::vector<std::string>{"A@20240105/1000", "B@20230101/0900"}));

  // Repeats that are not neighbours after sorting go as well.
  list = {study("A", "20240105", "1000"), study("C", "20240105", "1000"), study("A", "20240105", "1000")};
  // The three entries share one date and time, so the stable sort leaves them as A, C, A.
  // Comparing neighbours alone would keep both A entries.
  sort_studies(list);
  drop_repeated_studies(list);
  EXPECT_EQ(uids(list), (std::vector<std::string>{"A@20240105/1000", "C@20240105/1000"}));
}

TEST(StudyJson, ExactTextKeyOrderAndEscapes) {
  // The values are given by position, so this line relies on the declaration order of PacsStudy's
  // members. The description holds a quote and a backslash, which JSON must escape, next to a Thai
  // letter that is expected unescaped.
  PacsStudy s{"1.2.3.4.5", "20240105", "0930", "CT", "ก \"q\"\\", "CT24", "สมชาย ใจดี", "M", "045Y"};
  // No studies gives an empty array, not null or an empty text.
  EXPECT_EQ(write_study({}), "[]");
  EXPECT_EQ(write_study({s}),
            "[{\"studyUid\":\"1.2.3.4.5\",\"date\":\"20240105\",\"time\":\"0930\",\"modality\":\"CT\","
            "\"description\":\"ก \\\"q\\\"\\\\\",\"accession\":\"CT24\",\"patientName\":\"สมชาย ใจดี\","
            "\"patientSex\":\"M\",\"patientAge\":\"045Y\"}]");
  Json value = studies_json({s});
  EXPECT_EQ(value[0]["patientName"], "สมชาย ใจดี");
  // Nine keys, one for each value set above, so an additional key in the JSON value would fail
  // here.
  EXPECT_EQ(value[0].size(), 9u);
}

}  // namespace
}  // namespace vx::pacs
