// The pieces of the folder scan, for the walk and its tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx::scan {

// Folder entries (never the given paths) that the walk passes over.
bool is_skipped_name(std::string_view name);
bool is_zip_name(std::string_view path);
// RAR, tar, gzip and tgz by extension.
bool is_archive_name(std::string_view path);
// The extension after the last dot of the file name, unless that dot starts the name.
std::string_view extension_of(std::string_view path);

// An opened regular file named `name`: "DICM" at offset 128, and not a DICOMDIR.
bool is_dicom_file(int fd, const char* name);

// "<zip text>::zip::<i>::zip::<base name>" for each member worth reading, at
// most limit, of the opened ZIP file `fd` found at `zip_path`.
std::vector<std::string> list_zip_entries(int fd, const std::string& zip_path, std::size_t limit);

// The key under which an archive is listed: the first volume of a RAR set
// when this file (opened as `fd`, found at `path` in the folder `dirfd`) is
// a later volume and the first one is there, else the path.
std::string probe_rar(int fd, int dirfd, const std::string& path);
// The first volume's path by the naming rule (".part3.rar" -> ".part1.rar",
// ".003.rar" -> ".001.rar"), or the path itself when the name has no number.
std::string first_volume_by_name(const std::string& path);

// Text form of a file-system path: invalid UTF-8 becomes U+FFFD.
std::string path_text(std::string_view path);

void sort_paths(std::vector<std::string>& paths);

}  // namespace vx::scan
