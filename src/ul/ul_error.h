// Failures of the upper layer: one English text, shown to the user inside
// the DICOM commands' messages.
#pragma once

#include <stdexcept>
#include <string>

namespace vx::ul {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace vx::ul
