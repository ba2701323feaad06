#include "wiring.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "dimse_module.h"
#include "image_cache.h"
#include "improve.h"
#include "memory_budget.h"
#include "opened_archives.h"
#include "pacs_commands.h"
#include "scan.h"
#include "shell_commands.h"
#include "update.h"
#include "window_labels.h"
#include "windows.h"
#include "zipfile.h"


namespace vx {
namespace {

void wire_update(Shell& shell) {
  update::Settings settings;
  settings.endpoints = shell.config.updater.endpoints;
  settings.pubkey = shell.config.updater.pubkey;
  settings.current_version = shell.config.version;
#ifdef VELUMIX_TEST_HOOKS
  // Test builds can point the updater at a local endpoint with a test key.
  if (const char* endpoint = std::getenv("QMX_TEST_UPDATE_ENDPOINT")) settings.endpoints = {endpoint};
  if (const char* pubkey = std::getenv("QMX_TEST_UPDATE_PUBKEY")) settings.pubkey = pubkey;
#endif
  update::Handover handover;
  handover.close_pages = [&shell] {
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    shell.host.post([&shell, closed] { shell.host.close_pages([closed] { closed->set_value(); }); });
    done.wait();
  };
  handover.mark_clean_exit = [&shell] { shell.mark_clean_exit(); };
  update::register_update_commands(shell.commands, std::move(settings), std::move(handover));
}

// How many windows of a pair exist, from any thread.
int open_windows_in_pair(const host::Host& host, std::uint32_t pair) {
  auto [first, second] = pair_labels(pair);
  return int(host.window_exists(first)) + int(host.window_exists(second));
}

void wire_pacs(Shell& shell) {
  pacs::register_pacs_commands(shell.commands,
                               [&host = shell.host](std::uint32_t pair) { return open_windows_in_pair(host, pair); });
  // A pair that lost a window can no longer hand images over.
  shell.window_cleanups.push_back([](const std::string& label) { pacs::purge_image_cache(pair_of_label(label)); });
}

void wire_dimse(Shell& shell) {
  dimse::Settings settings;
  if (!shell.config.implementation_uid.empty()) settings.implementation_uid = shell.config.implementation_uid;
  dimse::HostHooks hooks;
  hooks.window_exists = [&host = shell.host](const std::string& label) { return host.window_exists(label); };
  hooks.post = [&shell](std::function<void()> fn) { shell.host.post(std::move(fn)); };
  hooks.events = &shell.host;
  hooks.purge_gateway_cache = [](std::uint32_t pair) { pacs::purge_image_cache(pair); };
  // Lives as long as the process: commands on pool threads and receiver threads refer to it.
  auto* module = new dimse::Module(std::move(settings), std::move(hooks));
  shell.commands.set("dimse_echo", [module](Call& call) { return module->echo(call); });
  shell.commands.set("dimse_studies", [module](Call& call) { return module->studies(call); });
  shell.commands.set("dimse_series", [module](Call& call) { return module->series(call); });
  shell.commands.set("dimse_send", [module](Call& call) { return module->send(call); });
  shell.commands.set("dimse_image", [module](Call& call) { return module->image(call); });
  shell.commands.set("dimse_listen", [module](Call& call) { return module->listen(call); });
  shell.commands.set("dimse_received", [module](Call& call) { return module->received(call); });
  shell.commands.set("dimse_forget", [module](Call& call) { return module->forget(call); });
  shell.commands.set("dimse_take_received", [module](Call& call) { return module->take_received(call); });
  shell.window_cleanups.push_back([module](const std::string& label) { module->window_destroyed(label); });
}

// Local files and archives: the folder scan, ZIP members and the archives
// each window has opened, which go with the window.
void wire_files(Shell& shell) {
  // Unpacked archives wait on disk in the data folder, read back within the
  // program's read budget; one unpacked for a window that closed is dropped.
  std::filesystem::path data = shell.host.app_data_dir();
  packed::ArchiveStorage storage{
      (data.empty() ? std::filesystem::temp_directory_path() / "velumix" : data) / "unpacked", &read_budget(),
      [&host = shell.host](const std::string& label) { return host.window_exists(label); }};
  static packed::OpenedArchives* archives = new packed::OpenedArchives(
      packed::PasswordBook{[](const std::string& path) { return zipfile::archive_passwords().recall(path); },
                           [](const std::string& path, const std::string& password) {
                             zipfile::archive_passwords().remember(path, password);
                           }},
      packed::unpack_granted_archive, std::move(storage));
  shell.commands.set("find_dicom_files", [](Call& call) { return scan::find_dicom_files_command(call); });
  shell.commands.set("zip_entry", [](Call& call) { return zipfile::zip_entry_command(call); });
  shell.commands.set("archive_open", [](Call& call) { return packed::archive_open_command(*archives, call); });
  shell.commands.set("archive_entry", [](Call& call) { return packed::archive_entry_command(*archives, call); });
  shell.commands.set("archive_close", [](Call& call) { return packed::archive_close_command(*archives, call); });
  shell.window_cleanups.push_back([](const std::string& label) { archives->drop_window(label); });
}

// Usage statistics and feedback: one instance for the process, never destroyed
// (the fatal-error hook and pool threads refer to it until the process ends).
void wire_improve(Shell& shell) {
  improve::ServiceSettings service;
  service.url = shell.config.stats_url;
#ifdef VELUMIX_TEST_HOOKS
  // Test builds can point the statistics at a local service trusted through a test authority.
  if (const char* url = std::getenv("QMX_TEST_STATS_URL")) service.url = url;
  if (const char* ca = std::getenv("QMX_TEST_STATS_CA")) service.ca_file = ca;
#endif
  auto* statistics = new improve::Statistics(shell.config.version, [service](const Json& body) {
    return improve::post_to_server(service, body);
  });
  shell.statistics.load_at_start = [statistics](const std::filesystem::path& dir, const std::string& version) {
    statistics->load_store(dir, version);
  };
  shell.statistics.mark_clean_exit = [statistics] { statistics->mark_clean_exit(); };
  shell.statistics.count_usage = [statistics](std::string_view key) { statistics->count_usage(key); };
  shell.statistics.count_environment = [statistics] { statistics->count_environment(); };
  improve::register_improve_commands(shell.commands, *statistics, shell.host);
}

}  // namespace

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
  register_window_commands(shell);
  wire_update(shell);
  wire_pacs(shell);
  // A destroyed window's clean-ups run in this order: gateway images, received images, archives.
  wire_dimse(shell);
  wire_files(shell);
  wire_improve(shell);
}

}  // namespace vx
