/*
 * Does the work behind the update tests that needs the system: temporary folders, files, base64,
 * child processes and a local server. Keys and signatures come from running the real minisign
 * program, whose files are read back as text. Set-up failures throw through require(), so a test
 * stops there instead of going on with bad data. The fake server is a child process tied to its
 * object by two pipes: one brings back its port, the other is closed to end it.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vx::update::testing {
namespace {

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The final null marks the end of the list for posix_spawn.
std::vector<char*> c_args(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so it needs a writable string; path_ is taken only
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "vx-update-test-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failure there instead of throwing, which in a destructor
  // would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file gives an empty string, just like an empty one; no error is raised.
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "cannot write " + path.string());
}

std::string to_base64(std::string_view bytes) {
  // The macro counts the terminating zero: 3 bytes need 4 characters and get a buffer of 5, cut
  // back to 4 below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string from_base64(std::string_view text) {
  // Decoded data is never longer than its base64 text, so this size is enough; the real length is
  // set afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // No characters are ignored, and with no end pointer given, leftover text is an error too. A
  // line break or a space therefore makes this throw.
  require(sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                            nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0,
          "not base64");
  out.resize(length);
  return out;
}

int run_program(const std::vector<std::string>& argv) {
  // A copy, because the argument list needs writable character pointers.
  std::vector<std::string> args = argv;
  auto argv_c = c_args(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, a program that asks a question gets end of file instead of
  // hanging the test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The p variant searches PATH. The error comes back as the return value, not in errno.
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv_c.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  require(rc == 0, "cannot start " + args[0]);
  int status = 0;
  // A signal can interrupt the wait, so it is repeated; otherwise status would be read before the
  // child has ended.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code and gives -1, which callers see as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KeyPair make_key(const fs::path& dir, const std::string& name) {
  KeyPair key{dir / (name + ".pub"), dir / (name + ".key"), {}};
  require(run_program({"minisign", "-G", "-W", "-p", key.public_file, "-s", key.secret_file}) == 0,
          "minisign -G failed");
  // The whole file is encoded, comment line included, not just the key line.
  key.pubkey_setting = to_base64(read_file(key.public_file));
  return key;
}

std::string sign_file(const KeyPair& key, const fs::path& file, bool legacy, const std::string& trusted_comment) {
  fs::path out = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
  std::vector<std::string> args = {"minisign", "-S", "-s", key.secret_file, "-m", file, "-x", out,
                                   "-t", trusted_comment};
  // Index 2 puts the option right after "-S".
  if (legacy) args.insert(args.begin() + 2, "-l");
  require(run_program(args) == 0, "minisign -S failed");
  std::string text = read_file(out);
  // The text has been read already, so nothing is left next to the signed file.
  fs::remove(out);
  return text;
}

std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  // Without this check, an edit that matched nothing would leave the text unchanged and a test
  // would run on unmodified input.
  require(at != std::string::npos, "text to replace not found: " + std::string(from));
  return text.replace(at, from.size(), to);
}

int unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays zero, which asks the kernel to choose a free one; getsockname then tells which
  // it was.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  require(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "cannot find a free port");
  ::close(fd);
  return ntohs(address.sin_port);
}

FakeUpdateServer::FakeUpdateServer(const fs::path& root) {
  // Requests to 127.0.0.1 never go through a proxy of the environment.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  int in[2], out[2];
  // With O_CLOEXEC the child keeps only the two ends copied to 0 and 1 below. If it also inherited
  // the write end of its own input, it would never see end of file when we close ours.
  require(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0, "pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {VX_TEST_PYTHON, VX_TEST_FAKE_SERVER, root.string()};
  auto argv = c_args(args);
  int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // Kept open for the life of the object; closing it is how the destructor ends the server.
  stdin_fd_ = in[1];
  require(rc == 0, "cannot start the fake update server");

  std::string line;
  pollfd wait{out[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The port may arrive in pieces, so reading goes on until a newline, end of file or the 20 s
  // deadline. Polling in steps of 200 ms lets the deadline be checked while the server is silent.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&wait, 1, 200) <= 0) continue;
    char buffer[64];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // An empty or non-numeric line gives 0, which the next line turns into an error.
  port_ = std::atoi(line.c_str());
  require(port_ > 0, "the fake update server did not give its port");
}

FakeUpdateServer::~FakeUpdateServer() {
  // Must come before the wait: the end of file on its input is the server's signal to stop. It
  // then has about 5 s (100 times 50 ms) before it is killed.
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ <= 0) return;
  for (int i = 0; i < 100; ++i) {
    // This also reaps the child, so no zombie process stays behind.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::string FakeUpdateServer::url(std::string_view path) const {
  // The slash is added here, so path is given without one.
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

}  // namespace vx::update::testing
