// The archives each window has opened: archive_open unpacks an archive for
// the calling window (windows opening the same archive at the same time share
// one unpacking), archive_entry hands one entry to that window once, and
// archive_close or the window's destruction drops what it still holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "call.h"
#include "memory_budget.h"
#include "packed.h"

namespace vx::packed {

// The remembered archive passwords, kept by the ZIP side.
struct PasswordBook {
  std::function<std::optional<std::string>(const std::string& path)> recall;
  std::function<void(const std::string& path, const std::string& password)> remember;
};

using Unpacker =
    std::function<UnpackResult(const std::string& path, const std::optional<std::string>& password,
                               const UnpackOptions& options)>;

inline const std::string kWindowClosed = "หน้าต่างนี้ปิดไปแล้ว";
inline const std::string kEntryGone = "ไฟล์นี้ไม่อยู่ในหน่วยความจำแล้ว: เปิดใหม่อีกครั้ง";

// Where an opened archive's entries wait, and what bounds reading them back.
struct ArchiveStorage {
  // A folder for the spill files of unpackings; empty: entries in memory.
  std::filesystem::path spill_folder;
  // Bounds the entries read into memory at once; none: unbounded.
  MemoryBudget* budget = nullptr;
  // Whether a window exists, from any thread; none: every window does.
  std::function<bool(const std::string& label)> window_exists;
};

class OpenedArchives {
 public:
  explicit OpenedArchives(PasswordBook passwords, Unpacker unpack = unpack_granted_archive, ArchiveStorage storage = {});

  // {files: [[index, name], ...], truncated}, or the unpacker's error text.
  // With a `page_limit` (what the page can take from the archive in all),
  // entries past it are not kept: the listing names them in `overLimit`, and
  // each is told to `on_over_limit` as soon as the unpacking meets it.
  Answer open(const std::string& label, const std::string& path, const std::optional<std::string>& password,
              std::uint64_t listed, std::optional<std::uint64_t> page_limit = std::nullopt,
              std::function<void(std::uint64_t index)> on_over_limit = {});
  // The entry's bytes, handed out once per open (a large one read by the
  // bridge from the spill file); an entry larger than `limit` (kEntryOverLimit
  // and its size), or past the open's page limit (kEntryOverLimit), is not
  // handed out and stays.
  Answer entry(const std::string& label, const std::string& path, std::uint64_t index,
               std::optional<std::uint64_t> limit = std::nullopt);
  void close(const std::string& label, const std::string& path);
  // Everything a destroyed window still holds.
  void drop_window(const std::string& label);

 private:
  using Content = std::variant<SharedBytes, std::string, SpilledEntry, OverPageLimit>;

  struct Unpacked {
    std::vector<std::string> names;
    std::vector<Content> contents;
    bool truncated = false;
    bool over_limit = false;  // some entry was past the page limit
  };

  // One unpacking of a path, shared by the opens that wait for it.
  struct OpenState {
    std::mutex mutex;
    bool filled = false;
    std::optional<std::string> password;
    std::shared_ptr<const Unpacked> unpacked;  // null when the unpacking failed
    std::string error;
    std::uint64_t limit = 0;
    std::optional<std::uint64_t> page_limit;
  };

  struct Opened {
    std::uint64_t number = 0;
    // Absent while the open is unpacking.
    std::optional<std::map<std::uint64_t, Content>> entries;
  };

  using Key = std::pair<std::string, std::string>;  // window label, archive path

  std::shared_ptr<OpenState> state_for(const std::string& path);

  PasswordBook passwords_;
  Unpacker unpack_;
  ArchiveStorage storage_;
  std::atomic<std::uint64_t> counter_{0};
  std::mutex opened_mutex_;
  std::map<Key, Opened> opened_;
  std::mutex states_mutex_;
  std::map<std::string, std::shared_ptr<OpenState>> states_;
};

// The commands, on a registry.
Answer archive_open_command(OpenedArchives& archives, const Call& call);
Answer archive_entry_command(OpenedArchives& archives, const Call& call);
Answer archive_close_command(OpenedArchives& archives, const Call& call);

}  // namespace vx::packed
