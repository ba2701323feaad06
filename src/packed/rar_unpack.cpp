#define _UNIX
#include <unrar/dll.hpp>

#include <glib.h>

#include <limits>

#include "packed_parts.h"
#include "rar_volumes.h"

namespace vx::packed {
namespace {

constexpr int kAskedTooOften = 16;

// What UnRAR's callback needs during one unpacking.
struct RarCall {
  std::wstring password;
  bool has_password = false;
  int password_asks = 0;
  EntryData* data = nullptr;  // the entry being tested, else null
  std::uint64_t data_cap = 0;
  bool overrun = false;
  bool spill_failed = false;
};

int CALLBACK on_rar_message(UINT message, LPARAM user, LPARAM p1, LPARAM p2) {
  auto* call = reinterpret_cast<RarCall*>(user);
  switch (message) {
    case UCM_CHANGEVOLUMEW:
    case UCM_CHANGEVOLUME:
      // A volume that is not there ends the unpacking (result 15).
      return p2 == RAR_VOL_ASK ? -1 : 0;
    case UCM_PROCESSDATA: {
      if (!call->data) return 1;
      auto n = static_cast<std::size_t>(p2);
      if (call->data->size() + n > call->data_cap) {
        call->overrun = true;
        return -1;
      }
      auto* block = reinterpret_cast<const std::uint8_t*>(p1);
      if (!call->data->append(std::span<const std::uint8_t>(block, n))) {
        call->spill_failed = true;
        return -1;
      }
      return 1;
    }
    case UCM_NEEDPASSWORDW: {
      // The wide form works in any locale; the 8-bit password of
      // RARSetPassword fails for Thai text unless the locale is UTF-8.
      if (!call->has_password || ++call->password_asks > kAskedTooOften || p2 <= 0) return -1;
      auto* buffer = reinterpret_cast<wchar_t*>(p1);
      std::size_t n = std::min(call->password.size(), static_cast<std::size_t>(p2) - 1);
      call->password.copy(buffer, n);
      buffer[n] = L'\0';
      return 1;
    }
    case UCM_NEEDPASSWORD:
      return -1;  // only the wide form is answered
    default:
      return 0;
  }
}

std::wstring wide_of(const std::string& utf8) {
  glong count = 0;
  gunichar* chars = g_utf8_to_ucs4_fast(utf8.c_str(), static_cast<glong>(utf8.size()), &count);
  std::wstring wide(chars, chars + count);
  g_free(chars);
  return wide;
}

std::string utf8_of(const wchar_t* wide, std::size_t max) {
  std::string text;
  for (std::size_t i = 0; i < max && wide[i] != 0; ++i) {
    auto c = static_cast<gunichar>(wide[i]);
    if (!g_unichar_validate(c)) c = 0xFFFD;
    char bytes[6];
    text.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
  }
  return text;
}

class RarHandle {
 public:
  explicit RarHandle(HANDLE h) : h_(h) {}
  ~RarHandle() {
    if (h_) RARCloseArchive(h_);
  }
  RarHandle(const RarHandle&) = delete;
  RarHandle& operator=(const RarHandle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

bool is_error_code(int code) { return code >= ERAR_END_ARCHIVE && code <= ERAR_BAD_PASSWORD; }

}  // namespace

UnpackResult unpack_rar(const GrantedFile& file, const std::string& path,
                        const std::optional<std::string>& password, const UnpackOptions& options) {
  const std::string display = display_name_of(path);
  UnpackResult result;
  auto failed = [&](std::string text) {
    UnpackResult failure;
    failure.error = std::move(text);
    return failure;
  };
  if (password && password->find('\0') != std::string::npos) return failed("ZIP_WRONG_PASSWORD");

  RarCall call;
  if (password) {
    call.has_password = true;
    call.password = wide_of(*password);
  }
  // UnRAR opens the set by name: names that lead to the files checked here.
  RarVolumeFolder volumes(file);
  if (volumes.archive_name().empty()) return failed(open_failed_message(display, volumes.why()));
  RAROpenArchiveDataEx open{};
  // The byte name: the wide name fails for non-ASCII folders in the C locale.
  open.ArcName = const_cast<char*>(volumes.archive_name().c_str());
  open.OpenMode = RAR_OM_EXTRACT;
  open.Callback = on_rar_message;
  open.UserData = reinterpret_cast<LPARAM>(&call);
  RarHandle archive(RAROpenArchiveEx(&open));
  const int open_code = static_cast<int>(open.OpenResult);
  if (!archive.get() || is_error_code(open_code)) {
    return failed(unrar_error_message(open_code, RarPhase::Opening, false, display));
  }
  if ((open.Flags & ROADF_VOLUME) && !(open.Flags & ROADF_FIRSTVOLUME)) {
    return failed(display +
                  " เป็นส่วนต่อของไฟล์ RAR หลายส่วน: ต้องมีไฟล์ส่วนแรก (.part1.rar) อยู่ในโฟลเดอร์เดียวกัน");
  }
  const bool header_flag = password && (open.Flags & ROADF_ENCHEADERS);
  RARSetCallback(archive.get(), on_rar_message, reinterpret_cast<LPARAM>(&call));

  std::uint64_t total = 0;
  PageRoom room(options);
  for (;;) {
    RARHeaderDataEx header{};
    int code = RARReadHeaderEx(archive.get(), &header);
    if (code == ERAR_END_ARCHIVE) break;
    if (code != ERAR_SUCCESS) return failed(unrar_error_message(code, RarPhase::ReadingHeader, header_flag, display));
    const bool entry_flag = password && ((header.Flags & RHDF_ENCRYPTED) || (open.Flags & ROADF_ENCHEADERS));
    auto skip = [&]() -> std::optional<std::string> {
      int r = RARProcessFileW(archive.get(), RAR_SKIP, nullptr, nullptr);
      if (is_error_code(r)) return unrar_error_message(r, RarPhase::Processing, entry_flag, display);
      return std::nullopt;
    };
    if (header.Flags & RHDF_DIRECTORY) {
      if (auto error = skip()) return failed(*error);
      continue;
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(header.UnpSizeHigh) << 32) | header.UnpSize;
    std::optional<std::string> kept = options.keep_name(utf8_of(header.FileNameW, std::size(header.FileNameW)));
    // Every file counts toward the total, also those the filter drops.
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + size;
    if (total > options.max_total_bytes) return failed(size_limit_message(display, options.max_total_bytes));
    if (!kept) {
      if (auto error = skip()) return failed(*error);
      continue;
    }
    if (size > options.max_entry_bytes) {
      if (result.entries.size() >= options.max_entries) {
        result.truncated = true;
        return result;
      }
      result.entries.push_back({std::move(*kept), entry_too_large_message(display)});
      if (auto error = skip()) return failed(*error);
      continue;
    }
    // An entry that does not fit in what the caller can take is still
    // tested (RAR data is read only by unpacking it), but only its first
    // bytes are held, for the DICOM test.
    const bool fits = room.fits(size);
    EntryData data(options, size, !fits);
    call.data = &data;
    call.data_cap = size;
    int tested = RARProcessFileW(archive.get(), RAR_TEST, nullptr, nullptr);
    call.data = nullptr;
    // UnRAR stops at the declared size; data beyond it is refused all the same.
    if (call.overrun) return failed(read_failed_message(display, "entry data longer than its declared size"));
    if (call.spill_failed) return failed(read_failed_message(display, kSpillFailed));
    if (is_error_code(tested)) return failed(unrar_error_message(tested, RarPhase::Processing, entry_flag, display));
    if (!options.accept(data.head())) continue;
    if (result.entries.size() >= options.max_entries) {
      result.truncated = true;
      return result;
    }
    if (fits) {
      room.take(size);
      result.entries.push_back({std::move(*kept), data.keep()});
    } else {
      room.list_over(result, std::move(*kept));
    }
  }
  return result;
}

}  // namespace vx::packed
