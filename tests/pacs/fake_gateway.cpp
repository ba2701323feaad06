/*
 * Runs the fake gateway script as a child process and talks to it over HTTP. The constructor waits
 * for the script to print its port, which control needs for every request; script and log are
 * built on control. The child lives as long as the object.
 */
#include "fake_gateway.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace vx::pacs::testing {
namespace {

// libcurl treats any other return value as a failed write and aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

FakeGateway::FakeGateway() {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = FAKE_GATEWAY_SCRIPT;
  char python[] = "python3";
  char* argv[] = {python, script.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The parent must drop its copy of the write end, or the read below would not see the end of the
  // stream if the child died early.
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start the fake gateway");
  pid_ = pid;
  stdin_fd_ = in[1];

  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The line may arrive in pieces, so they are gathered until a newline. Ten seconds without
  // output, or the end of the stream, leaves the loop, and the check below decides.
  while (line.find('\n') == std::string::npos) {
    if (poll(&p, 1, 10000) <= 0) break;
    char buffer[64];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (!line.starts_with("PORT ")) throw std::runtime_error("the fake gateway did not start: " + line);
  port_ = std::stoi(line.substr(5));
}

FakeGateway::~FakeGateway() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Collects the child so that no zombie is left behind.
    waitpid(pid_, nullptr, 0);
  }
}

std::string FakeGateway::control(const std::string& path, const std::string* body) {
  CURL* curl = curl_easy_init();
  std::string url = "http://" + address() + path;
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  if (body) {
    // libcurl does not copy this data, so body must live until the transfer is done. Setting it
    // also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error("fake gateway control failed: " + std::string(curl_easy_strerror(rc)));
  return answer;
}

void FakeGateway::script(const Json& script) {
  std::string body = script.dump();
  control("/__script", &body);
}

Json FakeGateway::log() { return Json::parse(control("/__log", nullptr)); }

}  // namespace vx::pacs::testing
