/*
 * Lists a study's series and the instances of each on one association: a SERIES query first, then
 * one IMAGE query per series found. Both kinds of answer pass through the same step, which drops
 * invalid and repeated UIDs and sorts the rest by number, then UID. The queries run one after
 * another with rising message IDs, and the association is released after the last.
 */
#include "series.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "find.h"
#include "message.h"
#include "uid_rule.h"

namespace vx::dimse {
namespace {

constexpr std::int64_t kUnnumbered = std::numeric_limits<std::int64_t>::max();

std::vector<NumberedUid> entries_of(const std::vector<Identifier>& found, std::uint16_t number_element,
                                    std::uint16_t uid_group, std::uint16_t uid_element) {
  std::vector<NumberedUid> entries;
  std::unordered_set<std::string> seen;
  for (const Identifier& id : found) {
    std::string uid = id.text(uid_group, uid_element);
    // The first answer for a UID wins, and its number decides the place in the order.
    if (!valid_uid(uid) || !seen.insert(uid).second) continue;
    entries.push_back(NumberedUid{entry_number(id.text(0x0020, number_element)), uid});
  }
  sort_by_number_uid(entries);
  return entries;
}

}  // namespace

std::int64_t entry_number(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text and a lone sign hold no digits, so they count as unnumbered.
  if (i == text.size()) return kUnnumbered;
  // Accumulate as a negative number so that the smallest value fits too.
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kUnnumbered;
    int digit = text[i] - '0';
    // Tested before the multiplication, which would overflow. Division rounds toward zero: after
    // 922337203685477580, a digit 8 still fits and gives the smallest value exactly, while a digit
    // 9 is refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return kUnnumbered;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The smallest value has no positive counterpart: "-9223372036854775808" is a number, the same
  // digits without the minus are not.
  if (value == std::numeric_limits<std::int64_t>::min()) return kUnnumbered;
  return -value;
}

void sort_by_number_uid(std::vector<NumberedUid>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const NumberedUid& a, const NumberedUid& b) {
    if (a.number != b.number) return a.number < b.number;
    // Text order, not numeric: "1.10" comes before "1.2".
    return a.uid < b.uid;
  });
}

PacsSeriesList find_series(const Peer& peer, const std::string& study_uid, const Settings& settings) {
  auto association = open_association(peer, settings);
  std::vector<Key> series_keys = {
      {0x0020, 0x000D, "UI", study_uid},
      {0x0020, 0x000E, "UI", ""},
      {0x0020, 0x0011, "IS", ""},
      {0x0008, 0x0060, "CS", ""},
  };
  std::vector<NumberedUid> series = entries_of(find_study_root(*association, 1, "SERIES", series_keys), 0x0011,
                                               0x0020, 0x000E);
  PacsSeriesList out;
  // ID 1 went to the SERIES query.
  std::uint16_t message_id = 2;
  for (const NumberedUid& s : series) {
    std::vector<Key> image_keys = {
        {0x0020, 0x000D, "UI", study_uid},
        {0x0020, 0x000E, "UI", s.uid},
        {0x0008, 0x0018, "UI", ""},
        {0x0020, 0x0013, "IS", ""},
    };
    std::vector<NumberedUid> instances =
        entries_of(find_study_root(*association, message_id++, "IMAGE", image_keys), 0x0013, 0x0008, 0x0018);
    // A series without a single valid instance UID is left out of the list.
    if (instances.empty()) continue;
    PacsSeries entry{s.uid, {}};
    for (NumberedUid& i : instances) entry.sops.push_back(std::move(i.uid));
    out.series.push_back(std::move(entry));
  }
  release_and_close(*association);
  return out;
}

}  // namespace vx::dimse
