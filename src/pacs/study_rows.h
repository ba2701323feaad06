// Studies out of the gateway's study-query rows. The rows carry no column
// names, so each value is chosen by position and by content; rows are
// independent and a row without a study UID gives no study.
#pragma once

#include <string_view>
#include <vector>

#include "gateway_rows.h"
#include "pacs_records.h"

namespace vx::pacs {

// The 18 modality codes the gateway's rows use, compared exactly.
bool is_gateway_modality(std::string_view code);

std::vector<PacsStudy> studies_from_rows(const std::vector<TextRow>& rows);

}  // namespace vx::pacs
