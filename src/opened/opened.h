// The queue of paths and velumix:// links handed to the page: filled from the
// command line at start and by later starts of the program, emptied by
// take_opened.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vx::opened {

class Opened {
 public:
  void append(const std::vector<std::string>& items);
  // Takes the whole queue, leaving it empty.
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> items_;
};

// The accepted launch arguments, in order: a "velumix://" link unchanged, or
// a path (made absolute against base) whose metadata can be read. The rest
// are dropped.
std::vector<std::string> launch_arguments(const std::vector<std::string>& args, const std::filesystem::path& base);

}  // namespace vx::opened
