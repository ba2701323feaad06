/*
 * Sends images over one association per node that stays open between them, and opens a fresh one
 * when the kept one cannot serve. A send finds its node under the map's mutex, lets that go, then
 * holds the node's turn for the whole exchange, so one slow node does not hold up the others. A
 * reaper thread ends associations that stay idle too long. Where both locks are held, the mutex is
 * taken before the turn.
 */
#include "store_associations.h"

#include <optional>

#include "command.h"
#include "failure.h"
#include "kept_associations.h"
#include "send.h"
#include "ul_error.h"

namespace vx::dimse {
namespace {

using Clock = std::chrono::steady_clock;

// The status plays no part: a peer that refuses one image in a proper response still has a usable
// association.
bool stored_answer(const Received& received) {
  return received.kind == Received::Kind::Message && received.message.command.command_field == command::kStoreRsp;
}

}  // namespace

StoreAssociations::StoreAssociations(const Settings& settings) : settings_(settings) {
  // Started in the body, when all members the thread reads are built.
  reaper_ = std::thread([this] { reap(); });
}

StoreAssociations::~StoreAssociations() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the reaper cannot miss it between its check and its wait.
    stopping_ = true;
  }
  wake_.notify_all();
  reaper_.join();
  for (auto& [key, node] : nodes_) {
    std::lock_guard turn(node->turn);
    if (node->association) end_association(*node->association);
  }
}

std::size_t StoreAssociations::kept_count() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [key, node] : nodes_) {
    std::lock_guard turn(node->turn);
    n += node->association != nullptr;
  }
  return n;
}

std::shared_ptr<StoreAssociations::Node> StoreAssociations::node(const NodeKey& key) {
  std::lock_guard lock(mutex_);
  auto& slot = nodes_[key];
  if (!slot) slot = std::make_shared<Node>();
  return slot;
}

void StoreAssociations::end_kept(Node& node, bool now_unusable) {
  if (!node.association) return;
  if (!now_unusable && Clock::now() - node.idle_since < settings_.store_idle_time) return;
  end_association(*node.association);
  node.association.reset();
}

void StoreAssociations::reap() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Look again a few times per idle time; nothing to do while nothing is kept.
    bool any = false;
    for (auto& [key, node] : nodes_) {
      // Waiting for a turn here would hold the mutex through a whole exchange and block sends to
      // every other node.
      std::unique_lock turn(node->turn, std::try_to_lock);
      if (!turn.owns_lock()) {
        any = true;  // in use now: idle again later
        continue;
      }
      end_kept(*node, false);
      any = any || node->association != nullptr;
    }
    if (any) {
      // An idle time of 2000 ms gives a look every 501 ms, so an association outlives it by about
      // a quarter at most unless its turn is taken. The added millisecond keeps the wait above
      // zero.
      wake_.wait_for(lock, settings_.store_idle_time / 4 + std::chrono::milliseconds(1));
    } else {
      wake_.wait(lock);
    }
  }
}

void StoreAssociations::send(const Peer& peer, std::span<const std::uint8_t> bytes) {
  StoreFile file = store_file(bytes);
  std::shared_ptr<Node> node = this->node(NodeKey{peer.aet, peer.host, peer.port, peer.own_aet});
  std::unique_lock turn(node->turn);

  if (node->association) {
    const ul::NegotiatedContext* context = store_context(*node->association, file.meta);
    // Ends it at once when no context fits this image or the peer has sent something unasked;
    // otherwise only when its idle time has passed.
    end_kept(*node, !context || peer_spoke(*node->association));
  }
  if (node->association) {
    // The kept association: any failure, or a peer that let go of it, and
    // the image goes again on a fresh association.
    std::optional<Received> received;
    // Both kinds of failure are swallowed: `received` stays empty and the image goes to the fresh
    // association below.
    try {
      received = store_on(*node->association, *store_context(*node->association, file.meta), node->next_message_id++,
                          file);
    } catch (const Failure&) {
    } catch (const ul::Error&) {
    }
    // Any message counts as the peer's answer, so the image is not sent a second time, even when
    // the answer is a refusal and judging it throws.
    if (received && received->kind == Received::Kind::Message) {
      if (stored_answer(*received)) {
        node->idle_since = Clock::now();
      } else {
        end_association(*node->association);
        node->association.reset();
      }
      judge_store_answer(*received);
      return;
    }
    node->association->socket().close();
    node->association.reset();
  }

  auto fresh = associate(peer, store_contexts(file.meta), settings_.io_timeout, settings_);
  const ul::NegotiatedContext* context = store_context(*fresh, file.meta);
  if (!context) throw Failure(kClassRefused);
  Received received = store_on(*fresh, *context, 1, file);
  if (stored_answer(received)) {
    node->association = std::move(fresh);
    node->next_message_id = 2;
    node->idle_since = Clock::now();
    // The turn is given back before the wake-up, so that the reaper's try-lock can succeed and see
    // the new association.
    turn.unlock();
    wake_.notify_all();
  } else {
    release_and_close(*fresh);
  }
  judge_store_answer(received);
}

}  // namespace vx::dimse
