// The files of a RAR set as UnRAR is to open them. UnRAR opens an archive
// and its later volumes by name, next to each other; it is given names in a
// private folder whose entries lead to files already opened here (the
// archive that was checked, and the volumes of its set found beside it,
// never through a link), so what it reads is what was checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "granted_file.h"

namespace vx::packed {

// Whether `other` may be a volume of the same RAR set as `name`
// ("x.part1.rar" and "x.part2.rar"; "x.rar", "x.r00" and "x.s01").
bool same_rar_set(std::string_view name, std::string_view other);

class RarVolumeFolder {
 public:
  // At most this many volumes of one set are made reachable.
  static constexpr std::size_t kMostVolumes = 1000;

  explicit RarVolumeFolder(const GrantedFile& archive);
  ~RarVolumeFolder();
  RarVolumeFolder(const RarVolumeFolder&) = delete;
  RarVolumeFolder& operator=(const RarVolumeFolder&) = delete;

  // The name to give UnRAR; empty when the folder could not be made (why()).
  const std::string& archive_name() const { return archive_name_; }
  const std::string& why() const { return why_; }

 private:
  bool link(const std::string& name, int fd);

  std::string folder_;
  std::string archive_name_;
  std::string why_;
  std::vector<std::string> links_;
  std::vector<int> fds_;
};

}  // namespace vx::packed
