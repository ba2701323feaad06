/*
 * Writes the same path twice and checks that the second text replaces the first, with no temporary
 * sibling left behind.
 */
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace vx {
namespace {

TEST(AtomicFile, ReplacesThroughThePartSibling) {
  auto dir = std::filesystem::temp_directory_path() / ("vx-atomic-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto path = dir / "sub" / "improve.json";
  // The extension is replaced, not appended to.
  EXPECT_EQ(part_path(path).filename(), "improve.part");
  // The folder sub does not exist yet, so this write also has to create it.
  ASSERT_EQ(write_file_atomically(path, "{\"a\":1}"), "");
  ASSERT_EQ(write_file_atomically(path, "{\"a\":2}"), "");
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"a\":2}");
  EXPECT_FALSE(std::filesystem::exists(part_path(path)));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masks off the file type bits: only the owner may read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vx
