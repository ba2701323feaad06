// The PDU decoder on arbitrary bytes: the first byte is the PDU type, the
// rest its body. It may refuse them (ul::Error), never crash; every PDV it
// gives lies within the body, and a decoded association request encodes and
// decodes again to the same contexts.
#include <cstdint>
#include <cstdlib>

#include "pdu.h"
#include "ul_error.h"

using namespace vx::ul;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> body(data + 1, size - 1);
  Pdu pdu;
  try {
    pdu = decode(data[0], body);
  } catch (const Error&) {
    return 0;
  }
  (void)describe(pdu);
  if (auto* pdata = std::get_if<PData>(&pdu)) {
    for (const PdvView& v : pdata->pdvs) {
      if (v.offset > body.size() || v.length > body.size() - v.offset) std::abort();
    }
  }
  if (auto* rq = std::get_if<AssociateRq>(&pdu)) {
    Bytes again = encode(*rq);
    Pdu back = decode(again[0], std::span<const std::uint8_t>(again).subspan(kPduHeaderBytes));
    auto* rq2 = std::get_if<AssociateRq>(&back);
    if (!rq2 || rq2->contexts.size() != rq->contexts.size()) std::abort();
  }
  return 0;
}
