// A failed DICOM operation: the text the user sees. Upper-layer failures
// (ul::Error) carry their own English text and pass through unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace vx::dimse {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace vx::dimse
