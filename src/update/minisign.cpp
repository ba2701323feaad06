/*
 * Checks a downloaded package against a minisign signature and public key. Both inputs carry two
 * layers of base64: the outer one yields the file's text, and the key or signature lines inside
 * are decoded again. verify_minisign starts libsodium, parses both files, compares the key ids,
 * and then verifies the package's signature and the one over the trusted comment. The first
 * failure ends the check with its reason.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace vx::update {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space is part of the prefix, because what follows it is the signed comment byte for
// byte.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using KeyId = std::array<std::uint8_t, kKeyIdBytes>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// Filled by parse_signature. `prehashed` decides whether `sig` covers the package's hash or its
// bytes; `global_sig` covers `sig` and the trusted comment.
struct Signature {
  bool prehashed = false;
  KeyId id{};
  std::array<std::uint8_t, crypto_sign_BYTES> sig{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_sig{};
};

// Decodes standard base64; whitespace is allowed only where `ignore` says.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text, const char* ignore) {
  // Room for three bytes per four characters, plus three for an incomplete group: 10 characters
  // reserve 9 bytes. The vector is cut to the real length after decoding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With a null end pointer, characters left over after the base64 make the call fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits at LF or CRLF. Empty lines at the end are dropped but inner ones kept, so the callers'
// line counts stay strict. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Minisign shows key ids as the hexadecimal of a little-endian number.
std::string key_id_text(const KeyId& id) {
  std::string out;
  char digits[3];
  // Runs from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    out += digits;
  }
  return out;
}

std::optional<PublicKey> parse_public_key(std::string_view base64_file) {
  auto file = from_base64(base64_file, " \t\r\n");
  if (!file) return std::nullopt;
  // Kept in a variable of its own because `lines` holds views into it.
  std::string text = text_of(*file);
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  auto raw = from_base64(lines[1], nullptr);
  // The key line decodes to 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
  // The exact size makes the indexing and copies below stay in range.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy_n(raw->begin() + 2, kKeyIdBytes, key.id.begin());
  std::copy_n(raw->begin() + 2 + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES, key.key.begin());
  return key;
}

// Fills `out` or gives the reason the signature file cannot be read.
std::string parse_signature(std::string_view base64_file, Signature& out) {
  auto file = from_base64(base64_file, " \t\r\n");
  if (!file) return "the signature is not valid base64";
  std::string text = text_of(*file);
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return "the signature is not a minisign signature file";
  }
  auto raw = from_base64(lines[1], nullptr);
  // Here it is 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) return "the signature line cannot be decoded";
  if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) return "the signature uses an unknown algorithm";
  // An upper-case "D" marks a signature over the hash, a lower-case "d" one over the package
  // itself.
  out.prehashed = (*raw)[1] == 'D';
  std::copy_n(raw->begin() + 2, kKeyIdBytes, out.id.begin());
  std::copy_n(raw->begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, out.sig.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = from_base64(lines[3], nullptr);
  // At this point `out` is already partly filled, so a caller must not use it after an error.
  if (!global || global->size() != crypto_sign_BYTES) return "the trusted comment's signature cannot be decoded";
  std::copy(global->begin(), global->end(), out.global_sig.begin());
  return {};
}

}  // namespace

std::string verify_minisign(std::span<const std::uint8_t> package, std::string_view signature_base64,
                            std::string_view pubkey_base64) {
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return "cannot check the signature: the crypto library did not start";
  auto key = parse_public_key(pubkey_base64);
  if (!key) return "cannot check the signature: the update public key is not a minisign public key";
  Signature sig;
  if (std::string error = parse_signature(signature_base64, sig); !error.empty()) return error;
  // Comparing ids first gives a message that names both keys, instead of a plain mismatch. The ids
  // prove nothing; the checks below do.
  if (sig.id != key->id) {
    return "the signature was made with key " + key_id_text(sig.id) + ", not with the update key " +
           key_id_text(key->id);
  }

  bool valid;
  if (sig.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    // An unkeyed BLAKE2b hash at its full 64 bytes. Length and missing key must match what the
    // signer used, or no signature would verify.
    crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(sig.sig.data(), hash.data(), hash.size(), key->key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(sig.sig.data(), package.data(), package.size(), key->key.data()) == 0;
  }
  if (!valid) return "the signature does not match the downloaded package";

  // The global signature covers the 64 signature bytes followed directly by the comment text,
  // without its prefix. A comment moved over from another signature therefore fails.
  std::vector<std::uint8_t> signed_comment(sig.sig.begin(), sig.sig.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_sig.data(), signed_comment.data(), signed_comment.size(),
                                  key->key.data()) != 0) {
    return "the trusted comment's signature does not verify";
  }
  return {};
}

}  // namespace vx::update
