/*
 * Finds live helpers by gathering the children of this process's threads from /proc, then reading
 * each child's stat line afresh for its name and state, so a child gone by then is simply left
 * out.
 */
#include "helper_processes.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vx::host {
namespace {

// Linux cuts a process name to 15 bytes: "WebKitWebProcess" reads "WebKitWebProces".
std::string_view name_of(Helper kind) { return kind == Helper::Web ? "WebKitWebProces" : "WebKitNetworkPr"; }

std::vector<pid_t> children() {
  std::vector<pid_t> out;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return out;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    // The kernel lists a child under the thread that started it, so reading one thread's file
    // would miss the others' children.
    std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/children");
    pid_t pid;
    while (file >> pid) out.push_back(pid);
  }
  closedir(tasks);
  return out;
}

// The name and run state of a process from /proc/<pid>/stat: "pid (name) S ...".
bool read_stat(pid_t pid, std::string& name, char& state) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  auto open = text.find('(');
  // A name may hold a ')' itself: in "12 (a) b) S 1" the last one gives the name "a) b" and the
  // state S.
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return false;
  name = text.substr(open + 1, close - open - 1);
  state = text[close + 2];
  return true;
}

}  // namespace

std::vector<pid_t> running_helpers(Helper kind) {
  std::vector<pid_t> out;
  for (pid_t pid : children()) {
    std::string name;
    char state = 0;
    if (read_stat(pid, name, state) && name == name_of(kind) && state != 'Z' && state != 'X') out.push_back(pid);
  }
  return out;
}

}  // namespace vx::host
