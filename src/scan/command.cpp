#include <filesystem>

#include "access.h"
#include "args.h"
#include "scan.h"
#include "scan_parts.h"

namespace vx::scan {

Json scan_result_json(const ScanResult& result) {
  Json files = Json::array();
  for (const std::string& path : result.dicom_files) files.push_back(path_text(path));
  for (const std::string& member : result.zip_members) files.push_back(member);
  Json archives = Json::array();
  for (const std::string& path : result.archives) archives.push_back(path_text(path));
  return Json{{"files", std::move(files)}, {"archives", std::move(archives)}, {"truncated", result.truncated}};
}

Answer find_dicom_files_command(const Call& call) {
  std::vector<std::string> paths = Args(call).texts("paths");
  ScanResult result = find_dicom_files_blocking(paths);
  // The page reads the plain files it was handed through the host; ZIP
  // members and archives come through their own commands.
  std::error_code ec;
  for (const std::string& path : result.dicom_files) {
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) access_grants().grant_read_file(absolute);
  }
  return Answer::json(scan_result_json(result));
}

}  // namespace vx::scan
