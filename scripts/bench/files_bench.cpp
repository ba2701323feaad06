// Times the native file readers for scripts/bench/files-bench.sh:
//   files_bench scan <folder>             folder scan: DICOM files found, seconds
//   files_bench zip <zip> [nocache]       every member read once, in order
//   files_bench unpack <archive> [<spill folder> [<page limit>]]
//                                         one unpacking of a RAR, tar or gzip file (into
//                                         memory, or onto disk within the page's limit):
//                                         entries, seconds, bytes written out
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "directory_cache.h"
#include "packed.h"
#include "scan.h"
#include "spill.h"
#include "zipfile.h"

#include <zip.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t member_count(const char* path) {
  int error = 0;
  zip_t* zip = zip_open(path, ZIP_RDONLY, &error);
  if (!zip) return 0;
  auto n = static_cast<std::uint64_t>(zip_get_num_entries(zip, 0));
  zip_discard(zip);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: files_bench scan|zip|unpack <path> [nocache]\n");
    return 2;
  }
  const std::string what = argv[1];
  const std::string path = argv[2];
  auto start = std::chrono::steady_clock::now();
  if (what == "scan") {
    vx::scan::ScanResult r = vx::scan::find_dicom_files_blocking({path});
    std::printf("%zu %.3f\n", r.dicom_files.size(), seconds_since(start));
  } else if (what == "zip") {
    vx::zipfile::ArchivePasswords passwords;
    const bool cached = !(argc > 3 && std::strcmp(argv[3], "nocache") == 0);
    vx::zipfile::DirectoryCache directories(cached ? vx::zipfile::kCachedZipFiles : 0);
    vx::zipfile::ZipReading with{passwords, directories};
    std::uint64_t n = member_count(path.c_str()), bytes = 0, failed = 0;
    start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < n; ++i) {
      // Opened for each member, as the command does.
      vx::GrantedFile zip = vx::open_unchecked(path);
      vx::Answer a = vx::zipfile::zip_entry_blocking(zip.fd(), path, i, std::nullopt, with);
      if (a.is_error()) {
        ++failed;
      } else {
        // A large member comes as a memory file the bridge reads, a small one as bytes.
        bytes += a.kind() == vx::Answer::Kind::File ? a.file_size() : a.data()->size();
      }
    }
    std::printf("%llu %llu %llu %.3f\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(failed), seconds_since(start));
  } else if (what == "unpack") {
    vx::packed::UnpackOptions options = vx::packed::dicom_unpack_options(vx::packed::ARCHIVE_MAX_LISTED);
    if (argc > 3) options.spill = vx::packed::SpillFile::create(argv[3]);
    if (argc > 4) options.page_limit = std::stoull(argv[4]);
    vx::packed::UnpackResult r = vx::packed::unpack_archive(vx::open_unchecked(path), path, std::nullopt, options);
    if (r.error) {
      std::fprintf(stderr, "%s\n", r.error->c_str());
      return 1;
    }
    std::printf("%zu %.3f %llu\n", r.entries.size(), seconds_since(start),
                static_cast<unsigned long long>(options.spill ? options.spill->size() : 0));
  } else {
    return 2;
  }
  return 0;
}
