// The gateway commands: pacs_studies (a patient's studies by HN),
// pacs_series (a study's series and images) and pacs_image (one image file,
// shared between the two windows of a pair).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "call.h"
#include "commands.h"
#include "gateway.h"
#include "gateway_requests.h"
#include "image_cache.h"

namespace vx::pacs {

constexpr std::size_t kStudyAnswerCap = 16u * 1024 * 1024;
constexpr std::size_t kSeriesAnswerCap = 64u * 1024 * 1024;
constexpr std::size_t kImageAnswerCap = 512u * 1024 * 1024;

inline constexpr std::string_view kBadDateMessage = "วันที่ไม่ถูกต้อง";
inline constexpr std::string_view kNoDicomMessage = "PACS ไม่ได้ส่งไฟล์ DICOM กลับมา";

// How many windows of a pair (0, 1 or 2) exist right now.
using OpenWindowsInPair = std::function<int(std::uint32_t pair)>;

struct PacsContext {
  Gateway& gateway;
  ImageCache& cache;
  ImageFetches& fetches;
  OpenWindowsInPair open_windows_in_pair;
};

Answer pacs_studies(const Call& call, Gateway& gateway);
Answer pacs_series(const Call& call, Gateway& gateway);
Answer pacs_image(const Call& call, PacsContext& context);

// Checks the UIDs and the date, asks the gateway for one image and picks the
// DICOM file out of its answer.
Checked<Bytes> fetch_gateway_image(Gateway& gateway, std::string_view address, const ImageRequest& request);

// The first field longer than 132 bytes with "DICM" at offset 128, moved out
// of the answer in place; nothing when there is none.
std::optional<Bytes> take_dicom_file(Bytes answer);

// Sets the three command handlers on the process-wide gateway and cache.
void register_pacs_commands(CommandTable& commands, OpenWindowsInPair open_windows_in_pair);

}  // namespace vx::pacs
