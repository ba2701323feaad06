/*
 * Drives an update through two commands that share one Updater. A check asks the endpoints in turn
 * and leaves the release it found in pending_; an install takes it out again, so one successful
 * check serves at most one install attempt. Installs are numbered by newest_: a newer one raises
 * the stop flag of the running one, and installing_ lets them through one by one. The download
 * then passes the signature check, unpacking and staging in that order, with failures returned as
 * answers, until the pages close and the program is set to end.
 */
#include "update.h"

#include <cstdio>

#include "args.h"
#include "fatal.h"
#include "http_get.h"
#include "minisign.h"
#include "package.h"

namespace vx::update {
namespace {

Version parse_running_version(const std::string& text) {
  auto version = parse_version(text);
  expect(version.has_value(), "the running version is not a semantic version");
  return *version;
}

Json download_progress(std::uint64_t done, std::optional<std::uint64_t> total) {
  // An absent total is sent as null rather than left out, so the message has both keys either way.
  return {{"done", done}, {"total", total ? Json(*total) : Json(nullptr)}};
}

}  // namespace

// settings_ is declared before current_, so it is already filled when current_ is parsed from it;
// the parameter itself has been moved from by then.
Updater::Updater(Settings settings, Handover handover)
    : settings_(std::move(settings)), current_(parse_running_version(settings_.current_version)),
      handover_(std::move(handover)) {}

ManifestOutcome Updater::find_release() const {
  if (settings_.endpoints.empty()) return {"no update endpoint is configured", {}};
  HttpOptions options;
  options.user_agent = "Velumix/" + settings_.current_version;
  options.max_bytes = settings_.max_manifest_bytes;
  options.connect_timeout_s = settings_.connect_timeout_s;
  options.stall_timeout_s = settings_.stall_timeout_s;
  options.total_timeout_s = settings_.check_timeout_s;
  // Holds the latest failure: when no endpoint gives a usable manifest, the caller sees the error
  // of the last one tried.
  ManifestOutcome last;
  for (const std::string& endpoint : settings_.endpoints) {
    HttpResult answer = http_get(endpoint, "application/json", options);
    switch (answer.failure) {
      case HttpResult::Failure::None:
        break;
      case HttpResult::Failure::Status:
        last = {"the update endpoint answered with status: " + std::to_string(answer.status), {}};
        continue;
      case HttpResult::Failure::TooLarge:
        last = {kInvalidManifest + "the manifest is larger than " + std::to_string(options.max_bytes) + " bytes", {}};
        continue;
      case HttpResult::Failure::TooSlow:
      case HttpResult::Failure::Cancelled:
      case HttpResult::Failure::Transport:
        last = {"the update check request failed: " + answer.transport_error, {}};
        continue;
    }
    std::string_view body(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    last = read_manifest(body, current_, kPlatformKey);
    // An empty error ends the search even when the outcome holds no release, so the endpoints
    // after this one are not asked.
    if (last.error.empty()) return last;
  }
  return last;
}

std::optional<Release> Updater::take_pending() {
  std::lock_guard lock(pending_mutex_);
  std::optional<Release> release = std::move(pending_);
  // Moving from an optional leaves it engaged: without the reset, a second install would find a
  // moved-from release here instead of none.
  pending_.reset();
  return release;
}

Answer Updater::check(Call&) {
  ManifestOutcome outcome = find_release();
  // A failed check returns before it touches pending_, so a release found earlier stays
  // installable; a successful check without a release clears it.
  if (!outcome.error.empty()) return Answer::error(outcome.error);
  Json answer = outcome.release ? update_info(*outcome.release) : Json(nullptr);
  std::lock_guard lock(pending_mutex_);
  pending_ = std::move(outcome.release);
  return Answer::json(std::move(answer));
}

Answer Updater::install(Call& call) {
  Channel progress = Args(call).channel("progress");
  // The release is used up here even if the download fails later, so a retry needs a new check
  // first. A call that finds none ends before it takes a number and leaves a running installation
  // alone.
  std::optional<Release> release = take_pending();
  if (!release) return Answer::error("no update to install");

  std::uint64_t mine;
  {
    // This scope must end before the wait on installing_: the holder of installing_ takes
    // newest_mutex_ further down, so keeping it locked while waiting would deadlock.
    std::lock_guard lock(newest_mutex_);
    mine = ++newest_;
    if (stop_running_) stop_running_->store(true);
  }
  std::lock_guard one_at_a_time(installing_);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(newest_mutex_);
    // With install 1 running and 2 waiting, the arrival of 3 sets newest_ to 3. Whenever 2 gets
    // its turn, it sees 2 != 3 and gives up without downloading.
    if (mine != newest_) return Answer::error(kReplacedInstall);
    // Published under the same lock as the comparison, so a newer install either shows up in
    // newest_ or finds this flag to raise.
    stop_running_ = stop;
  }
  return download_and_install(*release, progress, *stop);
}

Answer Updater::download_and_install(const Release& release, Channel& progress, const std::atomic<bool>& stop) {
  HttpOptions options;
  options.user_agent = "Velumix/" + settings_.current_version;
  options.max_bytes = settings_.max_package_bytes;
  options.connect_timeout_s = settings_.connect_timeout_s;
  options.stall_timeout_s = settings_.stall_timeout_s;
  options.min_average_rate = settings_.min_download_rate;
  options.rate_grace_s = settings_.download_grace_s;
  // The flag reaches only the download; once that is over, a newer install waits for the remaining
  // steps.
  options.cancel = &stop;
  HttpResult download = http_get(release.url, "application/octet-stream", options,
                                 [&progress](std::uint64_t done, std::optional<std::uint64_t> total) {
                                   progress.send(download_progress(done, total));
                                 });
  switch (download.failure) {
    case HttpResult::Failure::None:
      break;
    case HttpResult::Failure::Status:
      return Answer::error("Download request failed with status: " + std::to_string(download.status));
    case HttpResult::Failure::TooLarge:
      return Answer::error("the update package is larger than the limit of " + std::to_string(options.max_bytes) +
                           " bytes");
    case HttpResult::Failure::TooSlow:
      return Answer::error("the download request failed: too slow, " + std::to_string(download.received) +
                           " bytes in " + std::to_string(download.seconds) + " s");
    case HttpResult::Failure::Cancelled:
      return Answer::error(kReplacedInstall);
    case HttpResult::Failure::Transport:
      return Answer::error("the download request failed: " + download.transport_error);
  }

  // Nothing of the package is saved, let alone run, before it verifies.
  if (std::string error = verify_minisign(download.body, release.signature, settings_.pubkey); !error.empty()) {
    return Answer::error(error);
  }
  std::filesystem::path root = settings_.staging_root;
  if (root.empty()) {
    std::error_code ec;
    root = std::filesystem::temp_directory_path(ec);
    if (ec) return Answer::error("the installer could not be saved: " + ec.message());
  }
  // A ZIP archive holding the installer is unpacked after it verified.
  Installer installer =
      installer_of(std::move(download.body), installer_file_name(release.url), settings_.max_package_bytes);
  if (!installer.error.empty()) return Answer::error(installer.error);
  StagedInstaller staged;
  std::string error = stage_installer(root, installer.file_name, installer.bytes, staged);
  if (!error.empty()) return Answer::error(error);
  // Nothing fails from here on but the start itself, and the pages are gone:
  // the program ends either way.
  handover_.close_pages();
  error = handover_.start(staged.program, kInstallerArgs);
  if (!error.empty()) {
    // Comes before exit_process, which does not return in the program. The reason goes to stderr
    // because the pages are already closed.
    discard_installer(staged);
    std::fprintf(stderr, "velumix: the update was not installed: %s\n", error.c_str());
  }
  handover_.mark_clean_exit();
  handover_.exit_process();
  return error.empty() ? Answer::none() : Answer::error(error);
}

void register_update_commands(CommandTable& commands, Settings settings, Handover handover) {
  // Lives as long as the process, like the shell whose commands reach it.
  auto* updater = new Updater(std::move(settings), std::move(handover));
  // Both handlers hold the same Updater, which is how a release found by one reaches the other.
  commands.set("update_check", [updater](Call& call) { return updater->check(call); });
  commands.set("update_install", [updater](Call& call) { return updater->install(call); });
}

}  // namespace vx::update
