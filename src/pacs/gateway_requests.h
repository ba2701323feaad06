// The form bodies of the gateway's three operations. The study and series
// queries put values into SQL text on the gateway's side, so they take only
// values that have passed the HN or UID rule (digits and dots).
#pragma once

#include <string>
#include <string_view>

namespace vx::pacs {

// For a nine-digit HN: "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where=" + the encoded condition.
std::string study_query_body(std::string_view hn9);

// For a checked study UID: the series query with the encoded key and an empty "where".
std::string series_query_body(std::string_view study_uid);

struct ImageRequest {
  std::string study_uid;
  std::string series_uid;
  std::string sop_uid;
  std::string date;  // empty or YYYYMMDD
};

// The ten pairs of getImage, values form-encoded.
std::string image_request_body(const ImageRequest& request);

}  // namespace vx::pacs
