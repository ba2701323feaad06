/*
 * Fetches one image instance from a PACS and hands its bytes to the window that asked. The entry
 * method first looks in the received store, then runs either a C-MOVE, where the object reaches
 * the store through this station's receiver, or a C-GET, where it comes back on the requesting
 * association. Both register the UID as expected before sending, because that makes the store file
 * the object as retrieved rather than pushed. Network steps report only success or an error text;
 * the bytes are taken from the store at the end.
 */
#include "retrieve.h"

#include <thread>

#include "dataset.h"
#include "failure.h"
#include "find.h"
#include "message.h"
#include "tables.h"
#include "uid_rule.h"
#include "window_labels.h"

namespace vx::dimse {
namespace {

// The four keys pin down a single instance at IMAGE level. The syntax must be the one accepted for
// the context that will carry the request, so this can only be built after negotiation.
Bytes retrieve_identifier(const std::string& syntax, const std::string& study, const std::string& series,
                          const std::string& sop) {
  return encode_keys({{0x0008, 0x0052, "CS", "IMAGE"},
                      {0x0020, 0x000D, "UI", study},
                      {0x0020, 0x000E, "UI", series},
                      {0x0008, 0x0018, "UI", sop}},
                     syntax);
}

std::string error_text(const std::exception& e) { return e.what(); }

// Removes the UID from the set of fetches and wakes the waiters, however
// the fetch ends.
struct FetchGuard {
  // These are references, so the mutex, the set and the UID string must outlive the guard. Create
  // it only after the UID has been inserted, and without holding the mutex, which the destructor
  // locks.
  std::mutex& mutex;
  std::condition_variable& done;
  std::unordered_set<std::string>& fetches;
  const std::string& uid;
  ~FetchGuard() {
    {
      std::lock_guard lock(mutex);
      fetches.erase(uid);
    }
    // All waiters share one condition variable but may wait for different UIDs. Waking a single
    // one could pick a thread whose UID is still busy and leave the right one asleep.
    done.notify_all();
  }
};

}  // namespace

// Runs in a fixed order: claim the UID, try the store, note the pair's generation, go to the
// network, then let the store settle the result. A second caller for the same instance waits here
// and may then find the object kept for it by its partner's take.
SharedBytes Retriever::image(const Peer& peer, const std::string& study, const std::string& series,
                             const std::string& sop, const std::string& label) {
  {
    std::unique_lock lock(fetches_mutex_);
    fetch_done_.wait(lock, [&] { return fetches_.count(sop) == 0; });
    fetches_.insert(sop);
  }
  FetchGuard guard{fetches_mutex_, fetch_done_, fetches_, sop};
  std::uint32_t pair = pair_of_label(label);

  // The count decides whether a take keeps the object for the partner window (2) or removes it.
  int open = store_.open_windows_in_pair(pair);
  if (SharedBytes quick = store_.take(Kind::Retrieved, sop, label, open)) return quick;
  // Read before the network work starts: if the pair is forgotten while the image is under way,
  // finish_retrieval sees a newer generation and removes the object instead of delivering it.
  std::uint64_t generation = store_.generation_of(pair);

  std::optional<std::string> failure;
  try {
    // An empty failure means that no error was reported, not that the image has arrived. That is
    // settled by finish_retrieval below.
    failure = peer.move ? move(peer, study, series, sop) : get(peer, study, series, sop);
  } catch (const std::runtime_error& e) {
    failure = error_text(e);
  }
  // Counted again because a window may have closed during the retrieval. With a stale 2 the object
  // would be kept for a partner that is gone.
  open = store_.open_windows_in_pair(pair);
  ReceivedStore::Finish finish = store_.finish_retrieval(sop, label, open, generation, failure);
  if (!finish.bytes) throw Failure(finish.error);
  return finish.bytes;
}

// Makes at most two rounds. The second skips the kept associations, so `kept` is false there and
// the loop must end. The callback can therefore run twice and has to overwrite whatever its first
// run left behind.
template <class Retrieval>
void Retriever::on_association(const Peer& peer, const std::string& offer, const ContextList& contexts,
                               const Retrieval& retrieval) {
  // Newlines keep neighbouring fields apart: "AB" followed by "C" would otherwise give the same
  // key as "A" followed by "BC". The offer belongs to the key because contexts are fixed at
  // negotiation, so an association opened for "move" cannot serve a C-GET.
  const std::string key =
      peer.aet + '\n' + peer.host + '\n' + std::to_string(peer.port) + '\n' + peer.own_aet + '\n' + offer;
  for (bool try_kept = true;; try_kept = false) {
    std::unique_ptr<ul::Association> association = try_kept ? kept_.take(key) : nullptr;
    const bool kept = association != nullptr;
    if (!association) association = associate(peer, contexts, settings_.retrieve_read_timeout, settings_);
    Run run = retrieval(*association);
    if (run.clean) {
      kept_.give_back(key, std::move(association));
      return;
    }
    // A kept association the peer had let go of meanwhile: once more on a new one.
    if (kept && !run.answered) continue;
    release_and_close(*association);
    return;
  }
}

// fetch_add returns the old value, so numbering starts at 1. After 65535 the counter wraps to 0,
// which is skipped by drawing once more; the caller that drew 0 gets the next number.
std::uint16_t Retriever::next_message_id() {
  std::uint16_t id = message_ids_.fetch_add(1);
  return id == 0 ? message_ids_.fetch_add(1) : id;
}

// Returns nothing on success, else the text for the user. This association carries only the
// request and its responses; the image itself arrives separately at the receiver.
std::optional<std::string> Retriever::move(const Peer& peer, const std::string& study, const std::string& series,
                                           const std::string& sop) {
  // The request names peer.own_aet as the move destination, so a receiver must be running under
  // exactly that title before anything is asked.
  std::optional<std::string> receiver_aet = receiver_.running_aet();
  if (!receiver_aet) return "ดึงภาพแบบ C-MOVE ต้องเปิดตัวรับภาพของเครื่องนี้ก่อน (Settings › PACS)";
  if (*receiver_aet != peer.own_aet) return "AE title ของตัวรับภาพไม่ตรงกับที่ตั้งไว้: กดบันทึกใน Settings › PACS อีกครั้ง";

  ContextList contexts;
  contexts.add_le(std::string(kStudyRootMove));
  // Must come before the request, since the image can arrive ahead of the final response. The
  // guard below withdraws it when the method returns, after the polling, so an image that arrives
  // during the wait still counts as retrieved.
  store_.register_expected(sop);
  struct Forget {
    ReceivedStore& store;
    const std::string& sop;
    ~Forget() { store.forget_expected(sop); }
  } forget{store_, sop};
  std::optional<std::string> result;
  on_association(peer, "move", contexts, [&](ul::Association& association) {
    Run run;
    // Clears the text of a failed first round on a kept association, which would otherwise outlive
    // a successful second one.
    result.reset();
    const ul::NegotiatedContext* context = association.accepted_context(std::string(kStudyRootMove));
    if (!context) {
      result = "PACS ไม่รับการดึงภาพแบบ C-MOVE: ลองตั้งเป็น C-GET";
      association.socket().close();  // nothing was asked on it: no release
      return run;
    }
    Bytes identifier = retrieve_identifier(transfer_syntax_by_uid(context->transfer_syntax), study, series, sop);
    Bytes command = encode_command({
        CommandElement::uid(field::kAffectedSopClass, std::string(kStudyRootMove)),
        CommandElement::us(field::kCommandField, command::kMoveRq),
        CommandElement::us(field::kMessageId, next_message_id()),
        CommandElement::str(field::kMoveDestination, peer.own_aet),
        CommandElement::us(field::kPriority, 0x0000),
        CommandElement::us(field::kDataSetType, kDataSetFollows),
    });
    try {
      std::span<const std::uint8_t> data(identifier);
      send_message(association, context->id, command, &data);
      PdvQueue queue;
      for (;;) {
        Received received = receive_message(queue, association);
        if (received.kind != Received::Kind::Message) {
          result = "PACS ตัดการเชื่อมต่อระหว่างส่งภาพ";
          break;
        }
        // Set for any message, even a pending response, so a retrieval that the peer has begun to
        // answer is not sent a second time.
        run.answered = true;
        const CommandSet& c = received.message.command;
        if (c.command_field != command::kMoveRsp || is_pending(c.status)) continue;
        // The queue lives only for this run. If it still held data, that would be lost to the next
        // user of the association, so such an association is not kept.
        run.clean = queue.empty();
        if (c.status == 0xA801) {
          result = "PACS ไม่รู้จักเครื่องนี้ (" + peer.own_aet +
                   "): ให้ IT ลงทะเบียน AE title, IP และ port ของเครื่องนี้ใน PACS";
        } else if ((c.status == 0x0000 || is_warning(c.status)) && c.failed.value_or(0) == 0) {
          // A final success or warning counts only with no failed sub-operations; a missing
          // counter is read as 0. Status 0x0000 with one failure goes to the error branch below.
          result.reset();
        } else {
          result = "PACS ส่งภาพไม่สำเร็จ (C-MOVE สถานะ " + status_text(c) + ", ไม่สำเร็จ " +
                   std::to_string(c.failed.value_or(0)) + " ภาพ)";
        }
        break;
      }
    } catch (const std::runtime_error& e) {
      // If the peer had dropped a kept association, the error lands here with `answered` still
      // false, and on_association tries again.
      result = error_text(e);
    }
    return run;
  });
  if (!result) {
    // The final response can overtake the filing of the image, so the store is polled for at most
    // move_wait_polls intervals. If it is still missing, no error is returned here and the caller
    // finds no bytes.
    for (int i = 0; i < settings_.move_wait_polls && !store_.has(Kind::Retrieved, sop); ++i) {
      std::this_thread::sleep_for(settings_.move_wait_interval);
    }
  }
  return result;
}

// One C-GET attempt. Null `classes` offers every storage class with all syntaxes in one context
// each, leaving the choice to the peer; a list gets a separate context for each pair of class and
// syntax, so the peer can accept several syntaxes for a class. The roles are needed because the
// peer sends the image back as a C-STORE on this same association.
RetrieveOutcome Retriever::retrieve_by_get(const Peer& peer, const std::string& study, const std::string& series,
                                           const std::string& sop, const std::vector<std::string>* classes) {
  using K = RetrieveOutcome::Kind;
  ContextList contexts;
  contexts.add_le(std::string(kStudyRootGet));
  std::string offer = "get";
  if (!classes) {
    std::vector<std::string> all(ACCEPTED_TRANSFER_SYNTAXES.begin(), ACCEPTED_TRANSFER_SYNTAXES.end());
    for (auto c : STORAGE_SOP_CLASSES) contexts.add(std::string(c), all);
    for (auto c : STORAGE_SOP_CLASSES) contexts.role(std::string(c));
  } else {
    for (const std::string& c : *classes) {
      for (auto ts : ACCEPTED_TRANSFER_SYNTAXES) contexts.add(c, {std::string(ts)});
      // The classes become part of the key, so an association negotiated for one batch is not
      // reused for another.
      offer += ' ' + c;
    }
    for (const std::string& c : *classes) contexts.role(c);
  }
  RetrieveOutcome outcome;
  struct Forget {
    ReceivedStore& store;
    const std::string& sop;
    // Registration happens inside the callback, after the early exits. The flag keeps an attempt
    // that ended before it from withdrawing an expectation it did not make.
    bool registered = false;
    ~Forget() {
      if (registered) store.forget_expected(sop);
    }
  } forget{store_, sop};
  try {
    on_association(peer, offer, contexts, [&](ul::Association& association) {
      Run run;
      const ul::NegotiatedContext* context = association.accepted_context(std::string(kStudyRootGet));
      if (!context) {
        // The kind matters to get(): Failed ends its search, while NotDelivered lets it go on to
        // other classes.
        outcome = {K::Failed, "PACS ไม่รับการดึงภาพแบบ C-GET: ลองตั้งเป็น C-MOVE"};
        association.socket().close();  // nothing was asked on it: no release
        return run;
      }
      Bytes identifier;
      try {
        identifier = retrieve_identifier(transfer_syntax_by_uid(context->transfer_syntax), study, series, sop);
      } catch (const std::runtime_error& e) {
        outcome = {K::Failed, error_text(e)};
        association.socket().close();
        return run;
      }
      Bytes command = encode_command({
          CommandElement::uid(field::kAffectedSopClass, std::string(kStudyRootGet)),
          CommandElement::us(field::kCommandField, command::kGetRq),
          CommandElement::us(field::kMessageId, next_message_id()),
          CommandElement::us(field::kPriority, 0x0000),
          CommandElement::us(field::kDataSetType, kDataSetFollows),
      });
      store_.register_expected(sop);
      forget.registered = true;
      std::string last_class;
      try {
        std::span<const std::uint8_t> data(identifier);
        send_message(association, context->id, command, &data);
        PdvQueue queue;
        // Asked with each command, because the room depends on the UID: the expected image may use
        // the full limit, an unexpected one only what the store can free.
        DataLimit limit = [&](const CommandSet& c) {
          return c.command_field == command::kStoreRq ? store_.room_for(c.sop_instance) : MAX_DATA_BYTES;
        };
        for (;;) {
          Received received = receive_message(queue, association, limit);
          if (received.kind != Received::Kind::Message) {
            outcome = {K::Failed, "PACS ตัดการเชื่อมต่อระหว่างส่งภาพ"};
            break;
          }
          run.answered = true;
          const DimseMessage& m = received.message;
          const CommandSet& c = m.command;
          if (c.command_field == command::kStoreRq) {
            last_class = c.sop_class;
            const ul::NegotiatedContext* store_context = association.context(m.context_id);
            // The syntax is that of the context the object came on, not that of the C-GET request.
            // The resulting status goes back to the peer in the response, also when the object was
            // not filed.
            std::uint16_t status = file_object(store_, c.sop_class, c.sop_instance, store_context->transfer_syntax,
                                               m.data, m.data_dropped, settings_.implementation_uid);
            Bytes response = encode_command({
                CommandElement::uid(field::kAffectedSopClass, c.sop_class),
                CommandElement::us(field::kCommandField, command::kStoreRsp),
                CommandElement::us(field::kRespondedTo, c.message_id),
                CommandElement::us(field::kDataSetType, kNoDataSet),
                CommandElement::us(field::kStatus, status),
                CommandElement::uid(field::kAffectedSopInstance, c.sop_instance),
            });
            send_message(association, m.context_id, response, nullptr);
            continue;
          }
          if (c.command_field != command::kGetRsp || is_pending(c.status)) continue;
          run.clean = queue.empty();
          // The store decides, not the status: an image that has arrived counts as delivered even
          // if the final status is a warning or a failure.
          if (store_.has(Kind::Retrieved, sop)) {
            outcome = {K::Delivered, last_class};
          } else {
            outcome = {K::NotDelivered, "PACS ส่งภาพไม่สำเร็จ (C-GET สถานะ " + status_text(c) + ")"};
          }
          break;
        }
      } catch (const std::runtime_error& e) {
        outcome = {K::Failed, error_text(e)};
      }
      return run;
    });
  } catch (const std::runtime_error& e) {
    outcome = {K::Failed, error_text(e)};
  }
  return outcome;
}

// Asks the PACS for the SOP class by sending that key empty in an IMAGE query. Errors are
// swallowed, as the answer only shortens the search: with none, get() tries all storage classes.
// The inner catch lets the association be released after a failed query too.
std::optional<std::string> Retriever::find_class(const Peer& peer, const std::string& study,
                                                 const std::string& series, const std::string& sop) {
  try {
    auto association = open_association(peer, settings_);
    std::vector<Identifier> found;
    try {
      found = find_study_root(*association, 1, "IMAGE",
                              {{0x0020, 0x000D, "UI", study},
                               {0x0020, 0x000E, "UI", series},
                               {0x0008, 0x0018, "UI", sop},
                               {0x0008, 0x0016, "UI", ""}});
    } catch (const std::runtime_error&) {
    }
    release_and_close(*association);
    for (const Identifier& id : found) {
      std::string c = id.text(0x0008, 0x0016);
      if (valid_uid(c)) return c;
    }
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}

// Tries the full offer first, then narrower ones. Only a NotDelivered result leads to the next
// stage, since a Failed one would not be cured by offering other classes.
std::optional<std::string> Retriever::get(const Peer& peer, const std::string& study, const std::string& series,
                                          const std::string& sop) {
  using K = RetrieveOutcome::Kind;
  // There are two levels: an empty outer value means the series is unknown, an empty inner one
  // that the full offer is to be used. A known series gets this single attempt, whatever its
  // result.
  if (auto cached = cached_class(series)) {
    std::vector<std::string> list;
    if (*cached) list.push_back(**cached);
    RetrieveOutcome o = retrieve_by_get(peer, study, series, sop, *cached ? &list : nullptr);
    if (o.kind == K::Delivered) return std::nullopt;
    return o.text;
  }
  RetrieveOutcome first = retrieve_by_get(peer, study, series, sop, nullptr);
  if (first.kind == K::Delivered) return std::nullopt;
  if (first.kind == K::Failed) return first.text;

  std::vector<std::string> candidates;
  if (auto c = find_class(peer, study, series, sop)) {
    candidates.push_back(*c);
  } else {
    candidates.assign(STORAGE_SOP_CLASSES.begin(), STORAGE_SOP_CLASSES.end());
  }
  // Every class costs one context per syntax and DICOM allows 128 contexts on an association,
  // hence the batches. With 16 candidates they cover 0 to 6, 7 to 13 and 14 to 15.
  for (std::size_t start = 0; start < candidates.size(); start += GET_BATCH_CLASSES) {
    std::vector<std::string> batch(candidates.begin() + static_cast<long>(start),
                                   candidates.begin() + static_cast<long>(std::min(start + GET_BATCH_CLASSES,
                                                                                   candidates.size())));
    RetrieveOutcome o = retrieve_by_get(peer, study, series, sop, &batch);
    if (o.kind == K::Delivered) {
      remember_series_class(series, o.text.empty() ? std::nullopt : std::optional<std::string>(o.text));
      return std::nullopt;
    }
    if (o.kind == K::Failed) return o.text;
  }
  // No batch delivered, so later images of this series go straight to the full offer and skip the
  // search. The user gets the text of the first attempt, not of the last batch.
  remember_series_class(series, std::nullopt);
  return first.text;
}

void Retriever::remember_series_class(const std::string& series, std::optional<std::string> sop_class) {
  std::lock_guard lock(cache_mutex_);
  // Checked before inserting, so the map can reach 2001 entries; the next call empties it and
  // starts again at one. A lost entry only costs a new search.
  if (series_classes_.size() > SERIES_CLASS_CACHE_LIMIT) series_classes_.clear();
  series_classes_[series] = std::move(sop_class);
}

std::optional<std::optional<std::string>> Retriever::cached_class(const std::string& series) {
  std::lock_guard lock(cache_mutex_);
  auto it = series_classes_.find(series);
  if (it == series_classes_.end()) return std::nullopt;
  return it->second;
}

std::size_t Retriever::cached_series() const {
  std::lock_guard lock(cache_mutex_);
  return series_classes_.size();
}

}  // namespace vx::dimse
