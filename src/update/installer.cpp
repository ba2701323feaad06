/*
 * Saves the package bytes as an executable in a fresh directory and starts it as a process that
 * can outlive this one. stage_installer fills a StagedInstaller, whose program path is meant for
 * start_installer, and discard_installer undoes the staging when the file is not wanted. The
 * started program finds this process's id in its environment, so exit_for_installer belongs after
 * a successful start. Functions that can fail return a text, empty on success.
 */
#include "installer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "write_all.h"

extern char** environ;

namespace vx::update {
namespace {

// The "=" belongs to the constant, so the prefix test in start_installer matches this whole name
// and no longer one.
constexpr std::string_view kWaitVariable = "QMX_WAIT_FOR_PID=";

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

std::string installer_file_name(std::string_view url) {
  // The query and fragment go first, because a slash in them would otherwise count as the path's
  // last: "/a/app.run?x=b/c" gives "app.run".
  url = url.substr(0, url.find_first_of("?#"));
  std::size_t slash = url.rfind('/');
  if (slash != std::string_view::npos) url.remove_prefix(slash + 1);
  std::string name;
  for (char c : url) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
    // Other characters are dropped, not replaced: "my%20app" becomes "my20app". Leading dots go
    // after this filter, so ".." ends up empty and becomes "installer".
    if (safe) name += c;
  }
  while (name.starts_with('.')) name.erase(0, 1);
  return name.empty() ? "installer" : name;
}

std::string stage_installer(const std::filesystem::path& root, const std::string& file_name,
                            std::span<const std::uint8_t> package, StagedInstaller& out) {
  // mkdtemp overwrites the six X in place, so it needs a writable string, which then holds the
  // real path.
  std::string pattern = (root / "velumix-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return "the installer could not be saved: " + errno_text(errno);
  }
  // `out` is filled as soon as the directory exists, so that discard_installer can clean up after
  // the failures below.
  out.dir = pattern;
  out.program = out.dir / file_name;
  int fd = ::open(out.program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    // Saved first, since the unlink and rmdir in discard_installer may change errno.
    int error = errno;
    discard_installer(out);
    return "the installer could not be saved: " + errno_text(error);
  }
  // The chain stops at the first step that fails. fchmod repeats the mode because the umask can
  // take bits away from the one given to open.
  bool written = write_all(fd, package.data(), package.size()) && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
  int error = errno;
  // close can report a late write error. Its errno counts only when the earlier steps succeeded,
  // so the first failure is the one reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    discard_installer(out);
    return "the installer could not be saved: " + errno_text(error);
  }
  return {};
}

void discard_installer(const StagedInstaller& staged) {
  // The file goes before the directory, as rmdir removes only an empty one.
  if (!staged.program.empty()) ::unlink(staged.program.c_str());
  if (!staged.dir.empty()) ::rmdir(staged.dir.c_str());
}

std::string start_installer(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string program_text = program.string();
  std::vector<std::string> argv_text = {program_text};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv_text, which must not change or go away before
  // posix_spawn returns. The same holds for envp and env_text.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    // An inherited wait entry is left out, so the child sees a single one, with the id of this
    // process.
    if (!std::string_view(*e).starts_with(kWaitVariable)) env_text.emplace_back(*e);
  }
  env_text.push_back(std::string(kWaitVariable) + std::to_string(::getpid()));
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The installer outlives us: it gets a session of its own, default signal
  // handling and none of our open files (sockets would keep ports taken).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  // Blocked and ignored signals are passed on through exec, hence the empty mask and the reset of
  // these two signals.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  int rc = 0;
  pid_t pid = 0;
  // Another thread's fork may briefly hold a copy of the file's write handle.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // posix_spawn returns its error code instead of setting errno. Only ETXTBSY is retried: 20
    // tries with 50 ms pauses, about one second in all.
    rc = posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(), envp.data());
    if (rc != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return "the installer could not be started: " + errno_text(rc);
  return {};
}

void exit_for_installer() {
  // _exit does not flush stdio buffers, so pending output is written here.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace vx::update
