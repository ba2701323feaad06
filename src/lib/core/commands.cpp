/*
 * Finds a command's index in kCommands by name and keeps one handler under the same index.
 */
#include "commands.h"

#include <string>

#include "fatal.h"

namespace vx {

std::optional<std::size_t> find_command(std::string_view name) {
  if (name.size() < kShortestCommand || name.size() > kLongestCommand) return std::nullopt;
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].name.size() == name.size() && kCommands[i].name == name) return i;
  }
  return std::nullopt;
}

CommandTable::CommandTable() {
  // Each slot starts with a handler that answers with an error, so a command without a set() call
  // still gets a reply.
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    std::string name(kCommands[i].name);
    handlers_[i] = [name](Call&) {
      return Answer::error("คำสั่ง " + name + " ยังไม่พร้อมใช้งานในรุ่นนี้ (not available yet)");
    };
  }
}

void CommandTable::set(std::string_view name, CommandHandler handler) {
  auto index = find_command(name);
  // An unknown name has no slot to hold the handler.
  if (!index) fatal("no such command: " + std::string(name));
  handlers_[*index] = std::move(handler);
}

}  // namespace vx
