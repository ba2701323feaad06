// What a command gives back: a JSON value (null included), raw bytes (in
// memory, or part of an open file the bridge reads them from), several open files
// at once, an error text, or nothing at all (the program restarts or exits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "body.h"

namespace vx {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
// Raw bytes shared without copying between a cache and the bridge.
using SharedBytes = std::shared_ptr<const Bytes>;

inline SharedBytes share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

// One file of an answer that holds several: an open regular file of `size`
// bytes, or, without a file, why it could not be opened.
struct FileAnswer {
  std::shared_ptr<const OpenFile> file;
  std::size_t size = 0;
  std::string error;
};

class Answer {
 public:
  enum class Kind { Json, Bytes, File, Files, Error, None };

  static Answer json(Json value) { return Answer(Kind::Json, std::move(value), nullptr, {}); }
  static Answer null() { return json(nullptr); }
  static Answer bytes(SharedBytes data) { return Answer(Kind::Bytes, nullptr, std::move(data), {}); }
  static Answer bytes(Bytes data) { return bytes(share(std::move(data))); }
  // `size` bytes of a regular file from `offset` on (the whole file by
  // default), read by the bridge itself.
  static Answer file(std::shared_ptr<const OpenFile> file, std::size_t size, std::uint64_t offset = 0) {
    Answer a(Kind::File, nullptr, nullptr, {});
    a.file_ = std::move(file);
    a.file_size_ = size;
    a.file_offset_ = offset;
    return a;
  }
  // Several files, each read by the bridge itself or failed on its own.
  static Answer files(std::vector<FileAnswer> list) {
    Answer a(Kind::Files, nullptr, nullptr, {});
    a.files_ = std::move(list);
    return a;
  }
  static Answer error(std::string text) { return Answer(Kind::Error, nullptr, nullptr, std::move(text)); }
  // The call is never answered: the process restarts or hands over to an installer.
  static Answer none() { return Answer(Kind::None, nullptr, nullptr, {}); }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  const Json& value() const { return json_; }
  const SharedBytes& data() const { return bytes_; }
  const std::string& error_text() const { return error_; }
  const std::shared_ptr<const OpenFile>& open_file() const { return file_; }
  std::size_t file_size() const { return file_size_; }
  std::uint64_t file_offset() const { return file_offset_; }
  const std::vector<FileAnswer>& files() const { return files_; }

 private:
  Answer(Kind kind, Json json, SharedBytes bytes, std::string error)
      : kind_(kind), json_(std::move(json)), bytes_(std::move(bytes)), error_(std::move(error)) {}

  Kind kind_;
  Json json_;
  SharedBytes bytes_;
  std::string error_;
  std::shared_ptr<const OpenFile> file_;
  std::size_t file_size_ = 0;
  std::uint64_t file_offset_ = 0;
  std::vector<FileAnswer> files_;
};

}  // namespace vx
