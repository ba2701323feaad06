// Person names in each character set: the DICOM standard's Japanese,
// Korean and Chinese examples byte for byte, names in the single-byte sets,
// and the escape sequences to write more text like them.
#pragma once

#include <string>

namespace vx::dimse::text_examples {

inline const std::string kEsc = "\x1B";
// JIS X 0208 designated to G0 (ESC $ B), then G0 back to ASCII or, with "(J", to JIS X 0201 romaji.
inline std::string jis(const std::string& codes, const std::string& back = "(B") {
  return kEsc + "$B" + codes + kEsc + back;
}
// KS X 1001 and GB 2312 designated to G1.
inline std::string ksx(const std::string& codes) { return kEsc + "$)C" + codes; }
inline std::string gb(const std::string& codes) { return kEsc + "$)A" + codes; }

inline const std::string kYamada = "\x3B\x33\x45\x44", kTarou = "\x42\x40\x4F\x3A";
inline const std::string kYamadaKana = "\x24\x64\x24\x5E\x24\x40", kTarouKana = "\x24\x3F\x24\x6D\x24\x26";

inline const std::string kLatin1 = "Buc^J\xE9r\xF4me";                            // ISO_IR 100
inline const std::string kThai = "\xCA\xC1\xAA\xD2\xC2^\xE3\xA8\xB4\xD5";          // ISO_IR 166: สมชาย^ใจดี
inline const std::string kUtf8 = "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1=";  // ISO_IR 192
inline const std::string kGb18030 = "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=";    // GB18030
// \ISO 2022 IR 87
inline const std::string kJapanese =
    "Yamada^Tarou=" + jis(kYamada) + "^" + jis(kTarou) + "=" + jis(kYamadaKana) + "^" + jis(kTarouKana);
// ISO 2022 IR 13\ISO 2022 IR 87
inline const std::string kJapaneseHalfWidth = "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=" + jis(kYamada, "(J") + "^" +
                                              jis(kTarou, "(J") + "=" + jis(kYamadaKana, "(J") + "^" +
                                              jis(kTarouKana, "(J");
// \ISO 2022 IR 149
inline const std::string kKorean = "Hong^Gildong=" + ksx("\xFB\xF3") + "^" + ksx("\xD1\xCE\xD4\xD7") + "=" +
                                   ksx("\xC8\xAB") + "^" + ksx("\xB1\xE6\xB5\xBF");
// \ISO 2022 IR 58
inline const std::string kChinese = "Zhang^XiaoDong=" + gb("\xD5\xC5") + "^" + gb("\xD0\xA1\xB6\xAB") + "=";

}  // namespace vx::dimse::text_examples
