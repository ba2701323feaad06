/*
 * Turns PDU values into big-endian bytes and back. Most encoders open with start_pdu, append their
 * fields and close with finish_pdu, which fills in the length that is known only then. decode
 * picks a routine by the type byte, and that routine walks the body with a Reader; a nested item
 * gets a Reader over its own span, so an inner length cannot reach into the next item. P-DATA
 * differs both ways: encode_pdata computes its lengths up front and writes into the caller's
 * buffer, and decode_pdata returns offsets instead of copies.
 */
#include "pdu.h"

#include <cstdio>

#include "ul_error.h"

namespace vx::ul {
namespace {

constexpr std::uint8_t kItemAppContext = 0x10;
constexpr std::uint8_t kItemContextRq = 0x20;
constexpr std::uint8_t kItemContextAc = 0x21;
// The abstract and transfer syntax items occur inside a presentation context item, and the types
// 0x51 to 0x55 inside the user information item.
constexpr std::uint8_t kItemAbstractSyntax = 0x30;
constexpr std::uint8_t kItemTransferSyntax = 0x40;
constexpr std::uint8_t kItemUserInfo = 0x50;
constexpr std::uint8_t kSubMaxLength = 0x51;
constexpr std::uint8_t kSubImplementationUid = 0x52;
constexpr std::uint8_t kSubRoleSelection = 0x54;
constexpr std::uint8_t kSubVersionName = 0x55;

void put8(Bytes& b, std::uint8_t v) { b.push_back(v); }
// The high byte goes first: 0x1234 is appended as 0x12, 0x34. put32 builds on the same order.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v >> 16));
  put16(b, static_cast<std::uint16_t>(v));
}
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Overwrites four bytes that must already exist; nothing is appended and the position is not
// checked.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// The length field has 16 bits and counts the text alone, not the four bytes before it. Longer
// text throws before anything is written, so b is left as it was.
void put_item(Bytes& b, std::uint8_t type, const std::string& text) {
  if (text.size() > 0xFFFF) throw Error("PDU item too long");
  put8(b, type);
  put8(b, 0);
  put16(b, static_cast<std::uint16_t>(text.size()));
  put_text(b, text);
}

// Starts a PDU: type, reserved byte, length to be filled by finish_pdu.
Bytes start_pdu(PduType type) {
  Bytes b;
  b.reserve(256);
  put8(b, static_cast<std::uint8_t>(type));
  put8(b, 0);
  put32(b, 0);
  return b;
}

Bytes finish_pdu(Bytes b) {
  // The length sits at offset 2 and leaves out the six header bytes: a release request of 10 bytes
  // in all carries 4.
  set32(b, 2, static_cast<std::uint32_t>(b.size() - kPduHeaderBytes));
  return b;
}

void put_user_info(Bytes& b, const UserInfo& user) {
  // The sub-items are gathered apart because their total length has to be written ahead of them.
  // An unset maximum length or an empty text leaves its sub-item out, but the enclosing item is
  // written even when nothing is inside.
  Bytes sub;
  if (user.max_length) {
    put8(sub, kSubMaxLength);
    put8(sub, 0);
    put16(sub, 4);
    put32(sub, *user.max_length);
  }
  if (!user.implementation_class_uid.empty()) put_item(sub, kSubImplementationUid, user.implementation_class_uid);
  for (const RoleSelection& role : user.roles) {
    put8(sub, kSubRoleSelection);
    put8(sub, 0);
    // The 4 covers the UID's own two-byte length and the two role bytes: a UID of 17 characters
    // gives an item length of 21.
    put16(sub, static_cast<std::uint16_t>(role.sop_class.size() + 4));
    put16(sub, static_cast<std::uint16_t>(role.sop_class.size()));
    put_text(sub, role.sop_class);
    put8(sub, role.scu_role);
    put8(sub, role.scp_role);
  }
  if (!user.implementation_version_name.empty()) put_item(sub, kSubVersionName, user.implementation_version_name);
  put8(b, kItemUserInfo);
  put8(b, 0);
  put16(b, static_cast<std::uint16_t>(sub.size()));
  b.insert(b.end(), sub.begin(), sub.end());
}

// Writes the 68 fixed bytes that a request and an acceptance share (2 + 2 + 16 + 16 + 32), then
// the application context item. read_association_head takes the same 68 bytes back, so the two
// must change together.
void put_association_head(Bytes& b, std::uint16_t version, const std::string& called, const std::string& calling,
                          const std::string& context) {
  put16(b, version);
  put16(b, 0);
  put_text(b, ae_field(called));
  put_text(b, ae_field(calling));
  b.insert(b.end(), 32, 0);
  put_item(b, kItemAppContext, context);
}

// Reads big-endian numbers and items out of a body; every read is checked.
class Reader {
 public:
  // Borrows both the bytes and the name used in error texts; they must outlive the Reader.
  Reader(std::span<const std::uint8_t> bytes, const char* what) : bytes_(bytes), what_(what) {}

  // Cannot wrap below zero, because pos_ moves only after need has confirmed the bytes are there.
  std::size_t left() const { return bytes_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  std::uint8_t u8() {
    need(1);
    return bytes_[pos_++];
  }
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::uint32_t u32() {
    // The high half is read in a statement of its own: within one expression the two u16 calls
    // could run in either order.
    std::uint32_t hi = u16();
    return hi << 16 | u16();
  }
  std::string text(std::size_t n) {
    need(n);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  // Hands out a view, not a copy, and moves past it. The view is valid only as long as the
  // underlying body.
  std::span<const std::uint8_t> span(std::size_t n) {
    need(n);
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  [[noreturn]] void fail(const std::string& why) const { throw Error(std::string("malformed ") + what_ + ": " + why); }

 private:
  void need(std::size_t n) const {
    // Compared with what is left rather than by adding n to pos_, so a huge n cannot overflow the
    // sum and pass.
    if (left() < n) fail("a length runs past the end of the PDU");
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  const char* what_;
};

// Strips the trailing NULs and spaces with which UIDs are padded.
std::string uid_of(std::string s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

// Consumes everything left in r, so the caller passes a Reader limited to this one item. A
// repeated sub-item replaces the earlier value, while role selections add up.
UserInfo read_user_info(Reader& r) {
  UserInfo user;
  while (r.left() > 0) {
    std::uint8_t type = r.u8();
    r.u8();
    std::uint16_t length = r.u16();
    // Taking the span moves r past the whole sub-item at once, so an ignored type or unread
    // trailing bytes cannot put the loop out of step.
    Reader sub(r.span(length), "user information item");
    switch (type) {
      case kSubMaxLength:
        if (length != 4) sub.fail("maximum length item of " + std::to_string(length) + " bytes");
        user.max_length = sub.u32();
        break;
      case kSubImplementationUid:
        user.implementation_class_uid = uid_of(sub.text(length));
        break;
      case kSubVersionName:
        // Kept exactly as received; only UIDs have their padding stripped.
        user.implementation_version_name = sub.text(length);
        break;
      case kSubRoleSelection: {
        RoleSelection role;
        // This inner length is checked against the sub-item, not the PDU. With an item length of
        // 21, n = 17 leaves exactly the two role bytes, while n = 18 leaves one and the second
        // role read throws.
        std::uint16_t n = sub.u16();
        role.sop_class = uid_of(sub.text(n));
        role.scu_role = sub.u8();
        role.scp_role = sub.u8();
        user.roles.push_back(std::move(role));
        break;
      }
      default:
        break;  // other negotiation items are not used here
    }
  }
  return user;
}

// Head is either association PDU. The titles keep their padding; ae_title_of strips it when the
// bare title is wanted.
template <class Head>
void read_association_head(Reader& r, Head& head) {
  head.protocol_version = r.u16();
  r.skip(2);
  head.called_ae = r.text(16);
  head.calling_ae = r.text(16);
  r.skip(32);
}

AssociateRq decode_rq(std::span<const std::uint8_t> body) {
  Reader r(body, "A-ASSOCIATE-RQ");
  AssociateRq rq;
  read_association_head(r, rq);
  // Items are accepted in whatever order they come. Unknown types are skipped, and an item that is
  // absent leaves its field at the default, so a missing item is not an error here.
  while (r.left() > 0) {
    std::uint8_t type = r.u8();
    r.u8();
    std::uint16_t length = r.u16();
    Reader item(r.span(length), "A-ASSOCIATE-RQ item");
    if (type == kItemAppContext) {
      rq.application_context = uid_of(item.text(length));
    } else if (type == kItemContextRq) {
      ProposedContext pc;
      pc.id = item.u8();
      // Three reserved bytes follow the id, mirroring the three zeros that encode writes.
      item.skip(3);
      while (item.left() > 0) {
        std::uint8_t sub = item.u8();
        item.u8();
        std::uint16_t n = item.u16();
        std::string uid = uid_of(item.text(n));
        // A later abstract syntax replaces an earlier one; transfer syntaxes keep the order in
        // which they were proposed.
        if (sub == kItemAbstractSyntax) pc.abstract_syntax = uid;
        else if (sub == kItemTransferSyntax) pc.transfer_syntaxes.push_back(uid);
      }
      rq.contexts.push_back(std::move(pc));
    } else if (type == kItemUserInfo) {
      // A second user information item replaces the first as a whole, roles included.
      rq.user = read_user_info(item);
    }
  }
  return rq;
}

AssociateAc decode_ac(std::span<const std::uint8_t> body) {
  Reader r(body, "A-ASSOCIATE-AC");
  AssociateAc ac;
  read_association_head(r, ac);
  while (r.left() > 0) {
    std::uint8_t type = r.u8();
    r.u8();
    std::uint16_t length = r.u16();
    Reader item(r.span(length), "A-ASSOCIATE-AC item");
    if (type == kItemAppContext) {
      ac.application_context = uid_of(item.text(length));
    } else if (type == kItemContextAc) {
      ContextResult result;
      result.id = item.u8();
      item.u8();
      // The result is the third byte, between two reserved ones; in a request that place is
      // reserved too.
      result.result = item.u8();
      item.u8();
      while (item.left() > 0) {
        std::uint8_t sub = item.u8();
        item.u8();
        std::uint16_t n = item.u16();
        std::string uid = uid_of(item.text(n));
        if (sub == kItemTransferSyntax) result.transfer_syntax = uid;
      }
      ac.results.push_back(std::move(result));
    } else if (type == kItemUserInfo) {
      ac.user = read_user_info(item);
    }
  }
  return ac;
}

PData decode_pdata(std::span<const std::uint8_t> body) {
  Reader r(body, "P-DATA-TF");
  PData pdata;
  while (r.left() > 0) {
    std::uint32_t length = r.u32();
    // The length counts the context id and the control byte, hence the minimum of 2. A length of
    // 10 means 8 data bytes, and a length of 2 is a valid empty fragment.
    if (length < 2) r.fail("a PDV of " + std::to_string(length) + " bytes");
    PdvView pdv;
    pdv.context_id = r.u8();
    std::uint8_t control = r.u8();
    // Bit 0 marks a command rather than a data set, bit 1 the last fragment: 0x03 is the final
    // piece of a command.
    pdv.command = control & 0x01;
    pdv.last = control & 0x02;
    // Recorded before the skip, which then proves that the whole range lies inside the body. The
    // offset counts from the body's start, so the PDU header is not included.
    pdv.offset = r.pos();
    pdv.length = length - 2;
    r.skip(pdv.length);
    pdata.pdvs.push_back(pdv);
  }
  return pdata;
}

template <class T>
T decode_short(std::span<const std::uint8_t> body, const char* what) {
  // The indexing below relies on this exact size. The Reader is made just to word the error like
  // the others.
  if (body.size() != 4) Reader(body, what).fail("length " + std::to_string(body.size()) + " instead of 4");
  T pdu{};
  if constexpr (std::is_same_v<T, AssociateRj>) {
    // Byte 1 holds the result in a rejection but is reserved in an abort, so the abort branch
    // starts at byte 2. The release PDUs carry no fields and match neither branch.
    pdu.result = body[1];
    pdu.source = body[2];
    pdu.reason = body[3];
  } else if constexpr (std::is_same_v<T, Abort>) {
    pdu.source = body[2];
    pdu.reason = body[3];
  }
  return pdu;
}

}  // namespace

std::string ae_field(const std::string& title) {
  std::string field = title.substr(0, 16);
  field.resize(16, ' ');
  return field;
}

std::string ae_title_of(const std::string& field) {
  // The explicit length of 2 keeps the NUL in the set; built from the literal alone, the string
  // would end before it and hold only the space.
  std::size_t begin = field.find_first_not_of(std::string(" \0", 2));
  // A field of nothing but padding gives an empty title.
  if (begin == std::string::npos) return {};
  std::size_t end = field.find_last_not_of(std::string(" \0", 2));
  return field.substr(begin, end - begin + 1);
}

Bytes encode(const AssociateRq& pdu) {
  Bytes b = start_pdu(PduType::AssociateRq);
  put_association_head(b, pdu.protocol_version, pdu.called_ae, pdu.calling_ae, pdu.application_context);
  for (const ProposedContext& pc : pdu.contexts) {
    // Each context is built in its own buffer, since its length precedes its contents.
    Bytes item;
    put8(item, pc.id);
    put8(item, 0);
    put8(item, 0);
    put8(item, 0);
    put_item(item, kItemAbstractSyntax, pc.abstract_syntax);
    for (const std::string& ts : pc.transfer_syntaxes) put_item(item, kItemTransferSyntax, ts);
    put8(b, kItemContextRq);
    put8(b, 0);
    put16(b, static_cast<std::uint16_t>(item.size()));
    b.insert(b.end(), item.begin(), item.end());
  }
  put_user_info(b, pdu.user);
  return finish_pdu(std::move(b));
}

Bytes encode(const AssociateAc& pdu) {
  Bytes b = start_pdu(PduType::AssociateAc);
  put_association_head(b, pdu.protocol_version, pdu.called_ae, pdu.calling_ae, pdu.application_context);
  for (const ContextResult& cr : pdu.results) {
    Bytes item;
    put8(item, cr.id);
    put8(item, 0);
    put8(item, cr.result);
    put8(item, 0);
    // Written whatever the result, so a rejected context still carries this item, with length 0 if
    // no syntax is set.
    put_item(item, kItemTransferSyntax, cr.transfer_syntax);
    put8(b, kItemContextAc);
    put8(b, 0);
    put16(b, static_cast<std::uint16_t>(item.size()));
    b.insert(b.end(), item.begin(), item.end());
  }
  put_user_info(b, pdu.user);
  return finish_pdu(std::move(b));
}

Bytes encode(const AssociateRj& pdu) {
  Bytes b = start_pdu(PduType::AssociateRj);
  put8(b, 0);
  put8(b, pdu.result);
  put8(b, pdu.source);
  put8(b, pdu.reason);
  return finish_pdu(std::move(b));
}

Bytes encode(const ReleaseRq&) {
  Bytes b = start_pdu(PduType::ReleaseRq);
  // Four reserved bytes, the body size that decode_short insists on.
  put32(b, 0);
  return finish_pdu(std::move(b));
}

Bytes encode(const ReleaseRp&) {
  Bytes b = start_pdu(PduType::ReleaseRp);
  put32(b, 0);
  return finish_pdu(std::move(b));
}

Bytes encode(const Abort& pdu) {
  Bytes b = start_pdu(PduType::Abort);
  put8(b, 0);
  put8(b, 0);
  put8(b, pdu.source);
  put8(b, pdu.reason);
  return finish_pdu(std::move(b));
}

void encode_pdata(Bytes& out, std::uint8_t context_id, bool command, bool last, std::span<const std::uint8_t> data) {
  // Clearing keeps the capacity, so a caller can reuse one buffer for many fragments. data must
  // not point into out, as its bytes would be lost here.
  out.clear();
  out.reserve(kPduHeaderBytes + kPdvHeaderBytes + data.size());
  put8(out, static_cast<std::uint8_t>(PduType::PData));
  put8(out, 0);
  // Two nested lengths: for 100 data bytes the PDU length is 106, which includes the PDV's own
  // length field, and the PDV length is 102, which does not. The whole PDU takes 112 bytes.
  put32(out, static_cast<std::uint32_t>(kPdvHeaderBytes + data.size()));
  put32(out, static_cast<std::uint32_t>(2 + data.size()));
  put8(out, context_id);
  put8(out, static_cast<std::uint8_t>((command ? 0x01 : 0) | (last ? 0x02 : 0)));
  out.insert(out.end(), data.begin(), data.end());
}

Pdu decode(std::uint8_t type, std::span<const std::uint8_t> body) {
  switch (static_cast<PduType>(type)) {
    case PduType::AssociateRq:
      return decode_rq(body);
    case PduType::AssociateAc:
      return decode_ac(body);
    case PduType::AssociateRj:
      return decode_short<AssociateRj>(body, "A-ASSOCIATE-RJ");
    case PduType::PData:
      return decode_pdata(body);
    case PduType::ReleaseRq:
      return decode_short<ReleaseRq>(body, "A-RELEASE-RQ");
    case PduType::ReleaseRp:
      return decode_short<ReleaseRp>(body, "A-RELEASE-RP");
    case PduType::Abort:
      return decode_short<Abort>(body, "A-ABORT");
  }
  // An unlisted type is returned as a value, its body unread, so the caller decides how to answer
  // it.
  return UnknownPdu{type};
}

std::string describe(const Pdu& pdu) {
  // std::visit needs an overload for every alternative, so a type added to Pdu does not compile
  // until it is named here.
  struct Namer {
    std::string operator()(const AssociateRq&) const { return "A-ASSOCIATE-RQ"; }
    std::string operator()(const AssociateAc&) const { return "A-ASSOCIATE-AC"; }
    std::string operator()(const AssociateRj&) const { return "A-ASSOCIATE-RJ"; }
    std::string operator()(const PData&) const { return "P-DATA-TF"; }
    std::string operator()(const ReleaseRq&) const { return "A-RELEASE-RQ"; }
    std::string operator()(const ReleaseRp&) const { return "A-RELEASE-RP"; }
    std::string operator()(const Abort&) const { return "A-ABORT"; }
    std::string operator()(const UnknownPdu& u) const {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", u.type);
      return std::string("unknown PDU type ") + hex;
    }
  };
  return std::visit(Namer{}, pdu);
}

}  // namespace vx::ul
