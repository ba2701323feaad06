/*
 * Turns the raw stored bytes of one WinZip AES member into its plain contents. open must return Ok
 * before read is called: it consumes the salt and verifier, derives the keys and leaves them in
 * keys_. read then takes the ciphertext in chunks, hashes each, decrypts it in place and copies or
 * inflates it to the output, and last checks the authentication code and the CRC. Both draw on
 * raw_ through read_raw, which counts down raw_left_, so a reader serves a single pass.
 */
#include "winzip_aes.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/nettle-meta.h>
#include <nettle/pbkdf2.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vx::zipfile {
namespace {

constexpr unsigned kIterations = 1000;
constexpr std::size_t kVerifierBytes = 2;
constexpr std::size_t kCodeBytes = 10;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kChunk = 64 * 1024;

const nettle_cipher* cipher_for(unsigned key_bytes) {
  switch (key_bytes) {
    case 16:
      return &nettle_aes128;
    case 24:
      return &nettle_aes192;
    default:
      return &nettle_aes256;
  }
}

}  // namespace

struct WinZipAesReader::Keys {
  const nettle_cipher* cipher;
  std::vector<std::uint8_t> context;
  hmac_sha1_ctx mac;
  std::uint8_t counter[kBlock] = {};
  std::uint8_t stream[kBlock] = {};
  // A full count means no keystream is left over, so the first crypt begins with a new block.
  std::size_t stream_used = kBlock;

  // AES-CTR as WinZip does it: the counter is little-endian and starts at 1.
  void next_counter() {
    // Carries upward from byte 0: FF 00 becomes 00 01, and the loop stops at the first byte that
    // does not wrap to zero.
    for (std::size_t k = 0; k < kBlock && ++counter[k] == 0; ++k) {
    }
  }

  // Uses up the rest of the last keystream block, then whole blocks in batches, then a tail. From
  // a fresh start, 40 bytes take counters 1 and 2 as a batch and counter 3 for the last 8, leaving
  // 8 keystream bytes for the next call.
  void crypt(std::uint8_t* data, std::size_t n) {
    std::size_t i = 0;
    while (i < n && stream_used < kBlock) data[i++] ^= stream[stream_used++];
    constexpr std::size_t kBatchBlocks = 256;
    std::uint8_t counters[kBatchBlocks * kBlock];
    std::uint8_t keystream[kBatchBlocks * kBlock];
    while (n - i >= kBlock) {
      std::size_t blocks = std::min((n - i) / kBlock, kBatchBlocks);
      for (std::size_t b = 0; b < blocks; ++b) {
        next_counter();
        std::memcpy(counters + b * kBlock, counter, kBlock);
      }
      cipher->encrypt(context.data(), blocks * kBlock, keystream, counters);
      for (std::size_t j = 0; j < blocks * kBlock; ++j) data[i + j] ^= keystream[j];
      i += blocks * kBlock;
    }
    if (i < n) {
      next_counter();
      cipher->encrypt(context.data(), kBlock, stream, counter);
      stream_used = 0;
      while (i < n) data[i++] ^= stream[stream_used++];
    }
  }
};

WinZipAesReader::WinZipAesReader(zip_file_t* raw, std::uint64_t raw_size, unsigned key_bits)
    : raw_(raw), raw_left_(raw_size), key_bytes_(key_bits / 8) {}

WinZipAesReader::~WinZipAesReader() { delete keys_; }

bool WinZipAesReader::read_raw(std::uint8_t* into, std::size_t n, std::string& why) {
  if (n > raw_left_) {
    why = "encrypted data shorter than its header says";
    return false;
  }
  std::size_t got = 0;
  // zip_fread may return fewer bytes than asked, so it is repeated until n have arrived.
  while (got < n) {
    zip_int64_t r = zip_fread(raw_, into + got, n - got);
    if (r < 0) {
      why = zip_error_strerror(zip_file_get_error(raw_));
      return false;
    }
    if (r == 0) {
      why = "unexpected end of encrypted data";
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  raw_left_ -= n;
  return true;
}

WinZipAesReader::Opened WinZipAesReader::open(std::string_view password, std::string& why) {
  const std::size_t salt_bytes = key_bytes_ / 2;
  // Also keeps the subtraction of kCodeBytes in read from wrapping. AES-256 needs at least 16 + 2
  // + 10 = 28 bytes.
  if (raw_left_ < salt_bytes + kVerifierBytes + kCodeBytes) {
    why = "encrypted data shorter than its header says";
    return Opened::Damaged;
  }
  std::uint8_t salt[16];
  std::uint8_t verifier[kVerifierBytes];
  if (!read_raw(salt, salt_bytes, why) || !read_raw(verifier, kVerifierBytes, why)) return Opened::Damaged;

  // Holds the cipher key, the MAC key and the verifier in turn: for AES-256, bytes 0-31, 32-63 and
  // 64-65.
  std::vector<std::uint8_t> derived(2 * key_bytes_ + kVerifierBytes);
  pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const std::uint8_t*>(password.data()), kIterations, salt_bytes,
                   salt, derived.size(), derived.data());
  // Two bytes let about one wrong password in 65536 through; the authentication code in read then
  // fails instead.
  if (!memeql_sec(derived.data() + 2 * key_bytes_, verifier, kVerifierBytes)) return Opened::WrongPassword;

  keys_ = new Keys();
  keys_->cipher = cipher_for(key_bytes_);
  keys_->context.resize(keys_->cipher->context_size);
  keys_->cipher->set_encrypt_key(keys_->context.data(), derived.data());
  hmac_sha1_set_key(&keys_->mac, key_bytes_, derived.data() + key_bytes_);
  std::fill(derived.begin(), derived.end(), 0);
  return Opened::Ok;
}

bool WinZipAesReader::read(std::uint16_t method, std::uint64_t declared, std::optional<std::uint32_t> crc,
                           std::vector<std::uint8_t>& out, std::string& why) {
  out.clear();
  out.reserve(declared + 1);
  const char* overrun = "member data longer than its declared size";
  z_stream inflater{};
  const bool deflated = method == ZIP_CM_DEFLATE;
  // Negative window bits select raw deflate, since ZIP members carry no zlib header.
  if (deflated && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) {
    why = "cannot start decompression";
    return false;
  }
  struct EndInflate {
    z_stream* z;
    bool on;
    ~EndInflate() {
      if (on) inflateEnd(z);
    }
  } end_inflate{&inflater, deflated};

  std::vector<std::uint8_t> chunk(kChunk);
  // The last 10 bytes are the authentication code, not ciphertext, and stay unread until the loop
  // is done.
  std::uint64_t cipher_left = raw_left_ - kCodeBytes;
  bool stream_end = !deflated;
  while (cipher_left > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cipher_left, chunk.size()));
    if (!read_raw(chunk.data(), n, why)) return false;
    cipher_left -= n;
    // The code covers the ciphertext, so hashing must come before crypt overwrites the chunk.
    hmac_sha1_update(&keys_->mac, n, chunk.data());
    keys_->crypt(chunk.data(), n);
    if (!deflated) {
      if (out.size() + n > declared) {
        why = overrun;
        return false;
      }
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    if (stream_end) continue;  // bytes after the end of the deflate stream
    inflater.next_in = chunk.data();
    inflater.avail_in = static_cast<uInt>(n);
    while (inflater.avail_in > 0 && !stream_end) {
      // Room for what was declared and one byte more, to notice an overrun.
      std::size_t used = out.size();
      // With 100 bytes declared and 100 written, room is 1; if inflate fills it, the size becomes
      // 101 and the overrun shows.
      std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(declared + 1 - used, kChunk));
      out.resize(used + room);
      inflater.next_out = out.data() + used;
      inflater.avail_out = static_cast<uInt>(room);
      int status = inflate(&inflater, Z_NO_FLUSH);
      out.resize(used + room - inflater.avail_out);
      if (out.size() > declared) {
        why = overrun;
        return false;
      }
      if (status == Z_STREAM_END) {
        stream_end = true;
      } else if (status != Z_OK && !(status == Z_BUF_ERROR && inflater.avail_in == 0)) {
        why = std::string("Zlib error: ") + (inflater.msg ? inflater.msg : "invalid compressed data");
        return false;
      }
    }
  }
  if (!stream_end) {
    why = "Zlib error: unexpected end of compressed data";
    return false;
  }
  std::uint8_t code[kCodeBytes];
  if (!read_raw(code, kCodeBytes, why)) return false;
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  hmac_sha1_digest(&keys_->mac, sizeof digest, digest);
  // Only the first 10 of the 20 digest bytes are stored. By now out already holds the decrypted
  // data, so callers must go by the result, not by out.
  if (!memeql_sec(digest, code, kCodeBytes)) {
    why = "authentication code mismatch";
    return false;
  }
  // A zero CRC counts as not given, because AE-2 members store zero there and rely on the
  // authentication code.
  if (crc && *crc != 0) {
    uLong sum = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < out.size(); at += kChunk) {
      uInt n = static_cast<uInt>(std::min(out.size() - at, kChunk));
      sum = crc32(sum, out.data() + at, n);
    }
    if (sum != *crc) {
      why = "CRC error";
      return false;
    }
  }
  return true;
}

}  // namespace vx::zipfile
