// Fixtures for the update tests: temporary folders, minisign keys and
// signatures made at test time, and the fake update endpoint.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx::update::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view bytes);

std::string to_base64(std::string_view bytes);
std::string from_base64(std::string_view text);

// Runs a program found on PATH with its output discarded; gives its exit code.
int run_program(const std::vector<std::string>& argv);

struct KeyPair {
  fs::path public_file;
  fs::path secret_file;
  std::string pubkey_setting;  // base64 of the public-key file, as the settings carry it
};

// A new key pair without a password, made with Debian's minisign.
KeyPair make_key(const fs::path& dir, const std::string& name);

// Signs a file with minisign; gives the signature file's text.
std::string sign_file(const KeyPair& key, const fs::path& file, bool legacy,
                      const std::string& trusted_comment = "timestamp:0\tfile:test");

// Replaces the first occurrence of `from` in `text`.
std::string replace_once(std::string text, std::string_view from, std::string_view to);

// A port on 127.0.0.1 on which nothing listens (just released).
int unused_port();

// tests/update/fake_update_server.py serving `root`; ends with the object.
class FakeUpdateServer {
 public:
  explicit FakeUpdateServer(const fs::path& root);
  ~FakeUpdateServer();
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  std::string url(std::string_view path) const;

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace vx::update::testing
