// Signatures made by Debian's minisign at test time, checked by our verifier.
#include <gtest/gtest.h>

#include <functional>

#include "minisign.h"
#include "test_support.h"

namespace vx::update {
namespace {

using namespace testing;

// A view only: the text must outlive the span. The length comes from size(), so zero bytes inside
// the message are kept.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Re-encodes line `index` (0-based) of a signature file after changing its decoded bytes.
std::string edit_line(const std::string& sig_file, std::size_t index,
                      const std::function<void(std::string&)>& edit) {
  // Splits the file into lines without their newlines. Every line, the last included, must end in
  // a newline, since the next start is one past the newline found.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < sig_file.size()) {
    std::size_t end = sig_file.find('\n', start);
    lines.push_back(sig_file.substr(start, end - start));
    start = end + 1;
  }
  std::string raw = from_base64(lines[index]);
  edit(raw);
  lines[index] = to_base64(raw);
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The eight key-id bytes of a public-key setting.
std::string key_id_of(const std::string& pubkey_setting) {
  std::string file = from_base64(pubkey_setting);
  // Skips the comment line. The second line decodes to two algorithm bytes followed by the key id,
  // hence substr(2, 8).
  std::size_t line = file.find('\n') + 1;
  return from_base64(file.substr(line, file.find('\n', line) - line)).substr(2, 8);
}

// Keys and signatures are made once for the whole suite, because each one starts the minisign
// program. The tests share them and must only read them; a changed signature is always an edited
// copy.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    key_ = new KeyPair(make_key(dir_->path(), "update"));
    other_key_ = new KeyPair(make_key(dir_->path(), "other"));
    // The length is given because the text holds a zero byte, where a plain literal would end: 16
    // characters, 3 raw bytes and 9 characters make 28.
    message_ = new std::string("installer bytes \x00\x01\xff and more", 28);
    write_file(dir_->path() / "package", *message_);
    // The package must already be on disk here. The trusted comment is fixed so that the rows
    // below can find "timestamp:1" and "file:package" and edit them.
    prehashed_ = new std::string(sign_file(*key_, dir_->path() / "package", false, "timestamp:1\tfile:package"));
    legacy_ = new std::string(sign_file(*key_, dir_->path() / "package", true, "timestamp:1\tfile:package"));
    by_other_ = new std::string(sign_file(*other_key_, dir_->path() / "package", false));
  }
  // TempDir's destructor removes the folder with the package and both key pairs from disk.
  static void TearDownTestSuite() { delete dir_; }

  static inline TempDir* dir_;
  static inline KeyPair* key_;
  static inline KeyPair* other_key_;
  static inline std::string* message_;
  static inline std::string* prehashed_;
  static inline std::string* legacy_;
  static inline std::string* by_other_;
};

TEST_F(Minisign, VerifiesOnlyWhatTheKeySigned) {
  // Same length, one letter different, so a check of the size alone would not notice it.
  const std::string changed_message = replace_once(*message_, "more", "moRe");
  // The expected reason shows which check refused. A changed package or algorithm label breaks the
  // first signature, "does not match"; an edited trusted comment breaks the global signature,
  // which covers it. A foreign key is noticed by its id, "made with key"; once that id is
  // overwritten with ours, the signature itself has to fail. The untrusted comment is covered by
  // neither signature, so editing it changes nothing.
  struct Case {
    const char* name;
    std::string signature;   // the signature file's text
    std::string message;
    std::string pubkey;      // the setting
    const char* error;       // part of the expected reason; nullptr: verifies
  } cases[] = {
      {"pre-hashed (ED) signature", *prehashed_, *message_, key_->pubkey_setting, nullptr},
      {"legacy (Ed) signature", *legacy_, *message_, key_->pubkey_setting, nullptr},
      {"untrusted comment changed", replace_once(*prehashed_, "untrusted comment: ", "untrusted comment: edited "),
       *message_, key_->pubkey_setting, nullptr},
      {"signature file with CRLF line ends", [] {
         // Puts a carriage return before each newline. The lambda needs no capture because
         // prehashed_ is static.
         std::string s;
         for (char c : *prehashed_) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       }(), *message_, key_->pubkey_setting, nullptr},
      {"public-key file with CRLF line ends", *prehashed_, *message_,
       to_base64(replace_once(from_base64(key_->pubkey_setting), "\n", "\r\n")), nullptr},
      {"one byte of the package changed, pre-hashed", *prehashed_, changed_message, key_->pubkey_setting,
       "does not match"},
      {"one byte of the package changed, legacy", *legacy_, changed_message, key_->pubkey_setting, "does not match"},
      {"legacy signature relabelled as pre-hashed",
       edit_line(*legacy_, 1, [](std::string& raw) { raw[1] = 'D'; }), *message_, key_->pubkey_setting,
       "does not match"},
      {"pre-hashed signature relabelled as legacy",
       edit_line(*prehashed_, 1, [](std::string& raw) { raw[1] = 'd'; }), *message_, key_->pubkey_setting,
       "does not match"},
      {"trusted comment edited", replace_once(*prehashed_, "timestamp:1", "timestamp:2"), *message_,
       key_->pubkey_setting, "trusted comment"},
      {"trusted comment of the legacy signature edited", replace_once(*legacy_, "file:package", "file:other"),
       *message_, key_->pubkey_setting, "trusted comment"},
      {"global signature damaged", edit_line(*prehashed_, 3, [](std::string& raw) { raw[5] ^= 1; }), *message_,
       key_->pubkey_setting, "trusted comment"},
      {"signed by another key", *by_other_, *message_, key_->pubkey_setting, "made with key"},
      {"key id forged to the update key",
       edit_line(*by_other_, 1,
                 [](std::string& raw) { raw.replace(2, 8, key_id_of(key_->pubkey_setting)); }),
       *message_, key_->pubkey_setting, "does not match"},
      {"unknown algorithm", edit_line(*prehashed_, 1, [](std::string& raw) { raw[0] = 'X'; }), *message_,
       key_->pubkey_setting, "unknown algorithm"},
      {"signature line cut short", replace_once(*prehashed_, "\ntrusted", "AAAA\ntrusted"), *message_,
       key_->pubkey_setting, "signature line"},
      {"trusted comment missing", replace_once(*prehashed_, "trusted comment: ", "comment: "), *message_,
       key_->pubkey_setting, "not a minisign signature"},
      {"empty signature", "", *message_, key_->pubkey_setting, "not a minisign signature"},
      {"no public key configured", *prehashed_, *message_, "", "public key"},
      {"public key that is a signature", *prehashed_, *message_, to_base64(*prehashed_), "public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature file goes in as base64 of its whole text, although its signature lines are
    // base64 already. The public key is passed as it stands, since the setting is encoded in the
    // same way.
    std::string reason = verify_minisign(bytes_of(c.message), to_base64(c.signature), c.pubkey);
    if (!c.error) {
      // An empty reason is the only sign of success.
      EXPECT_EQ(reason, "");
      continue;
    }
    EXPECT_NE(reason.find(c.error), std::string::npos) << reason;
    // The page recognises every refusal by this word.
    EXPECT_NE(reason.find("signature"), std::string::npos) << reason;
  }
}

TEST_F(Minisign, SignatureThatIsNotBase64IsRefused) {
  // Passed without to_base64, unlike the table above, so the outer decoding is what fails.
  std::string reason = verify_minisign(bytes_of(*message_), "not base64 at all!", key_->pubkey_setting);
  EXPECT_NE(reason.find("signature"), std::string::npos) << reason;
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace vx::update
