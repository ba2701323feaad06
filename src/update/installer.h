// The verified package on disc and the start of the installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::update {

// The installer runs passively and knows it was started by an update.
inline const std::vector<std::string> kInstallerArgs = {"/P", "/UPDATE"};

// The file name of the package: the last segment of the address's path,
// reduced to letters, digits, ".", "_" and "-"; "installer" when nothing is left.
std::string installer_file_name(std::string_view url);

struct StagedInstaller {
  std::filesystem::path dir;
  std::filesystem::path program;
};

// Writes the package, executable by its owner only, into a new directory
// (mode 0700) under `root`; both are created exclusively, so nothing that was
// there before is reused. Gives an empty text on success, else the reason.
std::string stage_installer(const std::filesystem::path& root, const std::string& file_name,
                            std::span<const std::uint8_t> package, StagedInstaller& out);

// Removes what stage_installer made.
void discard_installer(const StagedInstaller& staged);

// Starts exactly this file with the arguments, in a session of its own, with
// QMX_WAIT_FOR_PID set to this process so the program it starts waits for us
// to end. Gives an empty text once the program is running, else the reason.
std::string start_installer(const std::filesystem::path& program, const std::vector<std::string>& args);

// Ends the process with code 0 at once: no answer, no exit handlers.
[[noreturn]] void exit_for_installer();

}  // namespace vx::update
