#include "access.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(AccessGrants, FilesTreesAndEscapes) {
  AccessGrants g;
  auto tmp = std::filesystem::temp_directory_path() / ("vx-access-" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp / "study");
  g.grant_read(tmp / "study");          // a folder: everything below
  g.grant_read_file("/data/one.dcm");   // one file
  g.grant_write_file("/home/u/out.png");
  g.grant_write_tree("/home/u/export");

  EXPECT_TRUE(g.may_read(tmp / "study" / "a" / "b.dcm"));
  EXPECT_FALSE(g.may_read(tmp / "study" / ".." / "other.dcm"));
  EXPECT_FALSE(g.may_read(tmp / "studyX" / "a.dcm"));
  EXPECT_TRUE(g.may_read("/data/one.dcm"));
  EXPECT_FALSE(g.may_read("/data/two.dcm"));
  EXPECT_FALSE(g.may_read("relative.dcm"));
  EXPECT_TRUE(g.may_write("/home/u/out.png"));
  EXPECT_TRUE(g.may_write("/home/u/export/img.png"));
  EXPECT_FALSE(g.may_write("/home/u/export/../evil.sh"));
  EXPECT_FALSE(g.may_write("/data/one.dcm"));
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace vx
