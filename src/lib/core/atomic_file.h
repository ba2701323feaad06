// Replacing a state file atomically: the new bytes go to a sibling file with
// the extension "part", are flushed to disk and renamed over the old file;
// the folder is synced after the rename so the rename itself survives a crash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vx {

// The sibling file used while writing: "improve.json" -> "improve.part".
std::filesystem::path part_path(const std::filesystem::path& path);

// Creates the folder when needed. Returns an empty text on success, else why it failed.
// The file gets the given mode (0600 for private state).
std::string write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                  unsigned mode = 0600);

}  // namespace vx
