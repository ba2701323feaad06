// The folder scan: turns the files and folders the user handed over into the
// DICOM files, the ZIP members and the other archives found below them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "answer.h"
#include "call.h"
#include "granted_file.h"

namespace vx::scan {

inline constexpr std::chrono::seconds SCAN_TIME_LIMIT{60};
inline constexpr std::size_t SCAN_MAX_VISITED = 200000;
inline constexpr std::size_t SCAN_MAX_FOUND = 20000;
// The deepest level whose folders are still listed; the given paths are level 0.
inline constexpr unsigned SCAN_MAX_DEPTH = 11;

using Clock = std::chrono::steady_clock;

struct ScanLimits {
  Clock::duration time_limit = SCAN_TIME_LIMIT;
  std::size_t max_visited = SCAN_MAX_VISITED;
  std::size_t max_found = SCAN_MAX_FOUND;
  unsigned max_depth = SCAN_MAX_DEPTH;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

struct ScanResult {
  // The DICOM files found, sorted, as file-system paths (bytes as stored).
  std::vector<std::string> dicom_files;
  // "<zip path>::zip::<index>::zip::<base name>", in the order found.
  std::vector<std::string> zip_members;
  // One key per archive (the first volume of a multi-volume RAR set).
  std::vector<std::string> archives;
  bool truncated = false;
};

// Opens a path the user handed over, following links: the file or folder.
using RootOpener = std::function<GrantedFile(const std::string& path)>;

ScanResult find_dicom_files_blocking(const std::vector<std::string>& paths, const ScanLimits& limits = {},
                                     const RootOpener& open_root = open_unchecked);

// {files, archives, truncated}; paths become text with U+FFFD for bytes that are not UTF-8.
Json scan_result_json(const ScanResult& result);

// The command: reads `paths`, scans, lets the page read each DICOM file found.
Answer find_dicom_files_command(const Call& call);

}  // namespace vx::scan
