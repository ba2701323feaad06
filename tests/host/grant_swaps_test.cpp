// Files and folders swapped for links after the grant and the scan, before
// the page reads or writes: nothing outside what was granted is opened,
// read or written. A watch on the folders outside the grants sees every
// open that is more than a look at what a path names.
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "access.h"
#include "files.h"
#include "opened_archives.h"
#include "scan.h"
#include "tar_maker.h"
#include "test_files.h"
#include "zip_maker.h"
#include "zipfile.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace testfiles;

// Everything that happens to the files of some folders: opens, reads, writes, new entries.
class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<fs::path>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& f : folders) {
      ::inotify_add_watch(fd_, f.c_str(), IN_ALL_EVENTS & ~(IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF));
    }
  }
  ~FolderWatch() { ::close(fd_); }
  // The names of what happened since the last call, "" for the folder itself.
  std::vector<std::string> events() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (!(e->mask & IN_IGNORED)) seen.push_back(e->len ? e->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return seen;
  }

 private:
  int fd_;
};

ByteVector dicom_with(const std::string& marker) {
  ByteVector bytes = dicom_bytes(0);
  bytes.insert(bytes.end(), marker.begin(), marker.end());
  return bytes;
}

std::string text_of(const Answer& a) {
  if (a.is_error()) return "error: " + a.error_text();
  if (a.kind() == Answer::Kind::Json) return a.value().dump();
  if (!a.data()) return "(file)";
  return std::string(a.data()->begin(), a.data()->end());
}

Call call_of(const std::string& command, Json args) {
  Call call;
  call.command = command;
  call.label = "main";
  call.args = std::move(args);
  return call;
}

// A granted side (a dropped folder, picked files, save picks, a folder pick)
// and an outside that holds files of the same names with other bytes.
class GrantedSide : public ::testing::Test {
 protected:
  void SetUp() override {
    access_grants().clear();
    const fs::path r = root_.path();
    for (const char* side : {"drop/study", "outside/study", "outside-drop/study", "picked", "save", "export"}) {
      fs::create_directories(r / side);
    }
    for (const char* side : {"drop", "outside", "outside-drop"}) {
      const std::string mark = std::string(side) == "drop" ? "inside" : "OUTSIDE";
      write_bytes(r / side / "study/a.dcm", dicom_with(mark));
      write_bytes(r / side / "a.dcm", dicom_with(mark));
      make_zip(r / side / "study/s.zip", {{"m.dcm", dicom_with(mark + " member")}});
      write_bytes(r / side / "study/t.tar", make_tar({{"t.dcm", dicom_with(mark + " entry")}}));
      for (const char* volume : {"vol.part1.rar", "vol.part2.rar", "vol.part3.rar"}) {
        fs::copy_file(fs::path(VX_RAR_FIXTURES) / volume, r / side / "study" / volume);
      }
    }
    write_bytes(r / "picked/p.dcm", dicom_with("inside"));
    make_zip(r / "picked/p.zip", {{"m.dcm", dicom_with("inside member")}});
    write_text(r / "save/old.png", "old");
    write_text(r / "export/img.png", "written there before");
    write_bytes(r / "outside/p.dcm", dicom_with("OUTSIDE"));
    write_text(r / "outside/victim", "VICTIM");

    // As the user handed them over: a drop scanned at once, picks, save and folder picks.
    access_grants().grant_read(r / "drop");
    access_grants().grant_read_file(r / "picked/p.dcm");
    access_grants().grant_read_file(r / "picked/p.zip");
    access_grants().grant_write_file(r / "save/new.png");
    access_grants().grant_write_file(r / "save/old.png");
    access_grants().grant_write_tree(r / "export");
    Answer scanned = scan::find_dicom_files_command(call_of("find_dicom_files", {{"paths", {(r / "drop").string()}}}));
    ASSERT_EQ(scanned.value()["files"].size(), 3u) << scanned.value().dump();
    ASSERT_EQ(scanned.value()["archives"].size(), 2u) << scanned.value().dump();
  }
  void TearDown() override { access_grants().clear(); }

  // Replaces `what` (below the root) with a link to `target`; puts one in
  // its place when there is nothing yet.
  void swap_for_link(const std::string& what, const std::string& target) {
    fs::path at = root_ / what;
    if (fs::exists(fs::symlink_status(at))) fs::rename(at, root_ / (what + ".moved-away"));
    fs::create_symlink(root_ / target, at);
  }

  std::string path(const std::string& below) const { return (root_ / below).string(); }

  TempDir root_;
};

struct Swap {
  const char* name;
  const char* swapped;  // below the root, replaced by a link
  const char* target;   // where the link leads, outside the grants
  const char* command;  // what the page then calls
  const char* path;     // on this path (below the root)
  // What the answer says; by default that the path is not granted.
  const char* refusal = nullptr;
};

const Swap kSwaps[] = {
    {"scanned file", "drop/study/a.dcm", "outside/victim", "read_file", "drop/study/a.dcm"},
    {"scanned file's folder", "drop/study", "outside/study", "read_file", "drop/study/a.dcm"},
    {"dropped folder itself", "drop", "outside-drop", "read_file", "drop/study/a.dcm"},
    {"dropped folder, scanned again", "drop", "outside-drop", "find_dicom_files", "drop"},
    {"scanned ZIP", "drop/study/s.zip", "outside/study/s.zip", "zip_entry", "drop/study/s.zip"},
    {"scanned ZIP's folder", "drop/study", "outside/study", "zip_entry", "drop/study/s.zip"},
    {"scanned tar", "drop/study/t.tar", "outside/study/t.tar", "archive_open", "drop/study/t.tar"},
    {"dropped folder holding the tar", "drop", "outside-drop", "archive_open", "drop/study/t.tar"},
    {"later volume of a scanned RAR set", "drop/study/vol.part2.rar", "outside/study/vol.part2.rar", "archive_open",
     "drop/study/vol.part1.rar", "ไม่พบไฟล์ส่วนถัดไปของ vol.part1.rar"},
    {"picked file", "picked/p.dcm", "outside/p.dcm", "read_file", "picked/p.dcm"},
    {"picked file's folder", "picked", "outside", "read_file", "picked/p.dcm"},
    {"picked ZIP", "picked/p.zip", "outside/study/s.zip", "zip_entry", "picked/p.zip"},
    {"new save path", "save/new.png", "outside/victim", "write_file", "save/new.png"},
    {"save path chosen to replace", "save/old.png", "outside/victim", "write_file", "save/old.png"},
    {"save path, streamed", "save/new.png", "outside/victim", "open_write", "save/new.png"},
    {"save folder", "save", "outside", "write_file", "save/new.png"},
    {"file in a picked folder", "export/img.png", "outside/victim", "write_file", "export/img.png"},
    {"picked folder itself", "export", "outside", "write_file", "export/victim"},
};

class SwappedAfterTheGrant : public GrantedSide, public ::testing::WithParamInterface<Swap> {};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.name; }

TEST_P(SwappedAfterTheGrant, NothingOutsideIsOpenedReadOrWritten) {
  const Swap& s = GetParam();
  swap_for_link(s.swapped, s.target);
  FolderWatch watch({root_ / "outside", root_ / "outside/study", root_ / "outside-drop", root_ / "outside-drop/study"});

  const std::string p = path(s.path);
  const std::string command = s.command;
  Answer answer = Answer::null();
  packed::OpenedArchives archives(packed::PasswordBook{[](const std::string&) { return std::nullopt; },
                                                       [](const std::string&, const std::string&) {}});
  host::OpenFiles streams;
  const std::vector<std::uint8_t> bytes = {'E', 'V', 'I', 'L'};
  if (command == "read_file") answer = host::read_granted_file(p);
  if (command == "find_dicom_files") answer = scan::find_dicom_files_command(call_of(command, {{"paths", {p}}}));
  if (command == "zip_entry") answer = zipfile::zip_entry_command(call_of(command, {{"path", p}, {"index", 0}}));
  if (command == "archive_open") {
    answer = packed::archive_open_command(archives, call_of(command, {{"path", p}, {"listed", 0}}));
  }
  if (command == "write_file") answer = host::write_granted_file(p, bytes);
  if (command == "open_write") answer = streams.open(p, false);

  const std::string got = text_of(answer);
  EXPECT_EQ(got.find("OUTSIDE"), std::string::npos) << got;
  if (command == "find_dicom_files") {
    EXPECT_EQ(answer.value()["files"], Json::array()) << got;
    EXPECT_TRUE(open_granted(path("drop/study/a.dcm"), GrantedMode::Read).forbidden());
  } else {
    EXPECT_TRUE(answer.is_error()) << got;
    EXPECT_NE(got.find(s.refusal ? s.refusal : "forbidden path: " + p), std::string::npos) << got;
  }
  EXPECT_EQ(watch.events(), std::vector<std::string>()) << "something outside was touched";
  EXPECT_EQ(read_bytes(root_ / "outside/victim"), ByteVector({'V', 'I', 'C', 'T', 'I', 'M'}));
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedAfterTheGrant, ::testing::ValuesIn(kSwaps));

// The same paths without a swap work: the table refuses for the swap alone.
TEST_F(GrantedSide, WithoutASwapEveryPathWorks) {
  packed::OpenedArchives archives(packed::PasswordBook{[](const std::string&) { return std::nullopt; },
                                                       [](const std::string&, const std::string&) {}});
  EXPECT_NE(text_of(host::read_granted_file(path("drop/study/a.dcm"))).find("inside"), std::string::npos);
  EXPECT_NE(text_of(host::read_granted_file(path("picked/p.dcm"))).find("inside"), std::string::npos);
  EXPECT_NE(text_of(zipfile::zip_entry_command(call_of("zip_entry", {{"path", path("drop/study/s.zip")}, {"index", 0}})))
                .find("inside member"),
            std::string::npos);
  EXPECT_NE(text_of(zipfile::zip_entry_command(call_of("zip_entry", {{"path", path("picked/p.zip")}, {"index", 0}})))
                .find("inside member"),
            std::string::npos);
  Answer listed = packed::archive_open_command(archives, call_of("archive_open", {{"path", path("drop/study/t.tar")}, {"listed", 0}}));
  ASSERT_FALSE(listed.is_error()) << listed.error_text();
  EXPECT_EQ(listed.value()["files"], Json::parse(R"([[0, "t.dcm"]])"));
  Answer volumes = packed::archive_open_command(archives, call_of("archive_open", {{"path", path("drop/study/vol.part1.rar")}, {"listed", 0}}));
  ASSERT_FALSE(volumes.is_error()) << volumes.error_text();
  EXPECT_EQ(volumes.value()["files"].size(), 3u) << volumes.value().dump();
  const std::vector<std::uint8_t> bytes = {'o', 'k'};
  for (const char* written : {"save/new.png", "save/old.png", "export/img.png"}) {
    EXPECT_FALSE(host::write_granted_file(path(written), bytes).is_error()) << written;
    EXPECT_EQ(read_bytes(root_ / written), ByteVector(bytes)) << written;
  }
  // A save path written once is written again (the file made then is the one chosen).
  EXPECT_FALSE(host::write_granted_file(path("save/new.png"), bytes).is_error());
}

}  // namespace
}  // namespace vx
