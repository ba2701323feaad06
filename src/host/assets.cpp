/*
 * Finds the embedded file for a request path, names its content type and unpacks its brotli
 * stream; it also supplies the notices text and the page's security policy. The functions share no
 * state. A lookup returns a pointer into the caller's table, valid as long as that table is.
 */
#include "assets.h"

#include <brotli/decode.h>

// Defined by the program's notices object; absent (null) in builds without it.
extern "C" {
// Weak, so a program that does not define these symbols still links.
extern const char vx_notices_begin[] __attribute__((weak));
extern const char vx_notices_end[] __attribute__((weak));
}

namespace vx::host {
namespace {

const embed::EmbeddedFile* find_key(std::span<const embed::EmbeddedFile> files, std::string_view key) {
  for (const auto& f : files) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

}  // namespace

// "/a" tries "/a", "/a.html", "/a/index.html" and "/index.html" in turn. Null comes back only when
// the table lacks the entry document too, so a result does not prove that the path itself exists.
const embed::EmbeddedFile* find_asset(std::span<const embed::EmbeddedFile> files, std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) p = "index.html";
  for (const std::string& candidate : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    if (auto* f = find_key(files, "/" + candidate)) return f;
  }
  return nullptr;
}

std::string_view content_type_of(std::string_view key) {
  auto ends = [&](std::string_view suffix) { return key.ends_with(suffix); };
  if (ends(".html")) return "text/html; charset=utf-8";
  // The whole ending is compared, so ".json" is not taken for ".js", and "x.js.map" is served as
  // JSON.
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".json") || ends(".map")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".ttf")) return "font/ttf";
  return "application/octet-stream";
}

std::optional<Bytes> decompress_asset(const embed::EmbeddedFile& file) {
  Bytes plain(file.plain_size);
  std::size_t size = plain.size();
  // `size` goes in as the room available and comes out as the bytes written. A stream that needs
  // more room fails, and one that yields less is caught by the comparison.
  if (BrotliDecoderDecompress(file.size, file.data, &size, plain.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.plain_size) {
    return std::nullopt;
  }
  return plain;
}

std::string_view program_notices() {
  if (vx_notices_begin == nullptr || vx_notices_end == nullptr) return {};
  // The length is the distance between the two symbols, so the text needs no terminator.
  return {vx_notices_begin, static_cast<std::size_t>(vx_notices_end - vx_notices_begin)};
}

// 'wasm-unsafe-eval' lets WebAssembly compile without allowing JavaScript's eval. The literals
// join into one header value, so each directive needs its own semicolon before the next.
std::string_view content_security_policy() {
  // Scripts and workers only from the program's own origin, WebAssembly
  // allowed, no remote connections. Styles may be set inline by the page.
  return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; "
         "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
         "media-src 'self' blob:; connect-src 'self' data: blob:; frame-src 'self' blob:; "
         "object-src 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace vx::host
