// The PDUs of the DICOM upper layer as values, with pure encoders and a
// decoder that checks every length against the bytes it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vx::ul {

using Bytes = std::vector<std::uint8_t>;

enum class PduType : std::uint8_t {
  AssociateRq = 0x01,
  AssociateAc = 0x02,
  AssociateRj = 0x03,
  PData = 0x04,
  ReleaseRq = 0x05,
  ReleaseRp = 0x06,
  Abort = 0x07,
};

constexpr std::size_t kPduHeaderBytes = 6;
constexpr std::size_t kPdvHeaderBytes = 6;  // item length, context id, control byte

struct ProposedContext {
  std::uint8_t id = 1;
  std::string abstract_syntax;
  std::vector<std::string> transfer_syntaxes;
};

struct ContextResult {
  std::uint8_t id = 1;
  std::uint8_t result = 0;  // 0 acceptance, 1 user rejection, 2 no reason, 3 abstract syntax, 4 transfer syntaxes
  std::string transfer_syntax;
};

struct RoleSelection {
  std::string sop_class;
  std::uint8_t scu_role = 0;
  std::uint8_t scp_role = 0;
};

struct UserInfo {
  std::optional<std::uint32_t> max_length;
  std::string implementation_class_uid;
  std::string implementation_version_name;
  std::vector<RoleSelection> roles;
};

struct AssociateRq {
  std::uint16_t protocol_version = 1;
  std::string called_ae;   // as on the wire, 16 bytes with their padding
  std::string calling_ae;
  std::string application_context;
  std::vector<ProposedContext> contexts;
  UserInfo user;
};

struct AssociateAc {
  std::uint16_t protocol_version = 1;
  std::string called_ae;
  std::string calling_ae;
  std::string application_context;
  std::vector<ContextResult> results;
  UserInfo user;
};

struct AssociateRj {
  std::uint8_t result = 1;
  std::uint8_t source = 1;
  std::uint8_t reason = 1;
};

struct ReleaseRq {};
struct ReleaseRp {};

struct Abort {
  std::uint8_t source = 0;
  std::uint8_t reason = 0;
};

// One PDV of a P-DATA-TF, pointing into the PDU's body.
struct PdvView {
  std::uint8_t context_id = 0;
  bool command = false;
  bool last = false;
  std::size_t offset = 0;  // of the PDV's bytes within the body
  std::size_t length = 0;
};

struct PData {
  std::vector<PdvView> pdvs;
};

// A PDU of a type the standard does not define.
struct UnknownPdu {
  std::uint8_t type = 0;
};

using Pdu = std::variant<AssociateRq, AssociateAc, AssociateRj, PData, ReleaseRq, ReleaseRp, Abort, UnknownPdu>;

// The whole PDU, header included.
Bytes encode(const AssociateRq& pdu);
Bytes encode(const AssociateAc& pdu);
Bytes encode(const AssociateRj& pdu);
Bytes encode(const ReleaseRq& pdu);
Bytes encode(const ReleaseRp& pdu);
Bytes encode(const Abort& pdu);

// A P-DATA-TF with one PDV, written into `out` (which is cleared first).
void encode_pdata(Bytes& out, std::uint8_t context_id, bool command, bool last,
                  std::span<const std::uint8_t> data);

// Decodes the body of a PDU of the given type; throws ul::Error when malformed.
Pdu decode(std::uint8_t type, std::span<const std::uint8_t> body);

// A short English description of a PDU ("A-ASSOCIATE-AC", "unknown PDU type 0x09").
std::string describe(const Pdu& pdu);

// A 16-byte AE title field: the title, padded with spaces (cut to 16).
std::string ae_field(const std::string& title);
// The AE title inside such a field: surrounding spaces (and NULs) removed.
std::string ae_title_of(const std::string& field);

}  // namespace vx::ul
