// Starts tests/improve/fake_service.py on 127.0.0.1 with a fresh test
// certificate authority, and reads what it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace vx::improve::testing {

// Owns the child process, its port and the directory with certificates and log. The constructor
// makes the certificates first, because the script is given their paths, and returns only when the
// child has reported its port, so requests can follow at once.
class FakeService {
 public:
  FakeService() {
    // Single quotes keep spaces in the paths whole for the shell; a path must not contain a single
    // quote itself.
    const std::string make = std::string("sh '") + IMPROVE_TEST_DIR + "/make_test_certs.sh' '" + dir_.path().string() + "'";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("could not make the test certificates");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is how its port gets back
    // here.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(IMPROVE_TEST_DIR) + "/fake_service.py";
    std::vector<std::string> args = {"python3", script, path("server.pem"), path("server.key"), path("log")};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change before the spawn. The list has
    // to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("could not start python3");
    std::string line;
    // Reads one line byte by byte, waiting at most 10 s for each. The parent's write end is
    // already closed, so a child that dies early ends the loop by end of file.
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10'000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    // atoi gives 0 for an empty or non-numeric line, so a time-out and an early death both end
    // here.
    if (port_ <= 0) throw std::runtime_error("the fake service did not start");
  }
  ~FakeService() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would stop and wait for the same child a second time.
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string url(std::string_view mode) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(mode); }
  std::string path(const char* name) const { return (dir_.path() / name).string(); }

  // Settings that trust the test authority, with a short total time-out.
  ServiceSettings settings(std::string_view mode, std::chrono::milliseconds timeout = std::chrono::milliseconds(1500)) const {
    ServiceSettings s;
    s.url = url(mode);
    s.timeout = timeout;
    s.ca_file = path("ca.pem");
    return s;
  }

  // Every request received so far: {"path", "method", "type", "body"}.
  std::vector<Json> requests() const {
    // The log holds one JSON object per line and is read anew on each call, so a later call also
    // sees newer requests.
    std::vector<Json> list;
    std::istringstream lines(read_file(dir_.path() / "log"));
    for (std::string line; std::getline(lines, line);) list.push_back(Json::parse(line));
    return list;
  }
  std::vector<std::string> bodies() const {
    std::vector<std::string> list;
    for (const Json& r : requests()) list.push_back(r["body"]);
    return list;
  }

 private:
  TempDir dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// A loopback port on which nothing listens.
inline int closed_port() {
  // Port 0 lets the kernel pick a free port, and getsockname tells which. Closing the socket
  // leaves the port unused, but only until something else takes it, so use the number soon.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A loopback listener that accepts connections into its backlog and never
// says a word.
class SilentListener {
 public:
  // Nothing ever calls accept: the kernel completes the connection by itself, so a client connects
  // and then waits for a reply until its own time-out.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vx::improve::testing
