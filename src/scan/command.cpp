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
  // Only what was handed to the program (picks, drops, launch arguments) is
  // scanned, from the very file or folder the grants let through; any other
  // path is treated like one that cannot be read.
  ScanResult result = find_dicom_files_blocking(Args(call).texts("paths"), {}, [](const std::string& path) {
    return open_granted(path, GrantedMode::Read);
  });
  // What the scan found may be read: plain files through the host, ZIP
  // members and archives through their own commands. Found below a granted
  // folder, they are read from that folder; found beside a file handed over
  // (the first volume of a RAR set), they are granted while they stay as found.
  std::error_code ec;
  for (const std::string& path : result.dicom_files) {
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) access_grants().grant_found_file(absolute);
  }
  for (const std::string& member : result.zip_members) {
    access_grants().grant_found_file(member.substr(0, member.find("::zip::")));
  }
  for (const std::string& archive : result.archives) access_grants().grant_found_file(archive);
  return Answer::json(scan_result_json(result));
}

}  // namespace vx::scan
