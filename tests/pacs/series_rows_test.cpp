/*
 * Checks how series and their SOP UIDs are picked out of text rows whose column order is not
 * fixed, and how the resulting list is written as JSON. The table test passes rows and one study
 * UID to series_from_rows and compares the result through expect_list. The JSON test builds its
 * list by hand, so it does not depend on the row logic.
 */
#include "series_rows.h"

#include <gtest/gtest.h>

namespace vx::pacs {
namespace {

const std::string kStudy = "1.2.410.200010.99.1.1";
// This UID lies under DICOM's own root, 1.2.840.10008, while the other UIDs here do not. That
// difference is what marks a class column in the cases below.
const std::string kCtImage = "1.2.840.10008.5.1.4.1.1.2";
const std::string kSeriesA = "1.2.410.200010.99.2.1";
const std::string kSeriesB = "1.2.410.200010.99.2.2";

std::string sop(int n) { return "1.2.410.200010.99.3." + std::to_string(n); }

struct Expected {
  std::string date;
  // Pairs in a vector rather than a map, so the order of the series is compared as well as their
  // content.
  std::vector<std::pair<std::string, std::vector<std::string>>> series;
};

void expect_list(const PacsSeriesList& list, const Expected& expected, const char* name) {
  EXPECT_EQ(list.date, expected.date) << name;
  // A fatal failure returns from this helper before the loop can index past the shorter list. The
  // caller still goes on to its next case.
  ASSERT_EQ(list.series.size(), expected.series.size()) << name;
  for (std::size_t i = 0; i < list.series.size(); ++i) {
    EXPECT_EQ(list.series[i].series_uid, expected.series[i].first) << name;
    EXPECT_EQ(list.series[i].sops, expected.series[i].second) << name;
  }
}

TEST(SeriesRows, ColumnVoteTable) {
  struct Case {
    const char* name;
    std::vector<TextRow> rows;
    Expected expected;
  };
  // In the equal-count case both columns hold two distinct UIDs, so column 1 becomes the SOP
  // column. In the case with a stray study or class UID, rows 2 and 4 both fall back to kStudy,
  // which gathers sop(2) and sop(4) behind the series met first.
  const Case cases[] = {
      {"series, SOP, SOP class, date",
       {{kSeriesA, sop(1), kCtImage, "20240105"},
        {kSeriesA, sop(2), kCtImage, "20240105"},
        {kSeriesB, sop(3), kCtImage, "20240105"}},
       {"20240105", {{kSeriesA, {sop(1), sop(2)}}, {kSeriesB, {sop(3)}}}}},
      {"SOP column first, class after it",
       {{sop(1), kCtImage, kSeriesA}, {sop(2), kCtImage, kSeriesA}},
       {"", {{kSeriesA, {sop(1), sop(2)}}}}},
      {"SOP UIDs only: one series named by the study",
       {{"x", sop(1), "19991231"}, {"x", sop(2), "19991231"}},
       {"19991231", {{kStudy, {sop(1), sop(2)}}}}},
      {"UID columns in fewer than half of the rows",
       {{sop(1)}, {"a"}, {"b"}, {"c"}, {"d"}},
       {"", {}}},
      {"exactly half of the rows is enough",
       {{sop(1)}, {"a"}},
       {"", {{kStudy, {sop(1)}}}}},
      {"no class UID: more distinct values make the SOP column",
       {{kSeriesA, sop(1)}, {kSeriesA, sop(2)}, {kSeriesB, sop(3)}},
       {"", {{kSeriesA, {sop(1), sop(2)}}, {kSeriesB, {sop(3)}}}}},
      {"no class UID, equal counts: the higher column is the SOP column",
       {{kSeriesA, sop(1)}, {kSeriesB, sop(2)}},
       {"", {{kSeriesA, {sop(1)}}, {kSeriesB, {sop(2)}}}}},
      {"a SOP UID listed twice",
       {{kSeriesA, sop(1), kCtImage}, {kSeriesA, sop(1), kCtImage}, {kSeriesA, sop(2), kCtImage}},
       {"", {{kSeriesA, {sop(1), sop(2)}}}}},
      {"a series field holding the study UID or a class UID",
       {{kSeriesA, sop(1), kCtImage}, {kStudy, sop(2), kCtImage}, {kSeriesA, sop(3), kCtImage},
        {kCtImage, sop(4), kCtImage}},
       {"", {{kSeriesA, {sop(1), sop(3)}}, {kStudy, {sop(2), sop(4)}}}}},
      {"the study UID is never an instance", {{kStudy}, {kStudy}}, {"", {}}},
      {"short private UIDs do not count", {{"1.2.3.4", "1.2.3.5"}, {"1.2.3.4", "1.2.3.6"}}, {"", {}}},
      {"first date: row order, then field order; 18xx is no date",
       {{"18991231", sop(1), "20240105"}, {"19870101", sop(2)}},
       {"20240105", {{kStudy, {sop(1), sop(2)}}}}},
      {"rows too short for the SOP column are skipped",
       {{kSeriesA, sop(1), kCtImage}, {kSeriesA}, {kSeriesA, sop(2), kCtImage}},
       {"", {{kSeriesA, {sop(1), sop(2)}}}}},
      {"no rows", {}, {"", {}}},
  };
  for (const Case& c : cases) expect_list(series_from_rows(kStudy, c.rows), c.expected, c.name);
}

TEST(SeriesJson, ExactText) {
  PacsSeriesList list{"20240105", {{kSeriesA, {sop(1), sop(2)}}, {kSeriesB, {sop(3)}}}};
  EXPECT_EQ(write_series_list(list),
            "{\"date\":\"20240105\",\"series\":[{\"seriesUid\":\"" + kSeriesA + "\",\"sops\":[\"" + sop(1) +
                "\",\"" + sop(2) + "\"]},{\"seriesUid\":\"" + kSeriesB + "\",\"sops\":[\"" + sop(3) + "\"]}]}");
  // An empty list still writes both keys, so a reader finds an empty array and not a missing one.
  EXPECT_EQ(write_series_list({}), "{\"date\":\"\",\"series\":[]}");
  // Index 1 is the second series, whose single instance is sop(3).
  EXPECT_EQ(series_list_json(list)["series"][1]["sops"][0], sop(3));
}

}  // namespace
}  // namespace vx::pacs
