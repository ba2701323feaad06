// The DICOM client commands as the dispatcher calls them.
#pragma once

#include "call.h"
#include "client.h"
#include "store_associations.h"

namespace vx::dimse {

Answer dimse_echo(const Call& call, const Settings& settings);
Answer dimse_studies(const Call& call, const Settings& settings);
Answer dimse_series(const Call& call, const Settings& settings);
// Over the kept associations when given, else on an association of its own.
Answer dimse_send(const Call& call, const Settings& settings, StoreAssociations* associations = nullptr);

// Runs a command body: Failure and upper-layer errors become its answer.
template <class F>
Answer answer_of(F&& body) {
  try {
    return body();
  } catch (const std::runtime_error& e) {
    return Answer::error(e.what());
  }
}

}  // namespace vx::dimse
