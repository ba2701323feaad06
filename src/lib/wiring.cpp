#include "wiring.h"

#include "opened_archives.h"
#include "scan.h"
#include "shell_commands.h"
#include "zipfile.h"

namespace vx {

namespace {

// Local files and archives: the folder scan, ZIP members and the archives
// each window has opened, which go with the window.
void wire_files(Shell& shell) {
  static packed::OpenedArchives* archives = new packed::OpenedArchives(packed::PasswordBook{
      [](const std::string& path) { return zipfile::archive_passwords().recall(path); },
      [](const std::string& path, const std::string& password) {
        zipfile::archive_passwords().remember(path, password);
      }});
  shell.commands.set("find_dicom_files", [](Call& call) { return scan::find_dicom_files_command(call); });
  shell.commands.set("zip_entry", [](Call& call) { return zipfile::zip_entry_command(call); });
  shell.commands.set("archive_open", [](Call& call) { return packed::archive_open_command(*archives, call); });
  shell.commands.set("archive_entry", [](Call& call) { return packed::archive_entry_command(*archives, call); });
  shell.commands.set("archive_close", [](Call& call) { return packed::archive_close_command(*archives, call); });
  shell.window_cleanups.push_back([](const std::string& label) { archives->drop_window(label); });
}

}  // namespace

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
  wire_files(shell);
}

}  // namespace vx
