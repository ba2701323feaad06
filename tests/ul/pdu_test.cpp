// PDU encoding and decoding: round trips, golden bytes, malformed input.
#include <gtest/gtest.h>

#include "ul_error.h"
#include "pdu.h"

namespace vx::ul {
namespace {

// The span points into the caller's bytes, so these must outlive it; a temporary passed here would
// leave it dangling once the full expression ends.
std::span<const std::uint8_t> body_of(const Bytes& pdu) { return std::span(pdu).subspan(kPduHeaderBytes); }

TEST(Pdu, AssociateRequestRoundTripKeepsContextsRolesAndUserInfo) {
  AssociateRq rq;
  rq.called_ae = "PACS";
  rq.calling_ae = "VELUMIX";
  rq.application_context = "1.2.840.10008.3.1.1.1";
  rq.contexts = {{1, "1.2.840.10008.1.1", {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2"}},
                 {3, "1.2.840.10008.5.1.4.1.1.2", {"1.2.840.10008.1.2.4.90"}}};
  rq.user.max_length = 1048576;
  rq.user.implementation_class_uid = "1.2.3.4";
  rq.user.implementation_version_name = "VELUMIX";
  rq.user.roles = {{"1.2.840.10008.5.1.4.1.1.2", 0, 1}};
  Bytes bytes = encode(rq);
  ASSERT_EQ(bytes[0], 0x01);
  // Bytes 2 to 5 hold the length, high byte first. It counts what follows the six header bytes,
  // hence the size minus 6.
  std::uint32_t length = bytes[2] << 24 | bytes[3] << 16 | bytes[4] << 8 | bytes[5];
  EXPECT_EQ(length, bytes.size() - 6);

  auto decoded = std::get<AssociateRq>(decode(0x01, body_of(bytes)));
  EXPECT_EQ(ae_title_of(decoded.called_ae), "PACS");
  // The decoded field keeps its full width of 16 characters although "PACS" has four; ae_title_of
  // gives the title without the padding.
  EXPECT_EQ(decoded.called_ae.size(), 16u);
  EXPECT_EQ(ae_title_of(decoded.calling_ae), "VELUMIX");
  EXPECT_EQ(decoded.application_context, "1.2.840.10008.3.1.1.1");
  // An assertion rather than an expectation, because the next lines index into the list.
  ASSERT_EQ(decoded.contexts.size(), 2u);
  EXPECT_EQ(decoded.contexts[0].transfer_syntaxes.size(), 2u);
  EXPECT_EQ(decoded.contexts[1].id, 3);
  EXPECT_EQ(decoded.contexts[1].transfer_syntaxes[0], "1.2.840.10008.1.2.4.90");
  EXPECT_EQ(decoded.user.max_length, 1048576u);
  EXPECT_EQ(decoded.user.implementation_class_uid, "1.2.3.4");
  ASSERT_EQ(decoded.user.roles.size(), 1u);
  EXPECT_EQ(decoded.user.roles[0].scp_role, 1);
}

TEST(Pdu, ShortPdusHaveTheirStandardBytes) {
  EXPECT_EQ(encode(AssociateRj{1, 1, 7}), (Bytes{0x03, 0, 0, 0, 0, 4, 0, 1, 1, 7}));
  EXPECT_EQ(encode(ReleaseRq{}), (Bytes{0x05, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(encode(ReleaseRp{}), (Bytes{0x06, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(encode(Abort{2, 2}), (Bytes{0x07, 0, 0, 0, 0, 4, 0, 0, 2, 2}));
  Bytes pdata;
  encode_pdata(pdata, 3, true, true, Bytes{0xAA, 0xBB});
  // Traced from the inside: the PDV length 4 covers the context id 3, the control byte and two
  // data bytes. The PDU length 8 adds the four bytes of the PDV length itself. Control byte 0x03
  // is the command bit 1 plus the last-fragment bit 2.
  EXPECT_EQ(pdata, (Bytes{0x04, 0, 0, 0, 0, 8, 0, 0, 0, 4, 3, 0x03, 0xAA, 0xBB}));
}

TEST(Pdu, PDataListsEveryPdvOfOnePdu) {
  // Three PDVs of 7, 8 and 6 bytes. Their control bytes are 0x03 (command and last), 0x00
  // (neither) and 0x02 (last, not command), and the third carries no data at all.
  Bytes body = {0, 0, 0, 3, 1, 0x03, 0x11, /**/ 0, 0, 0, 4, 1, 0x00, 0x21, 0x22, /**/ 0, 0, 0, 2, 1, 0x02};
  auto pdata = std::get<PData>(decode(0x04, body));
  ASSERT_EQ(pdata.pdvs.size(), 3u);
  EXPECT_TRUE(pdata.pdvs[0].command);
  EXPECT_TRUE(pdata.pdvs[0].last);
  // The reported length leaves out the context id and the control byte: 4 - 2 = 2.
  EXPECT_EQ(pdata.pdvs[1].length, 2u);
  // The offset counts from the start of the body: 7 bytes of the first PDV, 4 of length, then id
  // and control byte, which gives 13.
  EXPECT_EQ(body[pdata.pdvs[1].offset], 0x21);
  EXPECT_FALSE(pdata.pdvs[1].command);
  EXPECT_EQ(pdata.pdvs[2].length, 0u);
  EXPECT_TRUE(pdata.pdvs[2].last);
}

TEST(Pdu, MalformedBodiesAreRefused) {
  struct Case {
    const char* name;
    std::uint8_t type;
    Bytes body;
  };
  const Case cases[] = {
      {"PDV shorter than 2", 0x04, {0, 0, 0, 1, 1}},
      {"PDV running past the PDU", 0x04, {0, 0, 0, 9, 1, 0, 1, 2}},
      {"truncated PDV length", 0x04, {0, 0}},
      {"release with 3 bytes", 0x05, {0, 0, 0}},
      {"abort with 5 bytes", 0x07, {0, 0, 0, 0, 0}},
      {"request cut inside its head", 0x01, Bytes(40, 0)},
      {"request item past the end", 0x01, [] {
         // 68 bytes are the whole fixed head of a request, so decoding gets as far as the items.
         // The item then claims 50 bytes where three follow. The 40-byte case above ends inside
         // the head instead.
         Bytes b(68, 0);
         b.insert(b.end(), {0x10, 0, 0, 50, '1', '.', '2'});
         return b;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(decode(c.type, c.body), Error) << c.name;
  }
}

TEST(Pdu, UnknownTypesAreReportedNotRefused) {
  // An unknown type comes back as a value instead of an exception, so the caller can still choose
  // how to answer it.
  Pdu pdu = decode(0x09, Bytes{1, 2});
  ASSERT_TRUE(std::holds_alternative<UnknownPdu>(pdu));
  EXPECT_EQ(describe(pdu), "unknown PDU type 0x09");
  EXPECT_EQ(describe(decode(0x06, Bytes(4, 0))), "A-RELEASE-RP");
}

}  // namespace
}  // namespace vx::ul
