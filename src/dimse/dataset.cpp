/*
 * Translates between encoded DICOM data sets and plain strings with DCMTK. Reading, key encoding
 * and re-encoding first resolve the transfer syntax UID through xfer_of, then pass through
 * read_dataset or write_dataset, where transferInit and transferEnd must bracket the transfer.
 * Text leaves an Identifier as UTF-8 along one of two paths: decoded by the declared character
 * set, or read as Latin-1 and handed to repair_thai. A data set that cannot be read or written
 * raises Failure, while an absent value gives an empty string.
 */
#include "dataset.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "character_sets.h"
#include "failure.h"

namespace vx::dimse {
namespace {

// Only the end is stripped. DICOM pads odd-length UIDs with a NUL, so "1.2.840.10008.1.2" (17
// characters) arrives as 18 bytes and must lose the last one before it is compared or looked up.
std::string strip_padding(std::string s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.pop_back();
  }
  return s;
}

E_TransferSyntax xfer_of(const std::string& uid) {
  std::string clean = strip_padding(uid);
  // The message carries the UID as given, not the stripped copy.
  if (clean.empty()) throw Failure("transfer syntax ที่ไม่รู้จัก: " + uid);
  DcmXfer xfer(clean.c_str());
  if (xfer.getXfer() == EXS_Unknown) throw Failure("transfer syntax ที่ไม่รู้จัก: " + uid);
  return xfer.getXfer();
}

// Writes through a fixed 64 KiB buffer. When it fills up, write returns EC_StreamNotifyClient,
// drain moves the bytes to out, and the next write resumes where the last one stopped; calling
// transferInit inside the loop would lose that position.
Bytes write_dataset(DcmDataset& ds, E_TransferSyntax xfer) {
  Bytes out;
  std::vector<std::uint8_t> chunk(1 << 16);
  DcmOutputBufferStream stream(chunk.data(), chunk.size());
  auto drain = [&] {
    void* data = nullptr;
    offile_off_t length = 0;
    stream.flushBuffer(data, length);
    auto* p = static_cast<std::uint8_t*>(data);
    if (length > 0) out.insert(out.end(), p, p + length);
  };
  ds.transferInit();
  // This starting value only serves to enter the loop the first time.
  OFCondition status = EC_StreamNotifyClient;
  while (status == EC_StreamNotifyClient) {
    status = ds.write(stream, xfer, EET_ExplicitLength, nullptr);
    drain();
  }
  ds.transferEnd();
  if (status.bad()) throw Failure(std::string("cannot write the data set: ") + status.text());
  // A deflating stream can still hold compressed bytes after the last write, so it is flushed and
  // drained once more.
  stream.flush();
  drain();
  return out;
}

std::unique_ptr<DcmDataset> read_dataset(std::span<const std::uint8_t> bytes, E_TransferSyntax xfer) {
  auto ds = std::make_unique<DcmDataset>();
  DcmInputBufferStream stream;
  // setBuffer keeps a pointer, not a copy, so the bytes must stay alive until the read is over.
  stream.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
  // Declares the input complete; otherwise DCMTK would take the last byte as a pause with more to
  // follow.
  stream.setEos();
  ds->transferInit();
  OFCondition status = ds->read(stream, xfer, EGL_noChange);
  ds->transferEnd();
  if (status.bad()) throw Failure(std::string("cannot read the data set: ") + status.text());
  return ds;
}

// Decodes one UTF-8 code point at i (advancing i); invalid bytes give U+FFFD.
std::uint32_t next_code_point(const std::string& s, std::size_t& i) {
  auto b = static_cast<std::uint8_t>(s[i]);
  // The top bits of the lead byte give the length: 0xE0 >> 4 is 14, so n is 3. A stray
  // continuation byte such as 0x80 matches no case and gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    // Advancing by one byte keeps the callers' loops moving and lets decoding resume at the next
    // byte, even after a sequence cut off by the end of the string.
    ++i;
    return 0xFFFD;
  }
  std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  // Each further byte adds six bits: E0 B8 81 gives 0, then 0x38, then 0xE01.
  for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Works on code points because white space such as U+3000 takes several bytes. Each point is kept
// with its byte offset, so the middle is copied untouched: " a " has offsets 0, 1 and 2, and bytes
// 1 up to 2 remain.
std::string trim_white_space(const std::string& s) {
  std::vector<std::pair<std::size_t, std::uint32_t>> points;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    points.emplace_back(at, next_code_point(s, i));
  }
  std::size_t first = 0, last = points.size();
  while (first < last && is_white_space(points[first].second)) ++first;
  while (last > first && is_white_space(points[last - 1].second)) --last;
  if (first == last) return {};
  std::size_t begin = points[first].first;
  std::size_t end = last < points.size() ? points[last].first : s.size();
  return s.substr(begin, end - begin);
}

Delimiters delimiters_of(DcmEVR vr) {
  if (vr == EVR_PN) return Delimiters::PersonName;
  // A backslash in these types is ordinary text, not a separator between values.
  if (vr == EVR_LT || vr == EVR_ST || vr == EVR_UT) return Delimiters::None;
  return Delimiters::Values;
}

std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  // A Latin-1 byte needs at most two bytes in UTF-8.
  out.reserve(s.size() * 2);
  for (unsigned char c : s) append_utf8(out, c);
  return out;
}

}  // namespace

std::string transfer_syntax_by_uid(const std::string& uid) {
  // Called for its exception alone; the returned enum is not needed.
  xfer_of(uid);
  return strip_padding(uid);
}

bool is_known_transfer_syntax(const std::string& uid) {
  std::string clean = strip_padding(uid);
  return !clean.empty() && DcmXfer(clean.c_str()).getXfer() != EXS_Unknown;
}

Bytes encode_keys(const std::vector<Key>& keys, const std::string& transfer_syntax) {
  E_TransferSyntax xfer = xfer_of(transfer_syntax);
  DcmDataset ds;
  for (const Key& key : keys) {
    DcmTag tag(key.group, key.element, DcmVR(key.vr));
    // OFTrue lets a repeated tag replace the earlier element instead of failing.
    OFCondition status = ds.putAndInsertString(tag, key.value.c_str(), OFTrue);
    if (status.bad()) throw Failure(std::string("cannot encode the identifier: ") + status.text());
  }
  return write_dataset(ds, xfer);
}

struct Identifier::Impl {
  std::unique_ptr<DcmDataset> dataset;
  // Kept apart from the string, so a character set element that is present but empty still counts
  // as declared.
  bool declares_character_set = false;
  std::string character_set;  // the raw value of (0008,0005), values joined by "\"
};

Identifier::Identifier(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Identifier::Identifier(Identifier&&) noexcept = default;
Identifier& Identifier::operator=(Identifier&&) noexcept = default;
Identifier::~Identifier() = default;

Identifier Identifier::read(std::span<const std::uint8_t> bytes, const std::string& transfer_syntax) {
  auto impl = std::make_unique<Impl>();
  impl->dataset = read_dataset(bytes, xfer_of(transfer_syntax));
  // OFFalse limits the search to the top level; a character set inside a sequence item does not
  // count.
  impl->declares_character_set = impl->dataset->tagExists(DCM_SpecificCharacterSet, OFFalse);
  if (impl->declares_character_set) {
    OFString value;
    impl->dataset->findAndGetOFStringArray(DCM_SpecificCharacterSet, value, OFFalse);
    impl->character_set.assign(value.c_str(), value.length());
  }
  return Identifier(std::move(impl));
}

std::string Identifier::text(std::uint16_t group, std::uint16_t element) const {
  DcmElement* found = nullptr;
  if (impl_->dataset->findAndGetElement(DcmTagKey(group, element), found, OFFalse).bad() || !found) return {};
  // Sequences are not leaves and have no single text value.
  if (!found->isLeaf()) return {};
  OFString value;
  if (found->getOFStringArray(value).bad()) return {};
  std::string raw(value.c_str(), value.length());
  while (!raw.empty() && (raw.back() == '\0' || raw.back() == ' ')) raw.pop_back();
  if (impl_->declares_character_set) {
    return trim_white_space(decode_declared_text(raw, impl_->character_set, delimiters_of(found->ident())));
  }
  // Without a declared character set, each byte first becomes the code point of the same number:
  // 0xA1 becomes U+00A1, which repair_thai then moves to U+0E01.
  return repair_thai(trim_white_space(latin1_to_utf8(raw)));
}

// The range maps 0xA1 to U+0E01 and 0xFB to U+0E5B. Text that already holds Thai has code points
// above 0xFF and returns unchanged, so a second call does no harm. Accented Latin letters in the
// range move as well, so apply it only to text of undeclared encoding.
std::string repair_thai(const std::string& utf8) {
  std::vector<std::uint32_t> points;
  bool movable = false;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = next_code_point(utf8, i);
    if (cp > 0xFF) return utf8;
    movable |= cp >= 0xA1 && cp <= 0xFB;
    points.push_back(cp);
  }
  if (!movable) return utf8;
  std::string out;
  for (std::uint32_t cp : points) append_utf8(out, cp >= 0xA1 && cp <= 0xFB ? cp + 0x0D60 : cp);
  return out;
}

Bytes reencode(std::span<const std::uint8_t> data, const std::string& from, const std::string& to) {
  E_TransferSyntax source = xfer_of(from);
  // Both UIDs are resolved before parsing, so an unknown target fails without reading the data.
  E_TransferSyntax target = xfer_of(to);
  auto ds = read_dataset(data, source);
  return write_dataset(*ds, target);
}

FileMeta read_file_meta(std::span<const std::uint8_t> bytes) {
  DcmMetaInfo meta;
  DcmInputBufferStream stream;
  stream.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
  stream.setEos();
  meta.transferInit();
  OFCondition status = meta.read(stream, EXS_Unknown, EGL_noChange);  // the reader detects the encoding itself
  meta.transferEnd();
  if (status.bad()) throw Failure(std::string("cannot read the file meta information: ") + status.text());
  auto get = [&](const DcmTagKey& tag) {
    OFString value;
    // The result is not checked: an absent element leaves the value empty, and the caller gets an
    // empty field.
    meta.findAndGetOFStringArray(tag, value);
    return strip_padding(std::string(value.c_str(), value.length()));
  };
  return FileMeta{get(DCM_MediaStorageSOPClassUID), get(DCM_MediaStorageSOPInstanceUID), get(DCM_TransferSyntaxUID)};
}

}  // namespace vx::dimse
