// A file opened for the page through the access grants: its descriptor, and
// the folder it was found in with its name there, for readers that open the
// file's siblings too (the later volumes of a RAR set).
#pragma once

#include <string>

namespace vx {

enum class GrantedMode { Read, Write, Append };

class GrantedFile {
 public:
  GrantedFile() = default;
  // Takes over both descriptors; `folder` is -1 when the siblings may not be read.
  GrantedFile(int fd, int folder, std::string name);
  // A failed open: refused by the grants, or the system's reason.
  static GrantedFile refused(std::string error);
  // `code`: the system's error number, when the system refused.
  static GrantedFile failed(std::string error, int code = 0);
  ~GrantedFile();
  GrantedFile(GrantedFile&& other) noexcept;
  GrantedFile& operator=(GrantedFile&& other) noexcept;
  GrantedFile(const GrantedFile&) = delete;
  GrantedFile& operator=(const GrantedFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // The caller takes over the file's descriptor.
  int release();
  // Why the open failed: "forbidden path: …" or the system's reason.
  const std::string& error() const { return error_; }
  // The grants refused the path (as opposed to the system failing to open it).
  bool forbidden() const { return forbidden_; }
  // The system's error number of a failed open; 0 when the grants refused or
  // the file was not of the kind asked for.
  int system_error() const { return code_; }

 private:
  void close_all();

  int fd_ = -1;
  int folder_ = -1;
  std::string name_;
  std::string error_;
  bool forbidden_ = false;
  int code_ = 0;
};

// Opens a path as it is (following links) for reading, with its folder, and
// no grant in the way: for what the program itself names, and for tests.
GrantedFile open_unchecked(const std::string& path);

}  // namespace vx
