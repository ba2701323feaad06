#include "character_sets.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace vx::dimse {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kEscape = 0x1B;

// How the bytes of a graphic set are handed to the converter.
enum class Form {
  Ascii,          // G0 bytes as they are
  TwoByteG0,      // pairs of 0x21..0x7E, moved to the upper half (EUC-JP's JIS X 0208)
  TwoByteG0Ss3,   // the same after single shift 3 (EUC-JP's JIS X 0212)
  OneByteG1,      // one upper-half byte per character
  TwoByteG1,      // pairs of upper-half bytes (EUC-KR, EUC-CN)
};

struct GraphicSet {
  std::string_view term;    // the defined term in its ISO 2022 form
  std::string_view escape;  // the bytes after ESC that designate the set
  bool upper;               // designated to G1; else to G0
  Form form;
  const char* encoding;     // the converter's name for the bytes handed over
};

constexpr GraphicSet kSets[] = {
    {"ISO 2022 IR 6", "(B", false, Form::Ascii, nullptr},
    {"ISO 2022 IR 14", "(J", false, Form::Ascii, nullptr},  // JIS X 0201 romaji, read as ASCII
    {"ISO 2022 IR 87", "$B", false, Form::TwoByteG0, "EUC-JP"},
    {"ISO 2022 IR 159", "$(D", false, Form::TwoByteG0Ss3, "EUC-JP"},
    {"ISO 2022 IR 13", ")I", true, Form::OneByteG1, "SHIFT_JIS"},  // half-width katakana
    {"ISO 2022 IR 149", "$)C", true, Form::TwoByteG1, "EUC-KR"},
    {"ISO 2022 IR 58", "$)A", true, Form::TwoByteG1, "EUC-CN"},
    {"ISO 2022 IR 100", "-A", true, Form::OneByteG1, "ISO-8859-1"},
    {"ISO 2022 IR 101", "-B", true, Form::OneByteG1, "ISO-8859-2"},
    {"ISO 2022 IR 109", "-C", true, Form::OneByteG1, "ISO-8859-3"},
    {"ISO 2022 IR 110", "-D", true, Form::OneByteG1, "ISO-8859-4"},
    {"ISO 2022 IR 144", "-L", true, Form::OneByteG1, "ISO-8859-5"},
    {"ISO 2022 IR 127", "-G", true, Form::OneByteG1, "ISO-8859-6"},
    {"ISO 2022 IR 126", "-F", true, Form::OneByteG1, "ISO-8859-7"},
    {"ISO 2022 IR 138", "-H", true, Form::OneByteG1, "ISO-8859-8"},
    {"ISO 2022 IR 148", "-M", true, Form::OneByteG1, "ISO-8859-9"},
    {"ISO 2022 IR 203", "-b", true, Form::OneByteG1, "ISO-8859-15"},
    {"ISO 2022 IR 166", "-T", true, Form::OneByteG1, "TIS-620"},
};
constexpr const GraphicSet* kAscii = &kSets[0];
// Upper-half bytes with no set designated for them.
constexpr GraphicSet kLatin1Reading = {"", "", true, Form::OneByteG1, "ISO-8859-1"};

// Character sets that take no code extensions: the whole value in one encoding.
struct WholeValueSet {
  std::string_view term;
  const char* encoding;
};
constexpr WholeValueSet kWholeValueSets[] = {
    {"ISO_IR 192", nullptr},  // UTF-8, checked here: the converter lets five- and six-byte forms through
    {"GB18030", "GB18030"},
    {"GBK", "GBK"},
    // JIS X 0201 alone; archives write Shift_JIS kanji under it, a superset.
    {"ISO_IR 13", "SHIFT_JIS"},
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> character_set_values(std::string_view text) {
  std::vector<std::string> values;
  for (;;) {
    std::size_t end = text.find('\\');
    values.emplace_back(trim(text.substr(0, end)));
    if (end == std::string_view::npos) return values;
    text.remove_prefix(end + 1);
  }
}

// "ISO_IR 100" and "ISO 2022 IR 100" name the same graphic set.
const GraphicSet* graphic_set(const std::string& term) {
  std::string iso2022 = term.rfind("ISO_IR ", 0) == 0 ? "ISO 2022 IR " + term.substr(7) : term;
  if (term.empty() || iso2022 == "ISO 2022 IR 192") return nullptr;
  for (const GraphicSet& set : kSets) {
    if (set.term == iso2022) return &set;
  }
  return nullptr;
}

const GraphicSet* designated_by(std::string_view escape) {
  for (const GraphicSet& set : kSets) {
    if (set.escape == escape) return &set;
  }
  return nullptr;
}

class Iconv {
 public:
  explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Appends the bytes converted to UTF-8; each unit of `unit` bytes that the
// encoding cannot read becomes U+FFFD.
void convert(const char* encoding, std::string& bytes, std::size_t unit, std::string& out) {
  Iconv cd(encoding);
  if (!cd.ok()) {
    for (std::size_t i = 0; i < bytes.size(); i += unit) out += kReplacement;
    return;
  }
  char* in = bytes.data();
  std::size_t left = bytes.size();
  std::vector<char> buffer(4 * left + 16);
  while (left > 0) {
    char* o = buffer.data();
    std::size_t room = buffer.size();
    std::size_t result = iconv(cd.get(), &in, &left, &o, &room);
    out.append(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      std::size_t skip = std::min(unit, left);
      in += skip;
      left -= skip;
      out += kReplacement;
    }
  }
}

// The length of the well-formed UTF-8 character at s[i], or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  auto tail = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return tail(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
    return at(1) >= low && at(1) <= high && tail(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= low && at(1) <= high && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

void append_checked_utf8(std::string_view raw, std::string& out) {
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t n = utf8_length(raw, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out += raw.substr(i, n);
      i += n;
    }
  }
}

// Collects the bytes of consecutive characters of one encoding and converts
// them together.
class Output {
 public:
  void ascii(char c) {
    flush();
    out_ += c;
  }
  void bytes(const char* encoding, std::size_t unit, std::string_view b) {
    if (encoding != encoding_ || unit != unit_) flush();
    encoding_ = encoding;
    unit_ = unit;
    pending_ += b;
  }
  void replacement() {
    flush();
    out_ += kReplacement;
  }
  std::string finish() {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    if (!pending_.empty()) convert(encoding_, pending_, unit_, out_);
    pending_.clear();
  }
  std::string out_;
  std::string pending_;
  const char* encoding_ = nullptr;
  std::size_t unit_ = 1;
};

bool is_delimiter(unsigned char b, Delimiters delimiters) {
  if (b == '\r' || b == '\n' || b == '\f' || b == '\t') return true;
  if (delimiters == Delimiters::None) return false;
  if (b == '\\') return true;
  return delimiters == Delimiters::PersonName && (b == '^' || b == '=');
}

struct Designations {
  const GraphicSet* g0 = kAscii;
  const GraphicSet* g1 = nullptr;
};

// The sets in force at the start of a value and after each delimiter: those
// of the first value. Under a default first value, archives put Korean and
// Thai text in the upper half with one designation at the start of the
// value or none at all: the upper half then starts in the first upper-half
// set declared.
Designations initial_designations(const std::vector<std::string>& values) {
  Designations d;
  const GraphicSet* first = graphic_set(values[0]);
  if (first && first->upper) d.g1 = first;
  if (!values[0].empty() && first != kAscii) return d;
  for (std::size_t i = 1; i < values.size() && !d.g1; ++i) {
    const GraphicSet* later = graphic_set(values[i]);
    if (later && later->upper) d.g1 = later;
  }
  return d;
}

// The length of the escape sequence at raw[i]: ESC, its intermediate bytes
// and its final byte, as far as the value holds them.
std::size_t escape_length(std::string_view raw, std::size_t i) {
  auto in = [&](std::size_t j, unsigned char low, unsigned char high) {
    return j < raw.size() && static_cast<unsigned char>(raw[j]) >= low && static_cast<unsigned char>(raw[j]) <= high;
  };
  std::size_t j = i + 1;
  while (in(j, 0x20, 0x2F)) ++j;
  if (in(j, 0x30, 0x7E)) ++j;
  return j - i;
}

std::string decode_code_extensions(std::string_view raw, const std::vector<std::string>& values, Delimiters delimiters) {
  const Designations initial = initial_designations(values);
  Designations now = initial;
  Output out;
  for (std::size_t i = 0; i < raw.size();) {
    auto b = static_cast<unsigned char>(raw[i]);
    if (b == kEscape) {
      std::size_t length = escape_length(raw, i);
      const GraphicSet* set = designated_by(raw.substr(i + 1, length - 1));
      if (set) {
        (set->upper ? now.g1 : now.g0) = set;
      } else {
        out.replacement();
      }
      i += length;
      continue;
    }
    if (b < 0x80) {
      bool two_byte = now.g0->form == Form::TwoByteG0 || now.g0->form == Form::TwoByteG0Ss3;
      if (!two_byte || b <= 0x20 || b == 0x7F) {
        if (is_delimiter(b, delimiters)) now = initial;
        out.ascii(static_cast<char>(b));
        ++i;
        continue;
      }
      auto second = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
      if (second < 0x21 || second > 0x7E) {
        out.replacement();
        ++i;
        continue;
      }
      std::string unit;
      if (now.g0->form == Form::TwoByteG0Ss3) unit += '\x8F';
      unit += static_cast<char>(b | 0x80);
      unit += static_cast<char>(second | 0x80);
      out.bytes(now.g0->encoding, unit.size(), unit);
      i += 2;
      continue;
    }
    const GraphicSet* g1 = now.g1 ? now.g1 : &kLatin1Reading;
    if (g1->form == Form::TwoByteG1) {
      auto second = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
      if (second < 0x80) {
        out.replacement();
        ++i;
        continue;
      }
      out.bytes(g1->encoding, 2, raw.substr(i, 2));
      i += 2;
      continue;
    }
    out.bytes(g1->encoding, 1, raw.substr(i, 1));
    ++i;
  }
  return out.finish();
}

}  // namespace

std::string decode_declared_text(std::string_view raw, std::string_view character_set, Delimiters delimiters) {
  bool plain = true;
  for (char c : raw) plain &= static_cast<unsigned char>(c) < 0x80 && c != kEscape;
  if (plain) return std::string(raw);

  std::vector<std::string> values = character_set_values(character_set);
  // ISO_IR 13 followed by code extensions reads by their rules (katakana in G1).
  const bool extended = values.size() > 1;
  for (const WholeValueSet& whole : kWholeValueSets) {
    if (values[0] == whole.term && !(extended && whole.term == "ISO_IR 13")) {
      std::string out;
      if (whole.encoding) {
        std::string bytes(raw);
        convert(whole.encoding, bytes, 1, out);
      } else {
        append_checked_utf8(raw, out);
      }
      return out;
    }
  }
  return decode_code_extensions(raw, values, delimiters);
}

}  // namespace vx::dimse
