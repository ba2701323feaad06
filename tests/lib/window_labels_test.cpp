/*
 * Checks that a window label maps to its pair number and that a pair number maps back to its two
 * labels.
 */
#include "window_labels.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(WindowLabels, PairOfLabel) {
  // Labels outside the accepted form give pair 0: p4294967296 is one past the 32-bit maximum, and
  // p1-secondx has text after the suffix.
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"main", 0},       {"second", 0}, {"p", 0},          {"p-second", 0},      {"psecond", 0},
      {"p1", 1},         {"p2-second", 2}, {"p01", 1},     {"p12-second", 12},   {"px", 0},
      {"p4294967296", 0}, {"p4294967295", 4294967295u},     {"", 0},              {"p1-secondx", 0},
      {"p+1", 1},        {"p+", 0},     {"p-1", 0},
  };
  for (auto [label, pair] : cases) EXPECT_EQ(pair_of_label(label), pair) << label;
}

TEST(WindowLabels, PairLabels) {
  EXPECT_EQ(pair_labels(0), std::make_pair(std::string("main"), std::string("second")));
  EXPECT_EQ(pair_labels(2), std::make_pair(std::string("p2"), std::string("p2-second")));
}

}  // namespace
}  // namespace vx
