/*
 * Checks which files can be opened once certain paths have been granted, using real folders and
 * symbolic links under the temporary directory. The first test uses its own AccessGrants object,
 * while the link tests share the grants behind access_grants() and open through open_granted. The
 * fixture therefore clears those grants before and after each test. Refusals are checked by their
 * error, and the write test also looks at the disk to see that nothing outside the granted folder
 * was created or changed.
 */
#include "access.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(AccessGrants, FilesTreesAndEscapes) {
  namespace fs = std::filesystem;
  AccessGrants g;
  // The process id keeps test programs running at the same time out of each other's folders. The
  // removal that follows clears leftovers from an earlier process with the same id.
  auto tmp = fs::temp_directory_path() / ("vx-access-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  // studyX shares its first letters with the granted folder study, so a grant check that compared
  // plain string prefixes would wrongly let studyX/a.dcm through.
  for (const char* folder : {"study/a", "studyX", "data", "out", "export"}) fs::create_directories(tmp / folder);
  for (const char* file : {"study/a/b.dcm", "other.dcm", "studyX/a.dcm", "data/one.dcm", "data/two.dcm"}) {
    std::ofstream(tmp / file) << "x";
  }
  g.grant_read(tmp / "study");                // a folder: everything below
  // Grants this file and not its folder: data/two.dcm stays refused. It is also a read grant only,
  // so opening data/one.dcm for writing is refused too.
  g.grant_read_file(tmp / "data/one.dcm");   // one file
  g.grant_write_file(tmp / "out/out.png");   // a save pick, not there yet
  g.grant_write_tree(tmp / "export");        // a folder pick
  struct Case {
    const char* path;  // below tmp, or as given when relative
    GrantedMode mode;
    bool allowed;
  } cases[] = {
      {"study/a/b.dcm", GrantedMode::Read, true},
      {"study/../other.dcm", GrantedMode::Read, false},
      {"studyX/a.dcm", GrantedMode::Read, false},
      {"data/one.dcm", GrantedMode::Read, true},
      {"data/two.dcm", GrantedMode::Read, false},
      {"out/out.png", GrantedMode::Write, true},
      {"export/img.png", GrantedMode::Write, true},
      {"export/../evil.sh", GrantedMode::Write, false},
      {"data/one.dcm", GrantedMode::Write, false},
  };
  for (const Case& c : cases) {
    GrantedFile f = g.open((tmp / c.path).string(), c.mode);
    EXPECT_EQ(f.ok(), c.allowed) << c.path << ": " << f.error();
    // A refusal must be reported as forbidden, not as some other failure such as a missing file.
    if (!c.allowed) EXPECT_TRUE(f.forbidden()) << c.path << ": " << f.error();
  }
  // A relative path is refused outright, whatever the working directory is.
  EXPECT_TRUE(g.open("relative.dcm", GrantedMode::Read).forbidden());
  EXPECT_FALSE(fs::exists(tmp / "evil.sh"));
  fs::remove_all(tmp);
}

namespace fs = std::filesystem;

// Reads from the descriptor's current position to its end and leaves the descriptor open. A read
// error ends the loop like the end of the file does, so the caller then gets the bytes read so
// far.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next step opens it.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// A granted folder full of links, next to files that were never granted.
class GrantedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vx-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "granted/sub");
    fs::create_directories(root / "outside");
    fs::create_directories(root / "other");
    write_text(root / "granted/a.dcm", "A");
    write_text(root / "granted/sub/b.dcm", "B");
    write_text(root / "secret.txt", "SECRET");
    write_text(root / "outside/c.txt", "C");
    write_text(root / "other/d.dcm", "D");
    const fs::path g = root / "granted";
    // A relative link target is resolved from the folder that holds the link, so sub here means
    // granted/sub and ../secret.txt below means the file next to granted.
    fs::create_directory_symlink("sub", g / "in_link");
    fs::create_symlink(g / "sub/b.dcm", g / "in_absolute");
    // Points at a link that is created on the next line. Creating a link does not need its target
    // to exist.
    fs::create_symlink("in_chain2", g / "in_chain1");
    fs::create_symlink("sub/b.dcm", g / "in_chain2");
    fs::create_directory_symlink("/", g / "to_root");
    fs::create_symlink("../secret.txt", g / "to_secret");
    fs::create_symlink("out_chain2", g / "out_chain1");
    fs::create_symlink("../secret.txt", g / "out_chain2");
    fs::create_directory_symlink("../outside", g / "to_outside");
    fs::create_directory_symlink("/proc/self", g / "to_proc");
    fs::create_symlink("../other/d.dcm", g / "to_other_grant");
    // The target is never created by the fixture, so opening this link for writing would make a
    // new file outside the grant if the link were followed.
    fs::create_symlink("../made-by-link.txt", g / "dangling_out");
    // The grants are shared by the whole process, so whatever an earlier test left has to go
    // first.
    access_grants().clear();
    access_grants().grant_read(g);
    access_grants().grant_write_tree(g);
    // Read access only, and a second root: it makes to_other_grant a link that leaves one grant
    // and lands in another.
    access_grants().grant_read(root / "other");
  }
  void TearDown() override {
    access_grants().clear();
    // Removes the links themselves and does not follow them, so the link to the root directory is
    // harmless here.
    fs::remove_all(root);
  }
  fs::path root;
};

// The decision depends on where a path really ends up. For example, to_outside/../secret.txt looks
// like a file in granted when the dots are removed as text, but following the link first leads to
// secret.txt beside it, which is refused.
TEST_F(GrantedLinks, ReadsFollowLinksOnlyWhileTheyStayInsideTheGrants) {
  struct Case {
    const char* path;  // below the granted folder
    const char* content;  // nullptr: refused as forbidden
  } cases[] = {
      {"a.dcm", "A"},
      {"in_link/b.dcm", "B"},
      {"in_absolute", "B"},
      {"in_chain1", "B"},
      {"in_link/../a.dcm", "A"},          // ".." after a link that stays inside
      {"to_other_grant", "D"},            // into another granted folder
      {"to_root/etc/passwd", nullptr},
      {"to_secret", nullptr},
      {"out_chain1", nullptr},
      {"to_outside/c.txt", nullptr},
      {"to_outside/../secret.txt", nullptr},  // ".." after a link that leaves
      {"to_proc/environ", nullptr},
      {"to_proc/cmdline", nullptr},
  };
  for (const Case& c : cases) {
    std::string path = (root / "granted" / c.path).string();
    GrantedFile f = open_granted(path, GrantedMode::Read);
    if (c.content) {
      ASSERT_TRUE(f.ok()) << c.path << ": " << f.error();
      EXPECT_EQ(read_all(f.fd()), c.content) << c.path;
    } else {
      EXPECT_FALSE(f.ok()) << c.path;
      // The message must repeat the path as it was asked for, without revealing where the link
      // leads.
      EXPECT_EQ(f.error(), "forbidden path: " + path);
    }
  }
  // A file handed over by name may be a link anywhere: the user chose it.
  access_grants().grant_read_file(root / "granted" / "to_secret");
  // The loop above saw this same path refused. The grant by name is what makes the difference.
  GrantedFile picked = open_granted((root / "granted" / "to_secret").string(), GrantedMode::Read);
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(read_all(picked.fd()), "SECRET");
}

TEST_F(GrantedLinks, WritesStayInsideTheGrantedFolder) {
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"new.png", true},
      {"in_link/new.png", true},
      {"in_link/../new2.png", true},
      {"in_absolute", true},              // overwrites sub/b.dcm through an inside link
      {"to_outside/evil.sh", false},
      {"to_secret", false},
      {"out_chain1", false},
      {"dangling_out", false},
      {"to_outside/../evil.sh", false},
      {"to_proc/environ", false},
  };
  for (const Case& c : cases) {
    std::string path = (root / "granted" / c.path).string();
    GrantedFile f = open_granted(path, GrantedMode::Write);
    EXPECT_EQ(f.ok(), c.allowed) << c.path << ": " << f.error();
    if (f.ok()) {
      // One byte is enough to show later which file the descriptor really belonged to.
      EXPECT_EQ(::write(f.fd(), "W", 1), 1);
    } else if (!c.allowed) {
      EXPECT_EQ(f.error(), "forbidden path: " + path);
    }
  }
  // Written through the in_absolute link: the file held B before the loop and must now hold W.
  EXPECT_EQ(read_all(open_granted((root / "granted/sub/b.dcm").string(), GrantedMode::Read).fd()), "W");
  std::ifstream secret(root / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "SECRET");
  EXPECT_FALSE(fs::exists(root / "outside/evil.sh"));
  EXPECT_FALSE(fs::exists(root / "evil.sh"));
  // Shows that the refusal of dangling_out came before anything was created at the link's target.
  EXPECT_FALSE(fs::exists(root / "made-by-link.txt"));
  // Asked for as in_link/new.png, so the file has to appear in the folder the link points to.
  EXPECT_TRUE(fs::exists(root / "granted/sub/new.png"));
  EXPECT_TRUE(fs::exists(root / "granted/new2.png"));
}

}  // namespace
}  // namespace vx
