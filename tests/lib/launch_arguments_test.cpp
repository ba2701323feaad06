/*
 * Checks that launch arguments are narrowed down to links and existing files, and that taking the
 * opened items empties their queue.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "opened.h"

namespace vx::opened {
namespace {

TEST(LaunchArguments, KeepsLinksAndExistingPathsInOrder) {
  auto dir = std::filesystem::temp_directory_path() / ("vx-args-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.dcm") << "x";
  // The relative name is resolved against the given folder. The missing file and the link with a
  // single slash are dropped.
  auto got = launch_arguments({"a.dcm", "/no/such/file", "velumix://hn/1?study=1.2", "velumix:/x"}, dir);
  EXPECT_EQ(got, (std::vector<std::string>{(dir / "a.dcm").string(), "velumix://hn/1?study=1.2"}));
  std::filesystem::remove_all(dir);
}

TEST(Opened, TakeEmptiesTheQueue) {
  Opened o;
  o.append({"/a", "velumix://hn/2"});
  o.append({"/a"});
  // The repeated path is kept, in arrival order.
  EXPECT_EQ(o.take(), (std::vector<std::string>{"/a", "velumix://hn/2", "/a"}));
  EXPECT_TRUE(o.take().empty());
}

}  // namespace
}  // namespace vx::opened
