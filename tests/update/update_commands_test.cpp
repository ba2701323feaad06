// update_check and update_install against the fake endpoint on 127.0.0.1,
// with packages signed by minisign at test time and a fake installer that
// leaves a marker file. Each scenario runs its steps on a fresh Updater.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "args.h"
#include "test_support.h"
#include "update.h"

namespace vx::update {
namespace {

using namespace testing;

constexpr std::uint64_t kChannelId = 9;
constexpr const char* kPackage = "velumix-1.5.0.run";

// What expect_progress asks of a step's messages: Unchecked asks nothing, None allows no message,
// Declared wants `total` equal to the size of the offered file, and Undeclared wants a null
// `total` and more than one message.
enum class Progress { Unchecked, None, Declared, Undeclared };
enum class Endpoints { Server, DeadOnly, DeadThenServer };

// The manifest the endpoint serves for a check.
struct Offer {
  std::string version = "1.5.0";
  std::optional<std::string> notes = std::nullopt;
  std::optional<std::string> pub_date = std::nullopt;
  std::string route = "files";  // "files": with Content-Length; "chunked": without
  // A file name in the shared directory. It may name a file that is not there, as gone.run does,
  // to get a 404 at download time.
  std::string package = kPackage;
  // A key of signatures_; serve looks it up with at(), so an unknown name throws.
  std::string signature = "pre-hashed";  // a signature made by the fixture
};

// One command and what it must bring about. The helpers below fill this aggregate by position, so
// a member added or moved here shifts their arguments.
struct Step {
  enum Kind { Check, CheckWithoutManifest, Install, InstallWithoutChannel } kind;
  std::optional<Offer> offer = std::nullopt;
  Json answer = nullptr;  // a check's expected answer when no error is expected
  std::string error = {};
  bool exact = false;  // error is the whole text, else a part of it
  Progress progress = Progress::Unchecked;
  // The installer failed to start after the pages had closed: the program ends all the same.
  bool ends_program = false;
};

Step check(Offer offer, Json answer) { return {Step::Check, std::move(offer), std::move(answer)}; }
Step check_fails(Offer offer, std::string part) { return {Step::Check, std::move(offer), nullptr, std::move(part)}; }
Step check_without_manifest() {
  return {Step::CheckWithoutManifest, std::nullopt, nullptr, "the update endpoint answered with status: 404", true};
}
Step installs(Progress progress) { return {Step::Install, std::nullopt, nullptr, {}, false, progress}; }
// Unchecked is the default because a download cut off midway may have sent some messages or none,
// as in the drip and chunked-cap scenarios.
Step install_refused(std::string part, Progress progress = Progress::Unchecked) {
  return {Step::Install, std::nullopt, nullptr, std::move(part), false, progress};
}
Step install_refused_exactly(std::string text, Progress progress = Progress::None) {
  return {Step::Install, std::nullopt, nullptr, std::move(text), true, progress};
}
// The last `true` sets ends_program: the pages are closed before the start is tried, so a failed
// start still goes on to the clean exit.
Step start_fails(std::string text, Progress progress) {
  return {Step::Install, std::nullopt, nullptr, std::move(text), true, progress, true};
}
Step nothing_to_install() { return install_refused_exactly("no update to install"); }
// The text is that of an ArgError thrown by install, which the test body turns into an error
// answer so that it can be compared like the others.
Step install_without_channel() {
  return {Step::InstallWithoutChannel, std::nullopt, nullptr,
          "invalid args `progress` for command `update_install`: command update_install missing required key "
          "progress",
          true, Progress::None};
}

// `current` is the same 1.4.5 that settings_for sets. A manifest without notes is expected as an
// empty string, one without a date as null.
Json info(const char* version, const char* notes, Json date) {
  return {{"version", version}, {"current", "1.4.5"}, {"notes", notes}, {"date", std::move(date)}};
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  Endpoints endpoints = Endpoints::Server;
  std::size_t max_package_bytes = 0;   // 0: the default
  std::size_t max_manifest_bytes = 0;  // 0: the default
};

// Built at start-up and copied into kScenarios, so it must stay above it: objects in one source
// file are initialised in the order of their definitions.
const Json kFound = info("1.5.0", "", nullptr);

// A nothing_to_install() after an install shows that the pending release was used up, by success
// and failure alike, whereas a missing channel leaves it for the next install. The dated case pins
// which day is reported: 2026-11-20T23:30:00-05:00 is 2026-11-21 04:30 in UTC, yet the answer must
// say 2026-11-20, the day as written.
const Scenario kScenarios[] = {
    {"SameVersionIsNullAndLeavesNothingToInstall", {check({.version = "1.4.5"}, nullptr), nothing_to_install()}},
    {"NewerReleaseWithNotesAndDate",
     {check({.notes = "- แก้ไข MPR · เร็วขึ้น", .pub_date = "2026-11-20T23:30:00-05:00"},
            info("1.5.0", "- แก้ไข MPR · เร็วขึ้น", "2026-11-20"))}},
    {"NewerReleaseWithoutNotesAndDate", {check({}, kFound)}},
    {"FailedCheckKeepsThePendingRelease", {check({}, kFound), check_without_manifest(), installs(Progress::Declared)}},
    {"EmptyCheckClearsThePendingRelease", {check({}, kFound), check({.version = "1.4.5"}, nullptr), nothing_to_install()}},
    {"InstallWithoutCheck", {nothing_to_install()}},
    {"DeclaredLengthInstallsOnce", {check({}, kFound), installs(Progress::Declared), nothing_to_install()}},
    {"ChunkedAnswerHasNoTotalAndRisingDone", {check({.route = "chunked"}, kFound), installs(Progress::Undeclared)}},
    {"LegacySignatureInstalls", {check({.signature = "legacy"}, kFound), installs(Progress::Declared)}},
    {"MissingPackageGivesTheStatusText",
     {check({.package = "gone.run"}, kFound),
      install_refused_exactly("Download request failed with status: 404", Progress::None), nothing_to_install()}},
    {"RefusedRedirectSaysWhatWasRefused",
     {check({.route = "to-ftp"}, kFound),
      install_refused_exactly("the download request failed: a redirect to ftp://127.0.0.1/" + std::string(kPackage) +
                                  " was refused (only http and https are followed)",
                              Progress::None)}},
    {"ZippedPackageStartsTheInstallerInside",
     {check({.package = "velumix-1.5.0.zip", .signature = "zipped"}, kFound), installs(Progress::Declared)}},
    {"TamperedPackageIsNotStarted",
     {check({.package = "tampered.run"}, kFound), install_refused("signature", Progress::Declared),
      nothing_to_install()}},
    {"EditedTrustedCommentIsNotStarted",
     {check({.signature = "comment-edited"}, kFound), install_refused("signature", Progress::Declared)}},
    {"SignatureOfAnotherKeyIsNotStarted",
     {check({.signature = "other-key"}, kFound), install_refused("signature", Progress::Declared)}},
    {"InstallerThatCannotStart",
     {check({.package = "bad-interpreter.run", .signature = "bad-interpreter"}, kFound),
      start_fails("the installer could not be started: No such file or directory", Progress::Declared),
      nothing_to_install()}},
    {"MissingProgressChannelKeepsThePendingRelease",
     {check({}, kFound), install_without_channel(), installs(Progress::Declared)}},
    // A trickle of bytes ends in an error the page offers to retry, long before it would end by itself.
    {"DripEndsInTheErrorState",
     {check({.route = "drip"}, kFound), install_refused("the download request failed: too slow"),
      nothing_to_install()}},
    {"PackageOverTheCapWithDeclaredLength",
     {check({}, kFound), install_refused("larger than the limit of 65536 bytes", Progress::None)},
     Endpoints::Server, 64 * 1024},
    {"PackageOverTheCapWhileChunked",
     {check({.route = "chunked"}, kFound), install_refused("larger than the limit of 65536 bytes")},
     Endpoints::Server, 64 * 1024},
    {"ManifestOverTheCap", {check_fails({}, "valid release JSON")}, Endpoints::Server, 0, 64},
    {"UnreachableEndpoint", {check_fails({}, "the update check request failed")}, Endpoints::DeadOnly},
    {"DeadFirstEndpointFallsBackToTheNext", {check({}, kFound)}, Endpoints::DeadThenServer},
};

// A descriptor of the test process that the installer must not inherit.
constexpr int kLeakableFd = 57;

// The fake installer: writes what it was started with, then a marker.
std::string installer_script(const fs::path& marker) {
  const std::string m = marker.string();
  // The script writes to a .part file and renames it, so the waiting test cannot see a
  // half-written marker. Field 6 of /proc/PID/stat is the session id; it equals the shell's own
  // pid only when the installer leads a session of its own. The fd test looks for descriptor 57 in
  // the script's own table.
  std::string script =
      "#!/bin/sh\n"
      "{ printf 'program=%s\\n' \"$0\"\n"
      "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
      "  printf 'wait=%s\\n' \"$QMX_WAIT_FOR_PID\"\n"
      "  [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo 'own session=yes' || echo 'own session=no'\n"
      "  [ -e /proc/$$/fd/" + std::to_string(kLeakableFd) + " ] && echo 'inherited fd=yes' || echo 'inherited fd=no'\n"
      "} > '" + m + ".part' && mv '" + m + ".part' '" + m + "'\n"
      "exit 0\n";
  // Enough bytes for many pieces on the wire.
  for (int i = 0; i < 200; ++i) script += "# " + std::string(1000, 'a' + i % 26) + "\n";
  // Each padding line is 2 + 1000 + 1 = 1003 bytes, so 200 of them make 200600 bytes, well over
  // the 65536-byte cap that two scenarios set. They are shell comments after `exit 0`, so they
  // never run.
  return script;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// Keys, packages, signatures and the server are made once per suite and shared through static
// pointers. staging_ is made anew for each test, since GoogleTest builds a new fixture object
// every time.
class UpdateCommands : public ::testing::TestWithParam<Scenario> {
 protected:
  // Runs for UpdateCommands and again for RetryWhileDownloading, which inherits it as a suite of
  // its own, so each pointer is assigned afresh here.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const fs::path& d = dir_->path();
    KeyPair key = make_key(d, "update");
    KeyPair other = make_key(d, "other");
    pubkey_ = new std::string(key.pubkey_setting);
    marker_ = new fs::path(d / "installer-ran");
    package_ = new std::string(installer_script(*marker_));
    write_file(d / kPackage, *package_);
    // Same length as the real package but one byte different, and offered with the real package's
    // signature, so it downloads in full and fails only at verification.
    write_file(d / "tampered.run", replace_once(*package_, "aaaa", "aaab"));
    // The kernel answers ENOENT for a missing interpreter, hence the expected "No such file or
    // directory". The file gets a valid signature below, so that verification passes and the start
    // itself is what fails.
    write_file(d / "bad-interpreter.run", "#!/nonexistent/velumix-interpreter\n");
    // The installer inside a ZIP archive, as a package may be delivered.
    ASSERT_EQ(std::system(("cd '" + d.string() + "' && zip -q -X velumix-1.5.0.zip " + kPackage).c_str()), 0);

    // The trusted comment is set here so that a later entry can change timestamp:1 to timestamp:9.
    // Minisign signs that comment along with the signature, so the edit must be refused although
    // the package bytes still match.
    std::string prehashed = sign_file(key, d / kPackage, false, "timestamp:1\tfile:" + std::string(kPackage));
    signatures_ = new std::map<std::string, std::string>{
        {"pre-hashed", prehashed},
        {"legacy", sign_file(key, d / kPackage, true)},
        {"other-key", sign_file(other, d / kPackage, false)},
        {"comment-edited", replace_once(prehashed, "timestamp:1", "timestamp:9")},
        {"bad-interpreter", sign_file(key, d / "bad-interpreter.run", false)},
        {"zipped", sign_file(key, d / "velumix-1.5.0.zip", false)},
    };
    server_ = new FakeUpdateServer(d);
    // An open descriptor without close-on-exec, like a listening socket would be.
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, kLeakableFd);
    ::close(null_fd);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }

  void SetUp() override {
    fs::remove(*marker_);
    fs::remove(dir_->path() / "requests.log");
    fs::remove(dir_->path() / "latest.json");
  }

  void serve(const Offer& offer) {
    Json manifest = {{"version", offer.version}};
    if (offer.notes) manifest["notes"] = *offer.notes;
    if (offer.pub_date) manifest["pub_date"] = *offer.pub_date;
    // A decoy for another platform: an updater that took this entry would get an unresolvable
    // .invalid host and a signature that cannot verify.
    manifest["platforms"]["windows-x86_64"] = {{"url", "https://elsewhere.invalid/setup.exe"}, {"signature", "x"}};
    manifest["platforms"]["linux-x86_64"] = {{"url", server_->url(offer.route + "/" + offer.package)},
                                             {"signature", to_base64(signatures_->at(offer.signature))}};
    write_file(dir_->path() / "latest.json", manifest.dump());
  }

  Settings settings_for(const Scenario& s) const {
    Settings settings;
    std::string endpoint = server_->url("files/latest.json");
    std::string dead = "http://127.0.0.1:" + std::to_string(unused_port()) + "/velumix/latest.json";
    switch (s.endpoints) {
      case Endpoints::Server: settings.endpoints = {endpoint}; break;
      case Endpoints::DeadOnly: settings.endpoints = {dead}; break;
      case Endpoints::DeadThenServer: settings.endpoints = {dead, endpoint}; break;
    }
    settings.pubkey = *pubkey_;
    settings.current_version = "1.4.5";
    settings.staging_root = staging_.path();
    if (s.max_package_bytes) settings.max_package_bytes = s.max_package_bytes;
    if (s.max_manifest_bytes) settings.max_manifest_bytes = s.max_manifest_bytes;
    settings.connect_timeout_s = 5;
    settings.stall_timeout_s = 10;
    settings.check_timeout_s = 20;
    settings.download_grace_s = 2;
    settings.min_download_rate = 1024;
    return settings;
  }

  // Waits at most 10 s for the fake installer's marker.
  static std::string wait_for_marker() {
    for (int i = 0; i < 200 && !fs::exists(*marker_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(*marker_) ? read_file(*marker_) : std::string();
  }

  // `total` is the size of the offered package when the server declares it.
  static void expect_progress(const std::vector<Json>& messages, Progress kind, std::uint64_t total) {
    if (kind == Progress::Unchecked) return;
    if (kind == Progress::None) {
      EXPECT_TRUE(messages.empty()) << messages.size() << " progress messages";
      return;
    }
    ASSERT_FALSE(messages.empty());
    std::uint64_t previous = 0;
    for (const Json& m : messages) {
      ASSERT_EQ(m.size(), 2u) << m.dump();
      std::uint64_t done = m.at("done").get<std::uint64_t>();
      EXPECT_GT(done, previous) << "done must rise with every piece";
      previous = done;
      if (kind == Progress::Declared) {
        EXPECT_EQ(m.at("total"), Json(total));
      } else {
        EXPECT_TRUE(m.at("total").is_null()) << m.dump();
      }
    }
    // This holds for refused signatures too: they are Declared, so the whole package must have
    // been counted before the refusal.
    EXPECT_EQ(previous, total) << "the last message counts the whole package";
    if (kind == Progress::Undeclared) {
      EXPECT_GT(messages.size(), 1u);
    }
  }

  void expect_installed(const std::vector<std::string>& events, const std::string& route, const std::string& package) {
    EXPECT_EQ(events, (std::vector<std::string>{"pages closed", "started", "clean exit marked", "exited"}));
    std::string marker = wait_for_marker();
    ASSERT_FALSE(marker.empty()) << "the installer did not run";
    std::size_t end = marker.find('\n');
    // The first line is `program=` and a path. With the newline at position `end`, the path starts
    // at 8 and is end - 8 characters long.
    fs::path program = marker.substr(std::string("program=").size(), end - std::string("program=").size());
    EXPECT_EQ(marker.substr(end + 1), "arg=/P\narg=/UPDATE\nwait=" + std::to_string(::getpid()) +
                                          "\nown session=yes\ninherited fd=no\n");
    // Exactly the verified bytes, in a private directory of its own under the staging root.
    EXPECT_EQ(program.filename(), kPackage);
    EXPECT_EQ(program.parent_path().parent_path(), staging_.path());
    // For the zipped offer this compares the unpacked installer, not the archive that was
    // downloaded.
    EXPECT_EQ(read_file(program), *package_);
    struct stat dir_stat {};
    ASSERT_EQ(::stat(program.parent_path().c_str(), &dir_stat), 0);
    // The mask drops the file-type bits but keeps setuid, setgid and sticky, so these would fail
    // the test as well as group or other access.
    EXPECT_EQ(dir_stat.st_mode & 07777, 0700u);
    EXPECT_NE(read_file(dir_->path() / "requests.log")
                  .find("/" + route + "/" + package + " application/octet-stream\n"),
              std::string::npos);
    // Later steps start from a clean slate.
    fs::remove(*marker_);
    // Without this a later refused step would fail, as expect_nothing_started wants the staging
    // root empty.
    fs::remove_all(program.parent_path());
  }

  void expect_nothing_started(const std::vector<std::string>& events, bool ends_program = false) const {
    if (ends_program) {
      EXPECT_EQ(events, (std::vector<std::string>{"pages closed", "clean exit marked", "exited"}));
    } else {
      // The text after << is evaluated only on failure, when there is an event for front() to
      // return.
      EXPECT_TRUE(events.empty()) << events.front();
    }
    EXPECT_FALSE(fs::exists(*marker_));
    EXPECT_TRUE(fs::is_empty(staging_.path())) << "a refused package was left on disc";
  }

  TempDir staging_;
  static inline TempDir* dir_;
  static inline std::string* pubkey_;
  static inline fs::path* marker_;
  static inline std::string* package_;
  static inline std::map<std::string, std::string>* signatures_;
  static inline FakeUpdateServer* server_;
};

// The last steps of an installation, noted in `events` instead of taken
// (the installer itself is started).
Handover recording_handover(std::mutex& mutex, std::vector<std::string>& events) {
  // The callbacks hold references to the caller's mutex and list, so both must outlive the
  // Updater; the tests declare them before it.
  auto record = [&mutex, &events](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  Handover handover;
  handover.start = [record](const fs::path& program, const std::vector<std::string>& args) {
    std::string error = start_installer(program, args);
    if (error.empty()) record("started");
    return error;
  };
  handover.close_pages = [record] { record("pages closed"); };
  handover.mark_clean_exit = [record] { record("clean exit marked"); };
  // Since this only takes a note, install returns to the test, which can then look at its answer.
  handover.exit_process = [record] { record("exited"); };
  return handover;
}

TEST_P(UpdateCommands, Scenario) {
  const Scenario& scenario = GetParam();
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<Json> messages;
  Updater updater(settings_for(scenario), recording_handover(mutex, events));

  std::string last_route = "files";
  std::string last_package = kPackage;
  std::uint64_t offered_size = 0;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    events.clear();
    messages.clear();
    Call call;
    call.command = step.kind == Step::Check || step.kind == Step::CheckWithoutManifest ? "update_check"
                                                                                        : "update_install";
    call.label = "main";
    call.send_channel = [&](std::uint64_t channel, const Json& message) {
      EXPECT_EQ(channel, kChannelId);
      std::lock_guard lock(mutex);
      messages.push_back(message);
    };
    if (step.kind == Step::Install) call.args = {{"progress", {{"__channel", kChannelId}}}};

    Answer answer = Answer::null();
    switch (step.kind) {
      case Step::Check:
        serve(*step.offer);
        last_route = step.offer->route;
        last_package = step.offer->package;
        // The size on disc is what a declared length must match: for the zipped offer that is the
        // archive's size. A package that is not there leaves the old value, which a None step does
        // not look at.
        if (fs::exists(dir_->path() / step.offer->package)) {
          offered_size = fs::file_size(dir_->path() / step.offer->package);
        }
        answer = updater.check(call);
        break;
      case Step::CheckWithoutManifest:
        fs::remove(dir_->path() / "latest.json");
        answer = updater.check(call);
        break;
      case Step::Install:
        answer = updater.install(call);
        break;
      case Step::InstallWithoutChannel:
        // Bad arguments come as an exception, not as an answer; folding it into an error answer
        // lets the comparison below serve both.
        try {
          answer = updater.install(call);
        } catch (const ArgError& e) {
          answer = Answer::error(e.what());
        }
        break;
    }

    expect_progress(messages, step.progress, offered_size);
    if (!step.error.empty()) {
      ASSERT_TRUE(answer.is_error()) << answer.value().dump();
      if (step.exact) {
        EXPECT_EQ(answer.error_text(), step.error);
      } else {
        EXPECT_NE(answer.error_text().find(step.error), std::string::npos) << answer.error_text();
      }
      expect_nothing_started(events, step.ends_program);
    } else if (step.kind == Step::Install) {
      EXPECT_EQ(answer.kind(), Answer::Kind::None) << answer.error_text();
      expect_installed(events, last_route, last_package);
    } else {
      ASSERT_EQ(answer.kind(), Answer::Kind::Json) << answer.error_text();
      EXPECT_EQ(answer.value(), step.answer);
      expect_nothing_started(events);
    }
  }
}

// A retry while the first download still runs (the page gave up on it):
// the first ends, the second installs, the installer starts once.
class RetryWhileDownloading : public UpdateCommands {};

// GetParam must not be called here, as a TEST_F has no parameter even on a parameterised fixture;
// settings_for({}) uses a default Scenario instead.
TEST_F(RetryWhileDownloading, EndsTheRunningDownloadAndInstallsOnce) {
  std::mutex mutex;
  std::vector<std::string> events;
  std::map<std::uint64_t, int> messages;  // per channel
  auto record = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  Updater updater(settings_for({}), recording_handover(mutex, events));
  auto call_with_channel = [&](const char* command, std::uint64_t channel) {
    Call call;
    call.command = command;
    call.label = "main";
    call.send_channel = [&](std::uint64_t id, const Json&) {
      std::lock_guard lock(mutex);
      ++messages[id];
    };
    if (channel) call.args = {{"progress", {{"__channel", channel}}}};
    return call;
  };

  serve({.route = "stall"});
  Call check_call = call_with_channel("update_check", 0);
  ASSERT_EQ(updater.check(check_call).value(), kFound);
  Answer first = Answer::null();
  std::thread running([&] {
    Call call = call_with_channel("update_install", 1);
    first = updater.install(call);
    record("first answered");
  });
  // Waits at most 200 x 25 ms = 5 s for a message on channel 1, the sign that the first download
  // is under way. Retrying sooner could miss the overlap this test is about.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mutex);
      if (messages[1] > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_GT(messages[1], 0) << "the first download never started";
  }
  // The page's retry: a check, then an installation.
  serve({});
  Call again = call_with_channel("update_check", 0);
  ASSERT_EQ(updater.check(again).value(), kFound);
  Call second_call = call_with_channel("update_install", 2);
  Answer second = updater.install(second_call);
  // `first` is written by the other thread without the lock, so it may be read only after this
  // join.
  running.join();

  ASSERT_TRUE(first.is_error());
  EXPECT_EQ(first.error_text(), kReplacedInstall);
  EXPECT_EQ(second.kind(), Answer::Kind::None) << second.error_text();
  // The first had ended before the second went on: one installation, one installer.
  events.erase(events.begin());
  // The event just erased has to be "first answered". Had it come later, it would still be in the
  // list and the comparison with the four expected events would fail.
  expect_installed(events, "files", kPackage);
}

// The scenario's name becomes part of the test's name, as in
// Update/UpdateCommands.Scenario/InstallWithoutCheck, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Update, UpdateCommands, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::update
