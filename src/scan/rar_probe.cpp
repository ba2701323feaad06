#define _UNIX
#include <unrar/dll.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "scan_parts.h"

namespace vx::scan {
namespace {

// Listing asks for nothing: no password, no other volume.
int CALLBACK refuse_requests(UINT message, LPARAM, LPARAM, LPARAM p2) {
  switch (message) {
    case UCM_NEEDPASSWORD:
    case UCM_NEEDPASSWORDW:
      return -1;
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
      return p2 == RAR_VOL_ASK ? -1 : 0;
    default:
      return 0;
  }
}

bool has_rar_extension(std::string_view path) {
  std::string_view ext = extension_of(path);
  return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'r' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'r';
}

}  // namespace

std::string first_volume_by_name(const std::string& path) {
  std::string_view p(path);
  auto slash = p.rfind('/');
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  if (!p.ends_with(".rar")) return path;
  std::size_t digits_end = p.size() - 4;
  std::size_t digits_start = digits_end;
  while (digits_start > name_start && std::isdigit(static_cast<unsigned char>(p[digits_start - 1]))) --digits_start;
  if (digits_start == digits_end) return path;
  std::string_view before = p.substr(name_start, digits_start - name_start);
  if (!(before.ends_with(".part") || before.ends_with(".r") || before.ends_with("."))) return path;
  std::string one = std::string(digits_end - digits_start - 1, '0') + "1";
  return path.substr(0, digits_start) + one + path.substr(digits_end);
}

std::string probe_rar(int fd, int dirfd, const std::string& path) {
  if (!has_rar_extension(path)) return path;
  // The first volume lies beside it: a regular file there, not a link.
  auto first_if_there = [dirfd, &path]() {
    std::string first = first_volume_by_name(path);
    std::string name = first.substr(first.rfind('/') + 1);
    struct stat st {};
    bool there = first != path && dirfd >= 0 && ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(st.st_mode);
    return there ? first : path;
  };
  // UnRAR opens by name: the name of the file opened here.
  std::string opened = "/proc/self/fd/" + std::to_string(fd);
  RAROpenArchiveDataEx open{};
  open.ArcName = opened.data();
  open.OpenMode = RAR_OM_LIST;
  open.Callback = refuse_requests;
  HANDLE archive = RAROpenArchiveEx(&open);
  if (!archive) {
    // Encrypted headers hide the volume flags without a password: a set is
    // then recognised by its names alone.
    if (open.OpenResult == ERAR_MISSING_PASSWORD || open.OpenResult == ERAR_BAD_PASSWORD) return first_if_there();
    return path;
  }
  unsigned flags = open.Flags;
  RARCloseArchive(archive);
  if (!(flags & ROADF_VOLUME) || (flags & ROADF_FIRSTVOLUME)) return path;
  return first_if_there();
}

}  // namespace vx::scan
