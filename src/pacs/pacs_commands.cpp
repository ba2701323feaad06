/*
 * Turns the three gateway commands into checked requests, and the replies into JSON or image
 * bytes. Study and series calls run straight through: arguments are checked, the gateway is asked,
 * rows are decoded and parsed. An image call branches on how many windows its pair has open; with
 * both open it goes through the fetch lock and the cache, so one download can serve both windows.
 */
#include "pacs_commands.h"

#include <algorithm>
#include <cstring>

#include "args.h"
#include "gateway_rows.h"
#include "series_rows.h"
#include "study_rows.h"
#include "window_labels.h"

namespace vx::pacs {
namespace {

constexpr std::size_t kDicmOffset = 128;

// Tests the form, not the calendar: an empty date and 20240315 pass, 18991231 and 2024-03-15 do
// not.
bool is_request_date(std::string_view date) {
  if (date.empty()) return true;
  return date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (date.starts_with("19") || date.starts_with("20"));
}

}  // namespace

Answer pacs_studies(const Call& call, Gateway& gateway) {
  Args args(call);
  std::string address = args.text("gateway");
  std::string hn = args.text("hn");
  auto hn9 = check_hn(hn);
  if (!hn9) return Answer::error(hn9.error());
  auto answer = gateway.post(address, study_query_body(hn9.value()), kStudyAnswerCap);
  if (!answer) return Answer::error(answer.error());
  std::vector<PacsStudy> studies = studies_from_rows(decode_gateway_rows(answer.value()));
  // Sorted before the repeats go, because the first study of a UID is the one kept: that way the
  // newest stays.
  if (studies.size() >= 2) sort_studies(studies);
  drop_repeated_studies(studies);
  return Answer::json(studies_json(studies));
}

Answer pacs_series(const Call& call, Gateway& gateway) {
  Args args(call);
  std::string address = args.text("gateway");
  std::string study_uid = args.text("studyUid");
  if (!is_valid_uid(study_uid)) return Answer::error(uid_message(study_uid));
  auto answer = gateway.post(address, series_query_body(study_uid), kSeriesAnswerCap);
  if (!answer) return Answer::error(answer.error());
  return Answer::json(series_list_json(series_from_rows(study_uid, decode_gateway_rows(answer.value()))));
}

std::optional<Bytes> take_dicom_file(Bytes answer) {
  for (const ByteRow& row : split_gateway_rows(answer)) {
    for (const ByteField& field : row) {
      if (field.size() <= kDicmOffset + 4 || std::memcmp(field.data() + kDicmOffset, "DICM", 4) != 0) continue;
      // The field points into answer, so its place is saved as an offset before the buffer
      // changes. For a file of 1000 bytes at offset 40, answer is cut to 1040 bytes and then loses
      // its first 40. The return must follow at once, since the remaining rows no longer match the
      // moved bytes.
      auto begin = static_cast<std::size_t>(field.data() - answer.data());
      std::size_t length = field.size();
      answer.resize(begin + length);
      answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(begin));
      return answer;
    }
  }
  return std::nullopt;
}

Checked<Bytes> fetch_gateway_image(Gateway& gateway, std::string_view address, const ImageRequest& request) {
  for (const std::string* uid : {&request.study_uid, &request.series_uid, &request.sop_uid}) {
    if (!is_valid_uid(*uid)) return Checked<Bytes>::refused(uid_message(*uid));
  }
  if (!is_request_date(request.date)) return Checked<Bytes>::refused(std::string(kBadDateMessage));
  auto answer = gateway.post(address, image_request_body(request), kImageAnswerCap);
  if (!answer) return answer;
  auto file = take_dicom_file(std::move(answer.value()));
  if (!file) return Checked<Bytes>::refused(std::string(kNoDicomMessage));
  return Checked<Bytes>::ok(std::move(*file));
}

Answer pacs_image(const Call& call, PacsContext& context) {
  Args args(call);
  std::string address = args.text("gateway");
  ImageRequest request;
  request.study_uid = args.text("studyUid");
  request.series_uid = args.text("seriesUid");
  request.sop_uid = args.text("sopUid");
  request.date = args.text("date");
  const std::uint32_t pair = pair_of_label(call.label);

  // A window without its partner never has its downloads taken: nothing is kept.
  if (context.open_windows_in_pair(pair) < 2) {
    auto image = fetch_gateway_image(context.gateway, address, request);
    if (!image) return Answer::error(image.error());
    return Answer::bytes(std::move(image.value()));
  }

  const ImageKey key{pair, request.sop_uid};
  std::shared_ptr<std::mutex> fetch_lock = context.fetches.join(key);
  // Waits here while another request downloads the same image; join has already released the
  // table's mutex, so other images are not held up.
  std::unique_lock one_download(*fetch_lock);
  Answer result = Answer::none();
  // Looked up under the lock, so a request that waited finds what the first one stored.
  if (auto cached = context.cache.find_for(key, call.label)) {
    result = Answer::bytes(std::move(*cached));
  } else {
    auto image = fetch_gateway_image(context.gateway, address, request);
    if (!image) {
      result = Answer::error(image.error());
    } else {
      SharedBytes shared = share(std::move(image.value()));
      // Counted again because a window may have closed during the download, and the image would
      // then be kept for a window that is gone.
      if (context.open_windows_in_pair(pair) == 2) context.cache.store(key, shared, call.label);
      result = Answer::bytes(std::move(shared));
    }
  }
  // Hit, failure and success all pass here. A failed download stores nothing, so the next waiter
  // asks the gateway itself.
  context.fetches.leave(key);
  one_download.unlock();
  return result;
}

void register_pacs_commands(CommandTable& commands, OpenWindowsInPair open_windows_in_pair) {
  commands.set("pacs_studies", [](Call& call) { return pacs_studies(call, process_gateway()); });
  commands.set("pacs_series", [](Call& call) { return pacs_series(call, process_gateway()); });
  // The handler owns the callback and copies it into a fresh context for each call.
  commands.set("pacs_image", [open = std::move(open_windows_in_pair)](Call& call) {
    PacsContext context{process_gateway(), process_image_cache(), process_image_fetches(), open};
    return pacs_image(call, context);
  });
}

}  // namespace vx::pacs
