// The installer inside a verified update package: the package itself, or
// the one file of a ZIP archive that holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::update {

struct Installer {
  std::vector<std::uint8_t> bytes;
  std::string file_name;
  std::string error;  // why no installer could be taken out
};

// A package that is not a ZIP archive is the installer, under `file_name`.
// A ZIP archive must hold exactly one file (folders and hidden files aside):
// that file, under its own name, at most `max_bytes` long.
Installer installer_of(std::vector<std::uint8_t> package, const std::string& file_name, std::uint64_t max_bytes);

}  // namespace vx::update
