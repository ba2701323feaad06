#include <gtest/gtest.h>

#include "installer.h"

namespace vx::update {
namespace {

// The file name comes from the manifest, so it must never leave the private directory.
TEST(InstallerFileName, KeepsOnlyASafeLastSegment) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://h/velumix/1.5.0/velumix-1.5.0-linux.run", "velumix-1.5.0-linux.run"},
      {"https://h/dl/velumix_1.5.0.run?token=a/b#part", "velumix_1.5.0.run"},
      {"https://h/dl/..%2F..%2Fetc%2Fpasswd", "2F..2Fetc2Fpasswd"},
      {"https://h/dl/..", "installer"},
      {"https://h/dl/", "installer"},
      {"https://h", "h"},
      {"https://h/dl/ติดตั้ง.run", "run"},
      {"https://h/dl/a b;rm -rf ~.run", "abrm-rf.run"},
  };
  for (const Case& c : cases) EXPECT_EQ(installer_file_name(c.url), c.name) << c.url;
}

}  // namespace
}  // namespace vx::update
