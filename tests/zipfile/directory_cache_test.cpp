#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "directory_cache.h"
#include "test_files.h"
#include "zip_maker.h"

namespace vx::zipfile {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<ZipDirectory> parse(const fs::path& zip, FileIdentity& identity) {
  int fd = ::open(zip.c_str(), O_RDONLY);
  identity = FileIdentity::of(fd);
  zip_error_t error;
  zip_error_init(&error);
  auto directory = ZipDirectory::parse(fd, identity, error);
  zip_error_fini(&error);
  if (directory) directory->lend(-1);
  ::close(fd);
  return directory;
}

TEST(DirectoryCache, KeepsBoundedIdleDirectoriesPerFile) {
  testfiles::TempDir t;
  DirectoryCache cache(2, 2);
  std::vector<FileIdentity> ids(3);
  for (int f = 0; f < 3; ++f) testfiles::make_zip(t / (std::to_string(f) + ".zip"), {{"m", {1, 2, 3}}});
  auto path = [&](int f) { return (t / (std::to_string(f) + ".zip")).string(); };

  for (int k = 0; k < 3; ++k) cache.give_back(path(0), ids[0], parse(path(0), ids[0]));
  EXPECT_EQ(cache.idle_count(), 2u);  // at most two per file

  EXPECT_NE(cache.take(path(0), ids[0]), nullptr);
  EXPECT_EQ(cache.idle_count(), 1u);

  cache.give_back(path(1), ids[1], parse(path(1), ids[1]));
  cache.give_back(path(2), ids[2], parse(path(2), ids[2]));
  // At most two files: the least recently used one (file 0) went.
  EXPECT_EQ(cache.take(path(0), ids[0]), nullptr);
  EXPECT_NE(cache.take(path(2), ids[2]), nullptr);

  // Another identity of the same path finds nothing and drops the old ones.
  FileIdentity changed = ids[1];
  changed.size += 1;
  EXPECT_EQ(cache.take(path(1), changed), nullptr);
  EXPECT_EQ(cache.take(path(1), ids[1]), nullptr);
}

}  // namespace
}  // namespace vx::zipfile
