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

// dirfd/name as for openat; the file is opened only when it is a regular file.
bool is_dicom_file(int dirfd, const char* name, bool follow_links);

// "<zip text>::zip::<i>::zip::<base name>" for each member worth reading, at most limit.
std::vector<std::string> list_zip_entries(const std::string& zip_path, std::size_t limit);

// The key under which an archive is listed: the first volume of a RAR set
// when this file is a later volume and the first one is there, else the path.
std::string probe_rar(const std::string& path);
// The first volume's path by the naming rule (".part3.rar" -> ".part1.rar",
// ".003.rar" -> ".001.rar"), or the path itself when the name has no number.
std::string first_volume_by_name(const std::string& path);

// Text form of a file-system path: invalid UTF-8 becomes U+FFFD.
std::string path_text(std::string_view path);

void sort_paths(std::vector<std::string>& paths);

}  // namespace vx::scan
