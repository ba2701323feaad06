// The received-image registry: DICOM objects that came over the network
// wait here, in memory, until a window takes them. Process-wide in the
// program (one instance), guarded by one mutex; bytes are shared, never
// copied. Windows come in pairs: while both windows of a pair exist, the
// first take marks an object for the partner, whose take removes it.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "answer.h"

namespace vx::dimse {

constexpr std::uint64_t MAX_RECEIVED_BYTES = 536870912;
// Room for an incoming object is held in steps of this size as it arrives.
constexpr std::uint64_t RESERVE_STEP = 1048576;

enum class Kind { Retrieved, Pushed };
enum class Stored { Retrieved, Pushed, Refused };

// Whether a window with that label exists; callable from any thread.
using WindowExists = std::function<bool(const std::string& label)>;

class ReceivedStore {
 public:
  explicit ReceivedStore(WindowExists window_exists, std::uint64_t max_bytes = MAX_RECEIVED_BYTES);

  // Room held for one incoming object while its data set arrives, so that
  // objects arriving at the same time never overrun the registry together.
  // Released when the object is filed or the reservation is dropped.
  class Reservation {
   public:
    Reservation(ReceivedStore& store, std::string uid, bool expected)
        : store_(store), uid_(std::move(uid)), expected_(expected) {}
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    // Holds room for `bytes` in all; false (and nothing held any more) when
    // the registry cannot make that much room for a pushed object.
    bool grow(std::uint64_t bytes);

   private:
    friend class ReceivedStore;
    ReceivedStore& store_;
    const std::string uid_;
    const bool expected_;
    std::uint64_t held_ = 0;
  };
  std::unique_ptr<Reservation> reserve(const std::string& uid);

  // Files an object: Retrieved when a retrieval expects its UID, else Pushed
  // (refused when it does not fit after dropping taken objects). The room
  // the object's reservation holds is released first.
  Stored store(const std::string& uid, SharedBytes bytes, Reservation* room = nullptr);

  // How many data-set bytes an incoming object with this UID may bring: all
  // up to the hard limit when a retrieval expects it, else the room that the
  // registry has or can make.
  std::uint64_t room_for(const std::string& uid) const;

  // Hands out the object (shared); keeps it for the partner window while both
  // windows of the caller's pair exist (`open` = 2), else removes it.
  SharedBytes take(Kind kind, const std::string& uid, const std::string& label, int open);

  bool has(Kind kind, const std::string& uid) const;
  void remove(Kind kind, const std::string& uid);
  void register_expected(const std::string& uid);
  void forget_expected(const std::string& uid);
  std::uint64_t generation_of(std::uint32_t pair) const;

  // The end of a retrieval, in one step under the lock: a forget of the pair
  // since `generation` or a failure removes the object and gives the text;
  // otherwise the object is taken (none when it never came).
  struct Finish {
    SharedBytes bytes;
    std::string error;
  };
  Finish finish_retrieval(const std::string& uid, const std::string& label, int open, std::uint64_t generation,
                          const std::optional<std::string>& failure);

  std::vector<std::string> take_pending_uids();
  void forget_pair(std::uint32_t pair, bool receiving);
  void drop_closed_window(const std::string& closed_label, std::uint32_t pair, int remaining);

  // The label of the window told about pushed objects: the pair chosen last
  // while it has a window, else the first of pairs 0, 1, 2 that has one.
  std::optional<std::string> receiving_window();
  // How many windows of the pair exist (0, 1 or 2).
  int open_windows_in_pair(std::uint32_t pair) const;

  std::uint64_t total_bytes() const;
  // The most that stored objects and reservations together ever held.
  std::uint64_t peak_bytes() const;

 private:
  using Arrival = std::pair<Kind, std::string>;
  struct Entry {
    std::optional<std::string> taken_by;
    SharedBytes bytes;
    std::list<Arrival>::iterator arrival;
  };
  using Map = std::unordered_map<std::string, Entry>;

  Map& map(Kind kind) { return kind == Kind::Retrieved ? retrieved_ : pushed_; }
  const Map& map(Kind kind) const { return kind == Kind::Retrieved ? retrieved_ : pushed_; }
  void remove_locked(Kind kind, const std::string& uid);
  SharedBytes take_locked(Kind kind, const std::string& uid, const std::string& label, int open);
  std::uint64_t taken_bytes_locked() const;
  // Drops taken objects, oldest first, until `need` more bytes fit.
  bool make_room_locked(std::uint64_t need);
  void release_locked(Reservation& room);
  bool pair_window(std::uint32_t pair) const;

  WindowExists window_exists_;
  const std::uint64_t max_bytes_;
  mutable std::mutex mutex_;
  std::list<Arrival> arrivals_;
  std::vector<std::string> pending_;
  std::unordered_set<std::string> pending_set_;
  Map retrieved_;
  Map pushed_;
  std::unordered_set<std::string> expected_;
  std::unordered_map<std::uint32_t, std::uint64_t> generations_;
  std::uint64_t total_ = 0;
  std::uint64_t reserved_ = 0;
  std::uint64_t peak_ = 0;

  std::mutex receiving_mutex_;
  std::optional<std::uint32_t> receiving_pair_;
};

}  // namespace vx::dimse
