/*
 * Checks the command table against its lookup: names are unique, within the length bounds and
 * found at their own index, and a command without a handler answers with an error.
 */
#include "commands.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Commands, TableHasEveryCommandOnceWithinTheLengthBounds) {
  std::set<std::string_view> names;
  for (const auto& c : kCommands) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), kShortestCommand);
    EXPECT_LE(c.name.size(), kLongestCommand);
    // Subtracting the start of the array from the element's address gives its index.
    EXPECT_EQ(find_command(c.name), std::optional<std::size_t>(&c - kCommands.data()));
  }
  EXPECT_EQ(names.size(), 39u);
}

TEST(Commands, NamesThatAreNotCommands) {
  // Includes wrong case, one character too many and one too few.
  for (std::string_view name : {"quit", "update_start_prompt1", "Quit_app", "TAKE_OPENED", "take_opene", ""}) {
    EXPECT_FALSE(find_command(name).has_value()) << name;
  }
}

TEST(Commands, UnsetHandlerSaysNotAvailable) {
  CommandTable table;
  Call call;
  Answer a = table.handler(*find_command("pacs_studies"))(call);
  ASSERT_TRUE(a.is_error());
  EXPECT_NE(a.error_text().find("pacs_studies"), std::string::npos);
}

}  // namespace
}  // namespace vx
