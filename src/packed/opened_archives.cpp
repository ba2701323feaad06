/*
 * Holds what each window can still fetch from the archives it opened, in one slot per window label
 * and path. An open claims its slot with a number, runs or shares an unpacking of the path, then
 * publishes the entries only if the slot still carries that number. A fetch moves one entry out of
 * the slot, and closing removes the slot whole. opened_mutex_ guards the slots and is not held
 * during an unpacking or together with the other locks. An OpenState's mutex is held through its
 * unpacking, and states_mutex_ may be taken inside it, not the other way round.
 */
#include "opened_archives.h"

#include <algorithm>

#include "spill.h"

namespace vx::packed {

namespace {

// Spilled entries at least this large are answered as part of the spill
// file, smaller ones as bytes (a descriptor costs more than a small copy).
constexpr std::uint64_t kReadByBridgeMin = 256 * 1024;

// The size of an entry's bytes; an entry that is an error text has none.
template <typename Content>
std::uint64_t content_bytes(const Content& content) {
  if (const auto* bytes = std::get_if<SharedBytes>(&content)) return *bytes ? (*bytes)->size() : 0;
  if (const auto* spilled = std::get_if<SpilledEntry>(&content)) return spilled->length;
  return 0;
}

}  // namespace

OpenedArchives::OpenedArchives(PasswordBook passwords, Unpacker unpack, ArchiveStorage storage)
    : passwords_(std::move(passwords)), unpack_(std::move(unpack)), storage_(std::move(storage)) {
  // Done before this object can create a spill file of its own, so the sweep cannot take one of
  // those.
  if (!storage_.spill_folder.empty()) remove_stale_spill_files(storage_.spill_folder);
}

// The table is locked only for the lookup, so opens of different paths do not wait for each other.
// The returned pointer keeps the state alive for waiting opens after it has left the table.
std::shared_ptr<OpenedArchives::OpenState> OpenedArchives::state_for(const std::string& path) {
  std::lock_guard lock(states_mutex_);
  std::shared_ptr<OpenState>& state = states_[path];
  if (!state) state = std::make_shared<OpenState>();
  return state;
}

Answer OpenedArchives::open(const std::string& label, const std::string& path,
                            const std::optional<std::string>& password, std::uint64_t listed,
                            std::optional<std::uint64_t> page_limit,
                            std::function<void(std::uint64_t index)> on_over_limit) {
  // Tells this open from others of the same window and path. Whichever stores its number in the
  // slot last owns it; the other finds a foreign number after its unpacking and publishes nothing.
  const std::uint64_t number = counter_.fetch_add(1);
  const Key key{label, path};
  {
    std::map<std::uint64_t, Content> dropped;  // released after the lock
    std::lock_guard lock(opened_mutex_);
    Opened& opened = opened_[key];
    if (opened.entries) dropped = std::move(*opened.entries);
    // Moving out of the optional leaves it engaged, so the reset is what marks the slot as still
    // unpacking; entry() then answers kEntryGone.
    opened.entries.reset();
    opened.number = number;
  }
  // What the batch may still list: 19990 already listed leaves 10. At 20000 or more the result is
  // 0, where a plain subtraction could wrap around.
  const std::uint64_t limit = listed <= ARCHIVE_MAX_LISTED ? ARCHIVE_MAX_LISTED - listed : 0;
  const std::optional<std::string> in_use = password ? password : passwords_.recall(path);

  std::shared_ptr<const Unpacked> unpacked;
  std::string error;
  {
    // Declared before the guard, so the mutex still exists when it is unlocked, even if this is
    // the last reference to the state.
    std::shared_ptr<OpenState> state = state_for(path);
    std::lock_guard state_lock(state->mutex);
    // A result kept within a page limit serves only opens that take no more.
    const bool within_page_limit = !state->unpacked || !state->unpacked->over_limit ||
                                   (page_limit && state->page_limit && *page_limit <= *state->page_limit);
    // The result must come from the same password and reach far enough. One made with limit 100
    // serves a limit of 40; one made with 40 serves 100 only if it was not truncated, as the
    // archive then had nothing more to give. A failure is shared too, through its error text.
    const bool reusable = state->filled && state->password == in_use && within_page_limit &&
                          (state->limit >= limit || (state->unpacked && !state->unpacked->truncated));
    if (!reusable) {
      UnpackOptions options = dicom_unpack_options(limit);
      options.page_limit = page_limit;
      options.on_over_page_limit = on_over_limit;
      // Unpacked data waits on disk, not in memory (memory when no file can be made).
      if (!storage_.spill_folder.empty()) options.spill = SpillFile::create(storage_.spill_folder);
      UnpackResult result = unpack_(path, in_use, options);
      state->filled = true;
      state->password = in_use;
      state->limit = limit;
      state->page_limit = page_limit;
      // Opens that already took the earlier result hold their own pointer to it, so refilling the
      // state does not disturb them.
      state->unpacked.reset();
      state->error.clear();
      if (result.error) {
        state->error = *result.error;
      } else {
        auto shared = std::make_shared<Unpacked>();
        shared->truncated = result.truncated;
        for (UnpackedEntry& entry : result.entries) {
          // Each entry adds one name and one content, so a position means the same entry in both
          // vectors and in the listing.
          shared->names.push_back(std::move(entry.name));
          if (auto* bytes = std::get_if<Bytes>(&entry.content)) {
            shared->contents.emplace_back(share(std::move(*bytes)));
          } else if (auto* spilled = std::get_if<SpilledEntry>(&entry.content)) {
            shared->contents.emplace_back(std::move(*spilled));
          } else if (std::holds_alternative<OverPageLimit>(entry.content)) {
            shared->contents.emplace_back(OverPageLimit{});
            shared->over_limit = true;
          } else {
            shared->contents.emplace_back(std::move(std::get<std::string>(entry.content)));
          }
        }
        state->unpacked = std::move(shared);
      }
      // Opens that come after this one unpack again.
      std::lock_guard states_lock(states_mutex_);
      // An earlier waiter may have removed this state already and a newer open put another under
      // the path. The pointer comparison leaves that one in place.
      auto found = states_.find(path);
      if (found != states_.end() && found->second == state) states_.erase(found);
    }
    unpacked = state->unpacked;
    error = state->error;
  }

  std::size_t count = unpacked ? unpacked->names.size() : 0;
  // A shared result can hold more than this open may list: with limit 10 and 25 entries, 10 are
  // listed and the listing says truncated.
  std::size_t listed_now = static_cast<std::size_t>(std::min<std::uint64_t>(limit, count));
  {
    std::optional<Opened> failed;  // released after the lock
    std::lock_guard lock(opened_mutex_);
    auto found = opened_.find(key);
    // The slot is missing after close() or drop_window(), and has another number after a newer
    // open. Either way the result has no owner here.
    if (found == opened_.end() || found->second.number != number) return Answer::error(kWindowClosed);
    // A window that closed while this unpacking ran keeps nothing.
    if (storage_.window_exists && !storage_.window_exists(label)) {
      failed = std::move(found->second);
      opened_.erase(found);
      return Answer::error(kWindowClosed);
    }
    if (!unpacked) {
      failed = std::move(found->second);
      opened_.erase(found);
      return Answer::error(error);
    }
    std::map<std::uint64_t, Content> entries;
    // Windows sharing an unpacking get their own map, but the copied contents point to the same
    // buffers and spill file. Ascending indexes make the end the right hint.
    for (std::size_t i = 0; i < listed_now; ++i) entries.emplace_hint(entries.end(), i, unpacked->contents[i]);
    found->second.entries = std::move(entries);
  }
  // Reached only after a successful open, so a password that failed is not stored here.
  if (password) passwords_.remember(path, *password);

  Json files = Json::array();
  Json over_limit = Json::array();
  for (std::size_t i = 0; i < listed_now; ++i) {
    files.push_back(Json::array({i, unpacked->names[i]}));
    if (std::holds_alternative<OverPageLimit>(unpacked->contents[i])) over_limit.push_back(i);
  }
  bool truncated = unpacked->truncated || limit < count;
  Json listing{{"files", std::move(files)}, {"truncated", truncated}};
  if (page_limit) listing["overLimit"] = std::move(over_limit);
  return Answer::json(std::move(listing));
}

// The entry is taken under the lock but read and answered after it, so a slow disk read does not
// hold up other windows.
Answer OpenedArchives::entry(const std::string& label, const std::string& path, std::uint64_t index,
                             std::optional<std::uint64_t> limit) {
  std::optional<Content> taken;
  {
    std::lock_guard lock(opened_mutex_);
    auto found = opened_.find(Key{label, path});
    if (found != opened_.end() && found->second.entries) {
      auto& entries = *found->second.entries;
      auto at = entries.find(index);
      if (at != entries.end()) {
        if (std::holds_alternative<OverPageLimit>(at->second)) return Answer::error(kEntryOverLimit);
        // Returning before the move keeps the entry for a later call with a larger limit. An error
        // text counts as 0 bytes, so it passes any limit and is answered as an error below.
        if (limit && content_bytes(at->second) > *limit) return entry_over_limit(content_bytes(at->second));
        taken = std::move(at->second);
        entries.erase(at);
      }
    }
  }
  if (!taken) return Answer::error(kEntryGone);
  if (auto* text = std::get_if<std::string>(&*taken)) return Answer::error(*text);
  if (auto* spilled = std::get_if<SpilledEntry>(&*taken)) {
    // A large entry is read by the bridge straight from the spill file: this
    // process never holds its bytes.
    if (spilled->length >= kReadByBridgeMin) {
      // From 262144 bytes up the file itself is answered; without a reader the entry falls through
      // to the in-memory read below.
      if (auto reader = spilled->file->reader()) {
        return Answer::file(std::move(reader), static_cast<std::size_t>(spilled->length), spilled->offset);
      }
    }
    BudgetHold hold(storage_.budget, spilled->length);
    Bytes bytes;
    if (!spilled->file->read(spilled->offset, spilled->length, bytes)) return Answer::error(kEntryGone);
    return Answer::bytes(hold.share(std::move(bytes)));
  }
  // The buffer is shared, never copied: its bytes go when the last holder lets go.
  return Answer::bytes(std::get<SharedBytes>(*taken));
}

// Closing what is not open does nothing. Closing during an unpacking removes the slot, which makes
// that open answer kWindowClosed.
void OpenedArchives::close(const std::string& label, const std::string& path) {
  std::optional<Opened> removed;  // released after the lock
  std::lock_guard lock(opened_mutex_);
  auto found = opened_.find(Key{label, path});
  if (found == opened_.end()) return;
  removed = std::move(found->second);
  opened_.erase(found);
}

void OpenedArchives::drop_window(const std::string& label) {
  std::map<Key, Opened> removed;  // released after the lock
  std::lock_guard lock(opened_mutex_);
  // Keys sort by label, then path, and the empty path sorts first, so this finds the window's
  // first slot and the rest follow it directly.
  auto first = opened_.lower_bound(Key{label, std::string()});
  auto last = first;
  while (last != opened_.end() && last->first.first == label) ++last;
  while (first != last) {
    // The iterator steps on before its node is taken out, since extract invalidates it. The node
    // moves over whole, so no entry is released under the lock.
    auto node = opened_.extract(first++);
    removed.insert(std::move(node));
  }
}

}  // namespace vx::packed
