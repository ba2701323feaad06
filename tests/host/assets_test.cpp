/*
 * Checks how a requested path finds its embedded page file, which content type it gets and whether
 * its bytes survive compression. Lookup runs on a small table of bare keys, while the comparison
 * with the built page walks the real embedded table and the page folder on disk. That folder must
 * therefore be the one the table was made from.
 */
#include "assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::host {
namespace {

const embed::EmbeddedFile kTable[] = {
    {"/index.html", nullptr, 0, 0},
    {"/EULA.html", nullptr, 0, 0},
    {"/docs/index.html", nullptr, 0, 0},
    {"/assets/a.js", nullptr, 0, 0},
};

TEST(Assets, LookupOrder) {
  // An exact key is found as it is, a missing ending is filled in with .html or /index.html, and
  // anything else gets the start page. Case counts, so /ASSETS/a.js falls through to it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "/index.html"},           {"", "/index.html"},          {"/EULA", "/EULA.html"},
      {"/EULA.html", "/EULA.html"},   {"/docs", "/docs/index.html"}, {"/assets/a.js", "/assets/a.js"},
      {"/no/such/file", "/index.html"}, {"/ASSETS/a.js", "/index.html"},
  };
  for (auto [path, key] : cases) {
    const auto* f = find_asset(kTable, path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->key, key) << path;
  }
}

TEST(Assets, ContentTypes) {
  EXPECT_EQ(content_type_of("/pdfjs-wasm/openjpeg.wasm"), "application/wasm");
  EXPECT_EQ(content_type_of("/assets/index-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_of("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_of("/THIRD-PARTY-NOTICES.txt"), "text/plain; charset=utf-8");
}

// Every embedded file decompresses to exactly the bytes of the built page.
TEST(Assets, EmbeddedTableMatchesTheBuiltPage) {
  std::filesystem::path dist = VELUMIX_PAGE_DIR;
  std::size_t count = 0;
  for (const auto& file : embed::files()) {
    auto plain = decompress_asset(file);
    ASSERT_TRUE(plain.has_value()) << file.key;
    // The leading slash is cut off, since joining an absolute path would discard the page folder.
    std::ifstream in(dist / std::string(file.key.substr(1)), std::ios::binary);
    std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(std::string(plain->begin(), plain->end()) == expected) << file.key;  // no dump of megabytes
    ++count;
  }
  std::size_t on_disk = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dist)) on_disk += e.is_regular_file();
  // Equal counts show that no file on disk was left out of the table, which the loop above cannot
  // notice.
  EXPECT_EQ(count, on_disk);
  EXPECT_NE(find_asset(embed::files(), "/index.html"), nullptr);
}

TEST(Assets, DamagedStreamIsRefused) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  embed::EmbeddedFile bad{"/x.js", junk, sizeof junk, 10};
  EXPECT_FALSE(decompress_asset(bad).has_value());
}

}  // namespace
}  // namespace vx::host
