// Self-update: update_check finds a newer release in the endpoint's manifest
// and keeps it as the pending release; update_install downloads it with
// progress messages, verifies its minisign signature, saves it into a private
// directory, closes the pages, starts it as the installer and ends the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "commands.h"
#include "installer.h"
#include "manifest.h"
#include "semver.h"

namespace vx::update {

struct Settings {
  std::vector<std::string> endpoints;  // tried in order until one answers
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string current_version;         // a semantic version
  // Where the private directory of a downloaded installer is made; empty for
  // the system's temporary directory.
  std::filesystem::path staging_root;
  std::size_t max_manifest_bytes = 1 << 20;
  std::size_t max_package_bytes = std::size_t{512} << 20;
  long connect_timeout_s = 30;
  long stall_timeout_s = 60;
  long check_timeout_s = 120;
  // The package must arrive at this average rate after the grace time: a
  // trickle ends in an error the user can retry, not in a download that never ends.
  std::uint64_t min_download_rate = 4096;
  long download_grace_s = 20;
};

// The last steps of an installation, replaceable for tests.
struct Handover {
  // Closes the pages and waits until what they stored is on disc, so that
  // the installer takes over from a program with nothing left to write. The
  // program ends afterwards, whether the installer starts or not.
  std::function<void()> close_pages = [] {};
  // Starts the saved installer; an empty text once it runs, else the reason.
  std::function<std::string(const std::filesystem::path& program, const std::vector<std::string>& args)> start =
      start_installer;
  // Records a clean exit in the statistics; runs only once the installer runs.
  std::function<void()> mark_clean_exit = [] {};
  // Ends the program with code 0 (does not return in the program).
  std::function<void()> exit_process = exit_for_installer;
};

class Updater {
 public:
  Updater(Settings settings, Handover handover);

  // update_check: UpdateInfo, null or the error text.
  Answer check(Call& call);
  // update_install, argument `progress`: a channel for DownloadProgress messages.
  // No answer once the installer runs; an error text otherwise (once the
  // pages have closed, the program also ends).
  Answer install(Call& call);

 private:
  ManifestOutcome find_release() const;
  std::optional<Release> take_pending();

  Answer download_and_install(const Release& release, Channel& progress, const std::atomic<bool>& stop);

  const Settings settings_;
  const Version current_;
  const Handover handover_;
  // The release found by the last successful check.
  std::mutex pending_mutex_;
  std::optional<Release> pending_;
  // One installation at a time: a later one ends the download of the one
  // running (a retry after the page gave up on it) and waits until it is over.
  std::mutex installing_;
  std::mutex newest_mutex_;
  std::uint64_t newest_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_running_;
};

// The answer of an installation that a newer one replaced while it ran or waited.
inline const std::string kReplacedInstall = "the installation was replaced by a newer one";

// Creates the process's updater and sets the handlers of update_check and update_install.
void register_update_commands(CommandTable& commands, Settings settings, Handover handover);

}  // namespace vx::update
