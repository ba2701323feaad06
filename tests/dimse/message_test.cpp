// Sending and receiving DIMSE messages: fragmentation, collection, limits,
// and the protocol errors that must never glue data onto another object.
#include <thread>

#include <gtest/gtest.h>

#include "command.h"
#include "ul_error.h"
#include "failure.h"
#include "message.h"
#include "socket_pair.h"

namespace vx::dimse {
namespace {

using testing::PeerEnd;

// The message ID is the one part that varies, so tests can tell two echoes apart. No data set
// follows this command.
Bytes echo_rq(std::uint16_t id = 1) {
  return encode_command({CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.1.1"),
                         CommandElement::us(field::kCommandField, 0x0030), CommandElement::us(field::kMessageId, id),
                         CommandElement::us(field::kDataSetType, kNoDataSet)});
}

// Data set type 0 promises a data set, so a receiver given only this command still waits for data.
Bytes store_rq() {
  return encode_command({CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.5.1.4.1.1.2"),
                         CommandElement::us(field::kCommandField, 0x0001), CommandElement::us(field::kMessageId, 1),
                         CommandElement::us(field::kDataSetType, 0x0000),
                         CommandElement::uid(field::kAffectedSopInstance, "1.2.3.4")});
}

// Returns the text of the error, or "no failure" when a message came through. Each call starts
// with an empty queue, so no fragment is left over from an earlier call.
std::string failure_of(PeerEnd& p, const DataLimit& limit = {}) {
  PdvQueue q;
  try {
    receive_message(q, *p.ours, limit);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(SendMessage, FragmentsToThePeersMaximum) {
  struct Case {
    std::uint32_t peer_max;
    std::size_t data;
    std::vector<std::size_t> pdvs;  // data bytes per PDU after the command
  };
  // Each PDV spends 6 bytes of the peer's maximum on its length, context and control byte: 16384 -
  // 6 = 16378. Six of them carry 98268 bytes, which leaves 1732 of 100000.
  std::vector<std::size_t> six(6, 16378);
  six.push_back(1732);
  // A peer with a huge maximum still gets at most 1048576 data bytes per PDU, so 2500000 splits
  // into two of those and 402848. An empty data set is still sent, as one empty last fragment, or
  // the peer would wait for it.
  const std::vector<Case> cases = {
      {16384, 100000, six},
      {4294967288u, 100000, {100000}},
      {4194304, 100000, {100000}},
      {32762, 100000, {32756, 32756, 32756, 1732}},
      {16384, 0, {0}},
      {512, 1200, {506, 506, 188}},
      {4294967288u, 2500000, {1048576, 1048576, 402848}},
  };
  for (const Case& c : cases) {
    PeerEnd p(c.peer_max);
    Bytes data(c.data, 0x5A);
    Bytes command = store_rq();
    std::span<const std::uint8_t> span(data);
    // Sends from its own thread, because the larger cases can fill the socket's buffer and block
    // until this thread reads.
    std::thread sender([&] { send_message(*p.ours, 3, command, &span); });
    std::vector<std::size_t> got;
    bool command_seen = false;
    for (;;) {
      auto read = p.read();
      auto& pdata = std::get<ul::PData>(read.pdu);
      ASSERT_EQ(pdata.pdvs.size(), 1u);
      EXPECT_LE(read.body->size(), c.peer_max);
      const auto& v = pdata.pdvs[0];
      EXPECT_EQ(v.context_id, 3);
      // The command's last fragment is flagged last as well, so it must be skipped before the
      // check that ends the loop on the data.
      if (v.command) {
        command_seen = true;
        continue;
      }
      got.push_back(v.length);
      if (v.last) break;
    }
    sender.join();
    EXPECT_TRUE(command_seen);
    EXPECT_EQ(got, c.pdvs) << "peer maximum " << c.peer_max;
  }
}

TEST(SendMessage, CommandIsFragmentedForATinyPeer) {
  // Leaves 34 bytes of command per PDU after the 6 bytes of PDV header, too few for the whole
  // C-STORE request.
  PeerEnd p(40);
  Bytes command = store_rq();
  std::thread sender([&] { send_message(*p.ours, 3, command, nullptr); });
  std::size_t total = 0, pdus = 0;
  for (;;) {
    auto read = p.read();
    const auto& v = std::get<ul::PData>(read.pdu).pdvs.at(0);
    EXPECT_LE(read.body->size(), 40u);
    total += v.length;
    ++pdus;
    if (v.last) break;
  }
  sender.join();
  EXPECT_EQ(total, command.size());
  EXPECT_GT(pdus, 1u);
}

TEST(ReceiveMessage, TwoMessagesInOnePduComeOneByOne) {
  PeerEnd p;
  // Each entry is a context ID, a control byte and the bytes. In the control byte, 1 marks a
  // command and 2 the last fragment, so 3 is a complete command.
  p.put(PeerEnd::pdata({{1, 3, echo_rq(7)}, {1, 3, echo_rq(8)}}));
  PdvQueue q;
  auto a = receive_message(q, *p.ours);
  // Nothing more was sent, so the second message has to come from what the first call left in the
  // queue. A caller must keep one queue for the whole association.
  auto b = receive_message(q, *p.ours);
  EXPECT_EQ(a.message.command.message_id, 7);
  EXPECT_EQ(b.message.command.message_id, 8);
  EXPECT_EQ(b.message.context_id, 1);
}

TEST(ReceiveMessage, DataSetIsCollectedAcrossPdus) {
  PeerEnd p;
  Bytes cmd = store_rq();
  p.put(PeerEnd::pdata({{3, 1, Bytes(cmd.begin(), cmd.begin() + 10)}}));
  // One PDU holds the end of the command and the start of its data, so the switch from command to
  // data has to happen between PDVs, not between PDUs.
  p.put(PeerEnd::pdata({{3, 3, Bytes(cmd.begin() + 10, cmd.end())}, {3, 0, {1, 2, 3}}}));
  p.put(PeerEnd::pdata({{3, 2, {4, 5}}}));
  PdvQueue q;
  auto r = receive_message(q, *p.ours);
  ASSERT_EQ(r.kind, Received::Kind::Message);
  EXPECT_EQ(r.message.command.sop_instance, "1.2.3.4");
  EXPECT_EQ(r.message.data, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.message.context_id, 3);
}

TEST(ReceiveMessage, ReleaseAbortAndOutOfPlacePdus) {
  {
    PeerEnd p;
    p.put(ul::encode(ul::ReleaseRq{}));
    PdvQueue q;
    EXPECT_EQ(receive_message(q, *p.ours).kind, Received::Kind::PeerReleased);
  }
  {
    PeerEnd p;
    p.put(ul::encode(ul::Abort{0, 0}));
    PdvQueue q;
    EXPECT_EQ(receive_message(q, *p.ours).kind, Received::Kind::PeerAborted);
  }
  {
    PeerEnd p;
    ul::AssociateAc ac;
    p.put(ul::encode(ac));
    // Release and abort come back as kinds of result, but a PDU that has no place in an open
    // association is thrown as an error.
    EXPECT_EQ(failure_of(p), "PACS ตอบผิดลำดับ (A-ASSOCIATE-AC)");
  }
}

TEST(ReceiveMessage, ProtocolErrorsEndTheMessage) {
  struct Case {
    const char* name;
    std::vector<PeerEnd::PdvSpec> pdvs;
    const char* expected;
  };
  Bytes cmd = store_rq();
  // The last row interrupts a C-STORE whose data has begun but has no last fragment yet. Accepting
  // the echo there would leave it unclear which command later data belongs to.
  const std::vector<Case> cases = {
      {"data before any command", {{3, 2, {1, 2}}}, "without a command"},
      {"data on another context", {{3, 3, cmd}, {1, 2, {1, 2}}}, "for a command on context 3"},
      {"command on a context that was not accepted", {{5, 3, echo_rq()}}, "not accepted"},
      {"command on an unknown context", {{9, 3, echo_rq()}}, "not accepted"},
      {"a command before the data of the previous one", {{3, 3, cmd}, {3, 0, {1}}, {1, 3, echo_rq()}},
       "before the data set"},
  };
  for (const Case& c : cases) {
    PeerEnd p;
    p.put(PeerEnd::pdata(c.pdvs));
    std::string text = failure_of(p);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
  }
}

TEST(ReceiveMessage, CommandSizeLimitIsExact) {
  for (std::size_t extra : {0, 1}) {
    PeerEnd p;
    // A valid command padded by an element of another group up to the limit.
    Bytes cmd = echo_rq();
    // The padding element has an 8-byte header, four for the tag and four for the length, so
    // command, header and filler add up to exactly MAX_COMMAND_BYTES, or one byte more.
    std::size_t filler = MAX_COMMAND_BYTES + extra - cmd.size() - 8;
    Bytes pad = {0x02, 0x00, 0x01, 0x00, std::uint8_t(filler), std::uint8_t(filler >> 8), std::uint8_t(filler >> 16),
                 0};
    pad.resize(8 + filler, 0);
    cmd.insert(cmd.end(), pad.begin(), pad.end());
    std::thread writer([&] {
      // Split in two so that the limit has to hold for the sum of the fragments, not for one of
      // them.
      std::size_t half = cmd.size() / 2;
      p.put(PeerEnd::pdata({{1, 1, Bytes(cmd.begin(), cmd.begin() + half)}}));
      p.put(PeerEnd::pdata({{1, 3, Bytes(cmd.begin() + half, cmd.end())}}));
    });
    PdvQueue q;
    if (extra == 0) {
      EXPECT_EQ(receive_message(q, *p.ours).message.command.command_field, 0x0030);
    } else {
      EXPECT_EQ(failure_of(p), "ข้อความจากอีกฝั่งใหญ่ผิดปกติ: ตัดการเชื่อมต่อ");
    }
    p.theirs.shutdown();
    writer.join();
  }
}

TEST(ReceiveMessage, DataOverTheCallersLimitIsDroppedAndTheHardLimitIsExact) {
  // Data beyond the caller's limit is read and dropped; 1 GiB stays the hard limit.
  for (std::uint64_t extra : {0, 1}) {
    PeerEnd p;
    std::thread writer([&] {
      try {
        p.put(PeerEnd::pdata({{3, 3, store_rq()}}));
        // The 16 bytes less than 1 MiB leave room for the PDV header inside a PDU of that size.
        Bytes chunk(1048576 - 16, 0x11);
        std::uint64_t left = MAX_DATA_BYTES + extra;
        while (left > 0) {
          std::size_t n = std::min<std::uint64_t>(left, chunk.size());
          left -= n;
          // Control 2 marks the last data fragment and 0 the ones before it; only the chunk that
          // brings the count to zero is last.
          p.put(PeerEnd::pdata({{3, std::uint8_t(left == 0 ? 2 : 0), Bytes(chunk.begin(), chunk.begin() + n)}}));
        }
      } catch (const std::exception&) {
      }
    });
    PdvQueue q;
    // Allowing zero bytes lets 1 GiB pass through without being held in memory. Exactly
    // MAX_DATA_BYTES still gives a message marked as dropped, while one byte more is an error.
    DataLimit keep_nothing = [](const CommandSet&) { return std::uint64_t{0}; };
    if (extra == 0) {
      auto r = receive_message(q, *p.ours, keep_nothing);
      EXPECT_TRUE(r.message.data_dropped);
      EXPECT_TRUE(r.message.data.empty());
    } else {
      EXPECT_EQ(failure_of(p, keep_nothing), "ภาพที่ส่งมาใหญ่เกิน 1 GB: ไม่รับ");
    }
    // After the failure the writer may be blocked on data nobody reads. Closing this end makes its
    // put throw, which it catches, so the join returns.
    p.ours->socket().close();
    writer.join();
  }
}

}  // namespace
}  // namespace vx::dimse
