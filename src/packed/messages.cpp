/*
 * Builds the texts shown when an archive cannot be opened or unpacked. unrar_error_message first
 * picks out password problems and absent volumes, and wraps the remaining codes in the general
 * read failure. "ZIP_PASSWORD" and "ZIP_WRONG_PASSWORD" are returned bare, without the archive's
 * name.
 */
#include "packed_parts.h"

namespace vx::packed {
namespace {

std::string code_text(int code, RarPhase phase) {
  switch (code) {
    case 10:
      return "Archive end";
    case 11:
      return "Not enough memory";
    case 12:
      // The same code means different damage depending on how far the reading had come, so the
      // phase chooses the text.
      return phase == RarPhase::Opening         ? "Archive header damaged"
             : phase == RarPhase::ReadingHeader ? "File header damaged"
                                                : "File CRC error";
    case 13:
      return "Not a RAR archive";
    case 14:
      return phase == RarPhase::Opening ? "Unknown encryption" : "Unknown archive format";
    case 15:
      return "Could not open archive";
    case 16:
      return "Could not create file";
    case 17:
      return "Could not close file";
    case 18:
      return "Read error";
    case 19:
      return "Write error";
    case 20:
      return "Archive comment was truncated to fit to buffer";
    case 23:
      return "Cannot open file source for reference record";
    default:
      return "Unknown error";
  }
}

}  // namespace

std::string size_limit_message(std::string_view display_name, std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1ull << 20;
  constexpr std::uint64_t kGiB = 1ull << 30;
  // Whole-number division rounds down: 512 MiB reads "512 MB", and 1.5 GiB reads "1 GB".
  std::string amount = limit < kGiB ? std::to_string(limit / kMiB) + " MB" : std::to_string(limit / kGiB) + " GB";
  return std::string(display_name) + " ใหญ่เกินไป: ข้อมูลข้างในเกิน " + amount;
}

std::string entry_too_large_message(std::string_view display_name) {
  return "ไฟล์ใน " + std::string(display_name) + " ใหญ่เกินไป";
}

std::string read_failed_message(std::string_view display_name, std::string_view why) {
  return "อ่านไฟล์ " + std::string(display_name) + " ไม่ได้: " + std::string(why);
}

std::string open_failed_message(std::string_view display_name, std::string_view why) {
  return "เปิดไฟล์ " + std::string(display_name) + " ไม่ได้: " + std::string(why);
}

std::string unrar_error_message(int code, RarPhase phase, bool password_flag, std::string_view display_name) {
  if (code == 22) return "ZIP_PASSWORD";
  if (code == 24) return "ZIP_WRONG_PASSWORD";
  // Must come before the general case: with the password flag set, code 12 is reported as a wrong
  // password and not as damaged data.
  if (code == 12 && password_flag) return "ZIP_WRONG_PASSWORD";
  // Once the archive itself is open, a failed open concerns the next volume, so the text names the
  // parts that must lie in one folder. While Opening, code 15 falls through to "Could not open
  // archive".
  if (code == 15 && phase != RarPhase::Opening) {
    return "ไม่พบไฟล์ส่วนถัดไปของ " + std::string(display_name) +
           ": ไฟล์ RAR ทุกส่วน (.part1.rar, .part2.rar …) ต้องอยู่ในโฟลเดอร์เดียวกัน";
  }
  return read_failed_message(display_name, code_text(code, phase));
}

}  // namespace vx::packed
