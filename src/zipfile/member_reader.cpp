#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "directory_cache.h"
#include "local_headers.h"
#include "winzip_aes.h"
#include "zip_errors.h"
#include "write_all.h"
#include "zipfile.h"

namespace vx::zipfile {
namespace {

const std::string kOpenFailed = "เปิดไฟล์ ZIP ไม่ได้: ";
const std::string kReadFailed = "อ่านไฟล์ใน ZIP ไม่ได้: ";
const std::string kTooLarge = "ไฟล์ใน ZIP ใหญ่เกินไป";
const std::string kPasswordNeeded = "ZIP_PASSWORD";
const std::string kWrongPassword = "ZIP_WRONG_PASSWORD";
const char* kOverrun = "member data longer than its declared size";

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct MemberCloser {
  zip_file_t* file;
  ~MemberCloser() {
    if (file) zip_fclose(file);
  }
};

// Members at least this large are inflated straight into a memory file that
// the bridge hands to the page as it is: their bytes are never also held
// here. Smaller ones are answered as bytes (a descriptor costs more).
constexpr std::uint64_t kMemoryFileMin = 256 * 1024;

// Reads a member through libzip to its end (which checks the CRC), handing
// each piece to `take`, and failing as soon as the data runs past the
// declared size: libzip itself would go on.
template <typename Take>
bool read_capped(zip_file_t* file, std::uint64_t declared, Take take, std::string& why) {
  constexpr std::uint64_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t used = 0;
  for (;;) {
    auto room = static_cast<std::size_t>(std::min(kChunk, declared + 1 - used));
    zip_int64_t n = zip_fread(file, chunk.data(), room);
    if (n < 0) {
      why = zip_error_strerror(zip_file_get_error(file));
      return false;
    }
    if (n == 0) return true;
    used += static_cast<std::uint64_t>(n);
    if (used > declared) {
      why = kOverrun;
      return false;
    }
    if (!take(chunk.data(), static_cast<std::size_t>(n))) {
      why = std::strerror(errno);
      return false;
    }
  }
}

// A memory file and the share of the read budget it holds, let go together.
struct HeldMemoryFile {
  HeldMemoryFile(MemoryBudget* budget, std::uint64_t bytes)
      : hold(budget, bytes), file(::memfd_create("qmx-member", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {}
  BudgetHold hold;
  OpenFile file;
};

unsigned aes_key_bits(zip_uint16_t method) {
  switch (method) {
    case ZIP_EM_AES_128:
      return 128;
    case ZIP_EM_AES_192:
      return 192;
    case ZIP_EM_AES_256:
      return 256;
    default:
      return 0;
  }
}

// One call's work on a parsed directory whose descriptor is lent to it.
class MemberRead {
 public:
  MemberRead(zip_t* zip, std::uint64_t index, const std::optional<std::string>& password, std::uint64_t max_bytes,
             MemoryBudget* budget, std::optional<std::uint64_t> page_limit)
      : zip_(zip), index_(index), password_(password), max_bytes_(max_bytes), budget_(budget), page_limit_(page_limit) {}

  Answer run() {
    if (index_ >= static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(zip_, 0), 0))) {
      return Answer::error(kReadFailed + kNotFoundText);
    }
    zip_stat_t st;
    if (zip_stat_index(zip_, index_, 0, &st) != 0) return Answer::error(kReadFailed + reader_text(zip_get_error(zip_)));
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD)) {
      return Answer::error(kReadFailed + "invalid Zip archive: member size or encryption unknown");
    }
    if (st.encryption_method == ZIP_EM_NONE) return read_plain(st);
    if (st.encryption_method == ZIP_EM_TRAD_PKWARE) return read_zipcrypto(st);
    if (unsigned bits = aes_key_bits(st.encryption_method)) return read_aes(st, bits);
    return Answer::error(kReadFailed + "unsupported Zip archive: Encryption method not supported");
  }

 private:
  // The member's size against the cap and the page's limit; an answer when it is refused.
  std::optional<Answer> refused_size(const zip_stat_t& st) const {
    if (st.size > max_bytes_) return Answer::error(kTooLarge);
    if (page_limit_ && st.size > *page_limit_) return entry_over_limit(st.size);
    return std::nullopt;
  }

  Answer too_large_or_read(const zip_stat_t& st, zip_file_t* file, bool encrypted) {
    if (auto refused = refused_size(st)) return *refused;
    std::string why;
    if (st.size >= kMemoryFileMin) {
      auto held = std::make_shared<HeldMemoryFile>(budget_, st.size);
      if (held->file.fd() >= 0) {
        const int fd = held->file.fd();
        auto take = [fd](const std::uint8_t* p, std::size_t n) { return write_all(fd, p, n); };
        if (!read_capped(file, st.size, take, why)) return read_failure(encrypted, why);
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
        return Answer::file(std::shared_ptr<const OpenFile>(held, &held->file), static_cast<std::size_t>(st.size));
      }
    }
    BudgetHold hold(budget_, st.size);
    Bytes data;
    data.reserve(st.size);
    auto take = [&data](const std::uint8_t* p, std::size_t n) {
      data.insert(data.end(), p, p + n);
      return true;
    };
    if (!read_capped(file, st.size, take, why)) return read_failure(encrypted, why);
    return Answer::bytes(hold.share(std::move(data)));
  }

  // Damaged data of an encrypted member is what a wrong password looks like;
  // a plain member's failure is reported as what it is.
  Answer read_failure(bool encrypted, const std::string& why) {
    if (encrypted) return Answer::error(kWrongPassword);
    return Answer::error(kReadFailed + why);
  }

  Answer open_failure() {
    zip_error_t* error = zip_get_error(zip_);
    switch (zip_error_code_zip(error)) {
      case ZIP_ER_NOPASSWD:
        return Answer::error(kPasswordNeeded);
      case ZIP_ER_WRONGPASSWD:
        return Answer::error(kWrongPassword);
      default:
        return Answer::error(kReadFailed + reader_text(error));
    }
  }

  Answer read_plain(const zip_stat_t& st) {
    // A password given for a member that is not encrypted is not needed.
    MemberCloser file{zip_fopen_index(zip_, index_, 0)};
    if (!file.file) return open_failure();
    return too_large_or_read(st, file.file, false);
  }

  Answer read_zipcrypto(const zip_stat_t& st) {
    if (!password_) return Answer::error(kPasswordNeeded);
    // libzip takes a C string: a password with a NUL in it cannot be right.
    if (password_->find('\0') != std::string::npos) return Answer::error(kWrongPassword);
    MemberCloser file{zip_fopen_index_encrypted(zip_, index_, 0, password_->c_str())};
    if (!file.file) return open_failure();
    return too_large_or_read(st, file.file, true);
  }

  // libzip fails AE-2 members of 7-Zip (CRC 0) even with the right password:
  // the raw data is decrypted here instead.
  Answer read_aes(const zip_stat_t& st, unsigned key_bits) {
    if (!password_) return Answer::error(kPasswordNeeded);
    if (!(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD)) {
      return Answer::error(kReadFailed + "invalid Zip archive: member size unknown");
    }
    if (!WinZipAesReader::supports_method(st.comp_method)) {
      return Answer::error(kReadFailed + "unsupported Zip archive: Compression method not supported");
    }
    MemberCloser raw{zip_fopen_index(zip_, index_, ZIP_FL_ENCRYPTED)};
    if (!raw.file) return open_failure();
    WinZipAesReader reader(raw.file, st.comp_size, key_bits);
    std::string why;
    switch (reader.open(*password_, why)) {
      case WinZipAesReader::Opened::WrongPassword:
        return Answer::error(kWrongPassword);
      case WinZipAesReader::Opened::Damaged:
        return read_failure(true, why);
      case WinZipAesReader::Opened::Ok:
        break;
    }
    if (auto refused = refused_size(st)) return *refused;
    BudgetHold hold(budget_, st.size);
    std::optional<std::uint32_t> crc;
    if (st.valid & ZIP_STAT_CRC) crc = st.crc;
    Bytes data;
    if (!reader.read(st.comp_method, st.size, crc, data, why)) return read_failure(true, why);
    return Answer::bytes(hold.share(std::move(data)));
  }

  zip_t* zip_;
  std::uint64_t index_;
  const std::optional<std::string>& password_;
  std::uint64_t max_bytes_;
  MemoryBudget* budget_;
  std::optional<std::uint64_t> page_limit_;
};

Answer damaged_local_header() {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_INCONS);
  std::string text = reader_text(&error);
  zip_error_fini(&error);
  return Answer::error(kReadFailed + text);
}

}  // namespace

ZipReading process_zip_reading() {
  static DirectoryCache* directories = new DirectoryCache();
  return ZipReading{archive_passwords(), *directories, ZIP_MAX_MEMBER_BYTES, &read_budget()};
}

Answer zip_entry_blocking(int zip_fd, const std::string& path, std::uint64_t index,
                          const std::optional<std::string>& password, const ZipReading& with,
                          std::optional<std::uint64_t> limit) {
  const std::optional<std::string> remembered = with.passwords.recall(path);
  const std::optional<std::string>& in_use = password ? password : remembered;

  // Regular files only: a FIFO or device is never read.
  FileCloser file{zip_fd >= 0 ? ::fcntl(zip_fd, F_DUPFD_CLOEXEC, 0) : -1};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Answer::error(kOpenFailed + kIoErrorText);
  }
  const FileIdentity identity = FileIdentity::of(file.fd);
  std::unique_ptr<ZipDirectory> directory = with.directories.take(path, identity);
  if (!directory) {
    zip_error_t error;
    zip_error_init(&error);
    directory = ZipDirectory::parse(file.fd, identity, error);
    std::string why = directory ? "" : reader_text(&error);
    zip_error_fini(&error);
    if (!directory) return Answer::error(kOpenFailed + why);
  }
  directory->lend(file.fd);
  // The reader would read a member whose local header is damaged.
  const auto entries = static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(directory->zip(), 0), 0));
  Answer answer = member_header_intact(file.fd, directory->local_offsets(), index, entries)
                      ? MemberRead(directory->zip(), index, in_use, with.max_member_bytes, with.budget, limit).run()
                      : damaged_local_header();
  directory->lend(-1);
  with.directories.give_back(path, identity, std::move(directory));

  if (!answer.is_error() && password) with.passwords.remember(path, *password);
  return answer;
}

}  // namespace vx::zipfile
