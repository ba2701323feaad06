// The program's own commands: the 39 names, how each is answered, and the
// handlers that the modules give for them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "call.h"

namespace vx {

enum class CommandKind {
  Inline,  // answered by the dispatcher itself on the event loop
  Sync,    // a short handler on the event loop
  Task,    // runs on the blocking pool; the dispatcher returns at once
};

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
};

inline constexpr std::array<CommandSpec, 39> kCommands = {{
    {"quit_app", CommandKind::Inline},
    {"take_opened", CommandKind::Inline},
    {"update_start_prompt", CommandKind::Inline},
    {"restart_app", CommandKind::Sync},
    {"program_file", CommandKind::Sync},
    {"open_guide", CommandKind::Sync},
    {"new_window", CommandKind::Task},
    {"second_window", CommandKind::Task},
    {"start_windows", CommandKind::Task},
    {"extended_desktop", CommandKind::Task},
    {"window_labels", CommandKind::Sync},
    {"update_check", CommandKind::Task},
    {"update_install", CommandKind::Task},
    {"find_dicom_files", CommandKind::Task},
    {"zip_entry", CommandKind::Task},
    {"archive_open", CommandKind::Task},
    {"archive_entry", CommandKind::Task},
    {"archive_close", CommandKind::Sync},
    {"dimse_take_received", CommandKind::Inline},
    {"dimse_listen", CommandKind::Sync},
    {"dimse_received", CommandKind::Sync},
    {"dimse_forget", CommandKind::Sync},
    {"pacs_studies", CommandKind::Task},
    {"pacs_series", CommandKind::Task},
    {"pacs_image", CommandKind::Task},
    {"dimse_echo", CommandKind::Task},
    {"dimse_studies", CommandKind::Task},
    {"dimse_series", CommandKind::Task},
    {"dimse_image", CommandKind::Task},
    {"dimse_send", CommandKind::Task},
    {"improve_status", CommandKind::Sync},
    {"improve_told", CommandKind::Sync},
    {"improve_set", CommandKind::Sync},
    {"improve_count", CommandKind::Sync},
    {"improve_error", CommandKind::Sync},
    {"improve_preview", CommandKind::Sync},
    {"improve_send", CommandKind::Task},
    {"improve_forget", CommandKind::Task},
    {"feedback_send", CommandKind::Task},
}};

inline constexpr std::size_t kShortestCommand = 8;
inline constexpr std::size_t kLongestCommand = 19;

// The index of a command in kCommands: by length first, then by comparing
// the characters. Names differing only in case are other names.
std::optional<std::size_t> find_command(std::string_view name);

// A command body. Arguments are read with vx::Args; an ArgError thrown while
// reading becomes the "invalid args" answer.
using CommandHandler = std::function<Answer(Call& call)>;

// The handlers of the 39 commands. Until a module gives one, a command
// answers that it is not available yet.
class CommandTable {
 public:
  CommandTable();
  // Sets the handler of a command of kCommands; an unknown name is fatal.
  void set(std::string_view name, CommandHandler handler);
  const CommandHandler& handler(std::size_t index) const { return handlers_[index]; }

 private:
  std::array<CommandHandler, kCommands.size()> handlers_;
};

}  // namespace vx
