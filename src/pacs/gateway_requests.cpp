/*
 * Builds the gateway's form bodies as strings and sends nothing itself. The two query builders run
 * their value through expect_sql_safe before quoting it into a condition, then encode the
 * condition as a whole; the image request carries no SQL and encodes value by value.
 */
#include "gateway_requests.h"

#include <algorithm>
#include <utility>

#include "fatal.h"
#include "form_encode.h"

namespace vx::pacs {
namespace {

// What may stand between quotes in the gateway's SQL: only checked HNs and UIDs.
void expect_sql_safe(std::string_view value) {
  // std::all_of is true for an empty range, so emptiness needs its own test. Quotes and blanks
  // fail, so a value cannot end the SQL literal it is placed in.
  bool safe = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  expect(safe, "an unchecked value was about to be put into a gateway query");
}

}  // namespace

std::string study_query_body(std::string_view hn9) {
  expect_sql_safe(hn9);
  std::string condition = " AND (PatientInfo.Patient_ID='" + std::string(hn9) + "')";
  return "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where=" + form_encode(condition);
}

std::string series_query_body(std::string_view study_uid) {
  expect_sql_safe(study_uid);
  std::string key = "StudyInfo.Study_Instance_UID='" + std::string(study_uid) + "'";
  return "MfcISAPICommand=sqlminus&file=SelectSeriesImage19a.sql&key=" + form_encode(key) + "&where=";
}

std::string image_request_body(const ImageRequest& request) {
  // The views point into `request` and are used only within this call. Pairs are sent in this
  // order, and an empty value still sends its key, as in "discNo=".
  const std::pair<const char*, std::string_view> pairs[] = {
      {"MfcISAPICommand", "getImage"}, {"createDate", request.date},   {"studyIUID", request.study_uid},
      {"seriesIUID", request.series_uid}, {"sopIUID", request.sop_uid}, {"position", "0"},
      {"imageType", "D"},              {"discNo", ""},                 {"discSide", "1"},
      {"LANG", "th"},
  };
  std::string body;
  for (const auto& [key, value] : pairs) {
    if (!body.empty()) body += '&';
    body += key;
    body += '=';
    body += form_encode(value);
  }
  return body;
}

}  // namespace vx::pacs
