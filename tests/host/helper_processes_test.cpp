// Finding WebKit's helper processes among this process's children: by the
// name the kernel keeps (cut to 15 bytes), whichever thread started them,
// and an ended helper not yet reaped no longer counts.
#include "helper_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace vx::host {
namespace {

// A child that calls itself `name` and waits to be killed.
pid_t start_child(const char* name) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, name);
    for (;;) ::pause();
  }
  return pid;
}

bool listed(Helper kind, pid_t pid) {
  auto pids = running_helpers(kind);
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Waits until the child has taken its name (it runs on after fork returns).
void wait_named(Helper kind, pid_t pid) {
  for (int i = 0; i < 200 && !listed(kind, pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(HelperProcesses, FindsEachKindByItsCutName) {
  pid_t web = start_child("WebKitWebProcess");
  pid_t network = start_child("WebKitNetworkProcess");
  pid_t other = start_child("velumix");
  wait_named(Helper::Web, web);
  wait_named(Helper::Network, network);

  EXPECT_TRUE(listed(Helper::Web, web));
  EXPECT_FALSE(listed(Helper::Web, network));
  EXPECT_TRUE(listed(Helper::Network, network));
  EXPECT_FALSE(listed(Helper::Network, web));
  EXPECT_FALSE(listed(Helper::Web, other));
  EXPECT_FALSE(listed(Helper::Network, other));

  for (pid_t pid : {web, network, other}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_FALSE(listed(Helper::Web, web));
  EXPECT_FALSE(listed(Helper::Network, network));
}

TEST(HelperProcesses, FindsAHelperStartedByAnotherThread) {
  pid_t web = -1;
  std::thread([&] { web = start_child("WebKitWebProcess"); }).join();
  wait_named(Helper::Web, web);
  EXPECT_TRUE(listed(Helper::Web, web));
  ::kill(web, SIGKILL);
  ::waitpid(web, nullptr, 0);
}

TEST(HelperProcesses, AnEndedHelperNotYetReapedHasEnded) {
  pid_t web = start_child("WebKitWebProcess");
  wait_named(Helper::Web, web);
  ASSERT_TRUE(listed(Helper::Web, web));
  ::kill(web, SIGKILL);
  // A zombie until reaped: wait for it to die without reaping it.
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(web), &info, WEXITED | WNOWAIT);
  EXPECT_FALSE(listed(Helper::Web, web));
  ::waitpid(web, nullptr, 0);
}

}  // namespace
}  // namespace vx::host
