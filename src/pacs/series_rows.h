// A study's series out of the gateway's series-query rows: one row per
// image, with the SOP Instance UID and (mostly) the Series Instance UID in
// columns that are found by their content, never by position.
#pragma once

#include <string_view>
#include <vector>

#include "gateway_rows.h"
#include "pacs_records.h"

namespace vx::pacs {

PacsSeriesList series_from_rows(std::string_view study_uid, const std::vector<TextRow>& rows);

}  // namespace vx::pacs
