// The DICOM module as the program holds it: the settings, the received-
// image registry, the storage receiver and the retrievals, with the
// commands that reach them. One instance per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "call.h"
#include "client.h"
#include "events.h"
#include "receiver.h"
#include "registry.h"
#include "retrieve.h"
#include "store_associations.h"

namespace vx::dimse {

struct HostHooks {
  // Whether a window exists; any thread.
  WindowExists window_exists;
  // Runs a function on the event-loop thread.
  std::function<void(std::function<void()>)> post;
  EventSink* events = nullptr;
  // Drops the gateway's cached images of a pair (dimse_forget); may be empty.
  std::function<void(std::uint32_t pair)> purge_gateway_cache;
};

class Module {
 public:
  Module(Settings settings, HostHooks hooks);

  const Settings& settings() const { return settings_; }
  ReceivedStore& store() { return store_; }
  Receiver& receiver() { return receiver_; }
  Retriever& retriever() { return retriever_; }
  StoreAssociations& store_associations() { return store_associations_; }

  Answer echo(const Call& call);
  Answer studies(const Call& call);
  Answer series(const Call& call);
  Answer send(const Call& call);
  Answer image(const Call& call);
  Answer listen(const Call& call);
  Answer received(const Call& call);
  Answer forget(const Call& call);
  Answer take_received(const Call& call);
  // The window-destroyed clean-up of the registry.
  void window_destroyed(const std::string& label);

  // Tells the receiving window that pushed objects arrived; any thread.
  void announce(int count);

 private:
  Settings settings_;
  HostHooks hooks_;
  ReceivedStore store_;
  Receiver receiver_;
  Retriever retriever_;
  StoreAssociations store_associations_;
};

}  // namespace vx::dimse
