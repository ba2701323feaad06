// Bytes handed over without copying: a request body or an open file to
// answer with. A body may live in a vector of its own or in memory that
// another part keeps mapped; either way its bytes stay valid and unchanged
// for as long as any copy of the Body exists.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vx {

class Body {
 public:
  Body() = default;
  // Takes the bytes over.
  explicit Body(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    view_ = std::span<const std::uint8_t>(owned->data(), owned->size());
    keeper_ = std::move(owned);
  }
  // Bytes that `keeper` keeps valid (a mapping, a shared buffer).
  Body(std::shared_ptr<const void> keeper, std::span<const std::uint8_t> view)
      : keeper_(std::move(keeper)), view_(view) {}

  // A body was given (possibly empty); false when the request carried none.
  explicit operator bool() const { return keeper_ != nullptr; }
  std::span<const std::uint8_t> bytes() const { return view_; }
  const std::uint8_t* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

 private:
  std::shared_ptr<const void> keeper_;
  std::span<const std::uint8_t> view_;
};

// An open file descriptor, closed when the last owner lets go.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace vx
