// Incoming associations: the negotiation table, crafted PDUs against the
// acceptor, C-ECHO and C-STORE answers, and the announcements.
#include <sys/socket.h>

#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "dataset.h"
#include "incoming.h"
#include "scripted_peer.h"
#include "tables.h"

namespace vx::dimse {
namespace {

using testing::Script;

const std::string kCt = "1.2.840.10008.5.1.4.1.1.2";

// The contexts go out in the order given, so tests can compare answers by index. The called title
// defaults to the one every test here serves under, and an empty context list is enough for the
// cases that are rejected as a whole.
ul::AssociateRq request(std::vector<ul::ProposedContext> contexts, const std::string& called = "VELUMIX") {
  ul::AssociateRq rq;
  rq.called_ae = ul::ae_field(called);
  rq.calling_ae = ul::ae_field("MODALITY");
  rq.application_context = ul::kApplicationContext;
  rq.contexts = std::move(contexts);
  rq.user.max_length = 16384;
  return rq;
}

// Each row expects one of two outcomes: a rejection, checked by its reason together with result 1
// and source 1, or an acceptance with one result per proposed context. The row for the padded
// syntax passes length 20 because the UID has 19 characters and the trailing NUL must stay in the
// string.
TEST(Negotiation, RejectionsAndContextResults) {
  struct Case {
    const char* name;
    ul::AssociateRq rq;
    std::optional<int> reason;            // a rejection's reason
    // Refused contexts carry a syntax that is compared too: the proposal with only
    // 1.2.840.10008.1.2.2 expects result 4 along with 1.2.840.10008.1.2, which was not proposed.
    std::vector<std::pair<int, std::string>> results;  // (result, syntax) per context
  };
  auto rq_version = request({});
  rq_version.protocol_version = 2;
  auto rq_context = request({});
  rq_context.application_context = "1.2.3";
  const std::vector<Case> cases = {
      {"protocol version 2", rq_version, 1, {}},
      {"other application context", rq_context, 2, {}},
      {"called AE in lower case", request({}, "velumix"), 7, {}},
      {"called AE with spaces around", request({{1, kCt, {"1.2.840.10008.1.2"}}}, "  VELUMIX"), std::nullopt,
       {{0, "1.2.840.10008.1.2"}}},
      {"peer's order wins; unknown class refused",
       request({{1, kCt, {"1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.1"}},
                {3, "1.2.840.10008.5.1.4.1.2.1.1", {"1.2.840.10008.1.2"}}}),
       std::nullopt,
       {{0, "1.2.840.10008.1.2.4.90"}, {3, "1.2.840.10008.1.2"}}},
      {"big endian only", request({{1, kCt, {"1.2.840.10008.1.2.2"}}}), std::nullopt, {{4, "1.2.840.10008.1.2"}}},
      {"verification, padded syntax",
       request({{1, "1.2.840.10008.1.1", {std::string("1.2.840.10008.1.2.1\0", 20)}}}), std::nullopt,
       {{0, "1.2.840.10008.1.2.1"}}},
  };
  for (const Case& c : cases) {
    ul::Decision d = negotiate(c.rq, "VELUMIX");
    if (c.reason) {
      ASSERT_TRUE(std::holds_alternative<ul::AssociateRj>(d)) << c.name;
      auto rj = std::get<ul::AssociateRj>(d);
      EXPECT_EQ(rj.result, 1) << c.name;
      EXPECT_EQ(rj.source, 1) << c.name;
      EXPECT_EQ(rj.reason, *c.reason) << c.name;
      // A rejection holds no context results, so the checks below would fail on it.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::vector<ul::ContextResult>>(d)) << c.name;
    auto results = std::get<std::vector<ul::ContextResult>>(d);
    // Stops here on a different count, because the loop indexes the expected results and the
    // proposed contexts by the position of the answer.
    ASSERT_EQ(results.size(), c.results.size()) << c.name;
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].id, c.rq.contexts[i].id) << c.name;
      EXPECT_EQ(results[i].result, c.results[i].first) << c.name;
      EXPECT_EQ(results[i].transfer_syntax, c.results[i].second) << c.name;
    }
  }
}

// serve_association on one end of a socket pair; the test is the peer.
struct Served {
  ReceivedStore store{[](const std::string&) { return true; }};
  Settings settings;
  // Guards the announcements while the acceptor's thread runs. Tests read the vector without it,
  // but only after joining that thread.
  std::mutex mutex;
  std::vector<int> announcements;
  std::thread thread;
  std::unique_ptr<Script> peer;
  bool ended = false;

  // One value sets both the I/O and the request timeout, so a test that shortens io shortens the
  // wait for the first PDU as well.
  explicit Served(ul::Millis io = std::chrono::seconds(5), ul::Millis announce = std::chrono::seconds(3),
                  const std::function<void(Settings&)>& tweak = {}) {
    settings.announce_interval = announce;
    settings.receiver_io_timeout = io;
    settings.receiver_request_timeout = io;
    // Runs last, so a test can override the values above, and before the thread starts, so the
    // settings do not change while the acceptor reads them.
    if (tweak) tweak(settings);
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    peer = std::make_unique<Script>(ul::Socket(fds[1]));
    // The descriptor is captured by value because the array is gone once the constructor returns.
    // The thread also keeps a pointer to this object, which therefore must stay at its address
    // until the join.
    thread = std::thread([this, fd = fds[0]] {
      // The pace of the receiver's connections.
      auto pace = std::make_shared<ul::Pace>(settings.receiver_pace_allowance, settings.receiver_pace_floor);
      // The socket and serve_association get the same Pace object, so what one does to it the
      // other sees.
      ul::Socket socket(fd);
      socket.set_pace(pace);
      serve_association(std::move(socket), "VELUMIX", store, settings, [this](int n) {
        std::lock_guard lock(mutex);
        announcements.push_back(n);
      }, pace);
      std::lock_guard lock(mutex);
      ended = true;
    });
  }
  // Closing the peer's end first is what lets serve_association return; joining before that could
  // wait until a timeout. The thread must be joinable here, so a test that joins early has to put
  // another thread in its place.
  ~Served() {
    peer->socket().close();
    thread.join();
  }
  // Leaves the association with context 1 for verification, 3 for CT storage in explicit little
  // endian and 5 for queries. The helpers below rely on the numbers 1 and 3.
  void associate() {
    peer->send(ul::encode(request({{1, "1.2.840.10008.1.1", {"1.2.840.10008.1.2"}},
                                   {3, kCt, {"1.2.840.10008.1.2.1"}},
                                   {5, "1.2.840.10008.5.1.4.1.2.2.1", {"1.2.840.10008.1.2"}}})));
    // Throws std::bad_variant_access when the answer is anything but an A-ASSOCIATE-AC, which
    // fails the test before it sends a message.
    std::get<ul::AssociateAc>(peer->read().pdu);
  }
  // The default data set is one explicit VR element, (0008,0018) UI with length 0, to match the
  // syntax proposed for context 3. The UID under test travels in the command, not in these eight
  // bytes.
  void store_rq(const std::string& uid, std::uint16_t id = 1, const Bytes& data = {0x08, 0, 0x18, 0, 'U', 'I', 0, 0}) {
    peer->send_command(3, {CommandElement::uid(field::kAffectedSopClass, kCt),
                           CommandElement::us(field::kCommandField, command::kStoreRq),
                           CommandElement::us(field::kMessageId, id), CommandElement::us(field::kDataSetType, 0),
                           CommandElement::uid(field::kAffectedSopInstance, uid)});
    peer->send_data(3, data);
  }
  CommandSet answer() { return parse_command_set(peer->read_message().first); }
  // True when the acceptor closed the connection without sending anything more.
  bool closed_silently() {
    // Any PDU counts as an answer, an A-ABORT included, so this is stricter than checking that the
    // association ended.
    try {
      peer->read();
      return false;
    } catch (const std::exception&) {
      return true;
    }
  }
};

TEST(Incoming, EchoStoreAndRelease) {
  Served s;
  s.associate();
  s.peer->send_command(1, {CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.1.1"),
                           CommandElement::us(field::kCommandField, command::kEchoRq),
                           CommandElement::us(field::kMessageId, 7),
                           CommandElement::us(field::kDataSetType, kNoDataSet)});
  CommandSet echo = s.answer();
  EXPECT_EQ(echo.command_field, command::kEchoRsp);
  EXPECT_EQ(echo.status, 0x0000);

  // The letter makes this an invalid UID. The object is refused with 0xC000, but the association
  // stays usable for the next store and the refusal is not counted in the announcement.
  s.store_rq("1.2.3.a");
  EXPECT_EQ(s.answer().status, 0xC000);
  s.store_rq("1.2.3.4", 2);
  CommandSet stored = s.answer();
  EXPECT_EQ(stored.status, 0x0000);
  EXPECT_EQ(stored.sop_instance, "1.2.3.4");
  EXPECT_EQ(stored.command_field, command::kStoreRsp);
  // A C-FIND on a storage context is not answered; the association goes on.
  s.peer->send_command(3, {CommandElement::us(field::kCommandField, command::kFindRq),
                           CommandElement::us(field::kDataSetType, kNoDataSet)});
  // Proves that the C-FIND got no answer: if one had been sent, it would be read here first and
  // would not carry this SOP instance.
  s.store_rq("1.2.3.5", 3);
  EXPECT_EQ(s.answer().sop_instance, "1.2.3.5");
  s.peer->send(ul::encode(ul::ReleaseRq{}));
  EXPECT_TRUE(std::holds_alternative<ul::ReleaseRp>(s.peer->read().pdu));
  // The last announcement may come only as the association ends, so the vector is complete only
  // after the join.
  s.thread.join();
  // The destructor joins again, and joining a thread twice throws; an empty thread takes the old
  // one's place.
  s.thread = std::thread([] {});
  // Both good objects arrive well within the 3 s announce interval, so they are reported once, as
  // 2.
  EXPECT_EQ(s.announcements, std::vector<int>{2});
  EXPECT_EQ(s.store.take_pending_uids(), (std::vector<std::string>{"1.2.3.4", "1.2.3.5"}));
  SharedBytes file = s.store.take(Kind::Pushed, "1.2.3.4", "main", 1);
  ASSERT_TRUE(file);
  // The peer sent a bare data set, so the 128-byte preamble and the DICM mark after it were added
  // on the receiving side.
  EXPECT_EQ(std::string(file->begin() + 128, file->begin() + 132), "DICM");
}

TEST(Incoming, MalformedOrMisplacedPdusEndTheAssociationSilently) {
  struct Case {
    const char* name;
    bool associate_first;
    Bytes bytes;
  };
  // Only the six header bytes are sent. The length is big endian, 0x00100001 = 1048577, and the
  // acceptor has to give up on that number alone, as no body follows.
  Bytes oversized = {0x04, 0, 0x00, 0x10, 0x00, 0x01};  // P-DATA-TF of 1 MiB + 1
  // The short PDV has item length 1, which leaves a context ID but no control byte. The truncated
  // PDU announces 40 bytes and brings 2. Context 7 in the last row was never proposed by
  // associate().
  const std::vector<Case> cases = {
      {"PDU longer than 1 MiB", true, oversized},
      {"PDV shorter than 2", true, {0x04, 0, 0, 0, 0, 5, 0, 0, 0, 1, 3}},
      {"truncated PDU", true, {0x04, 0, 0, 0, 0, 40, 0, 0}},
      {"data before a command", true, testing::pdata_pdu(3, false, true, {1, 2, 3, 4})},
      {"data on a context that was not accepted", true, testing::pdata_pdu(7, false, true, {1, 2})},
  };
  for (const Case& c : cases) {
    Served s;
    if (c.associate_first) s.associate();
    s.peer->send(c.bytes);
    // With 38 bytes still owed, the acceptor would otherwise wait for its 5 s timeout; shutting
    // down shows it the end of the stream.
    if (c.name == std::string("truncated PDU")) s.peer->socket().shutdown();
    EXPECT_TRUE(s.closed_silently()) << c.name;
  }
}

TEST(Incoming, FirstPduOtherThanARequest) {
  struct Case {
    Bytes pdu;
    std::string answer;
  };
  // A release request is answered even without an association. A release reply, or type 0x09,
  // which the DICOM upper layer does not define, is answered by an abort with source 2, the
  // service provider.
  const Case cases[] = {
      {ul::encode(ul::ReleaseRq{}), "A-RELEASE-RP"},
      {ul::encode(ul::ReleaseRp{}), "A-ABORT"},
      {{0x09, 0, 0, 0, 0, 0}, "A-ABORT"},
  };
  for (const Case& c : cases) {
    Served s;
    s.peer->send(c.pdu);
    auto read = s.peer->read();
    EXPECT_EQ(ul::describe(read.pdu), c.answer);
    if (auto* abort = std::get_if<ul::Abort>(&read.pdu)) EXPECT_EQ(abort->source, 2);
  }
}

TEST(Incoming, SilentPeerLosesItsConnection) {
  // The peer does not even send an association request, so the 300 ms limit runs from the start.
  // The 3 s bound below is loose to allow for a busy machine.
  Served s(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(s.closed_silently());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Reads answers until the acceptor ends the association; true when it sent A-ABORT.
bool aborted_by_acceptor(Script& peer) {
  for (;;) {
    try {
      ul::ReadPdu read = peer.read();
      // Answers sent before the abort, such as echo responses, are read and skipped. A connection
      // that closes without an A-ABORT gives false.
      if (std::holds_alternative<ul::Abort>(read.pdu)) return true;
    } catch (const std::exception&) {
      return false;
    }
  }
}

TEST(Incoming, IdleAndLifeLimitsGiveTheSlotBack) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  auto echo = [](Script& peer) {
    peer.send_command(1, {CommandElement::uid(field::kAffectedSopClass, "1.2.840.10008.1.1"),
                          CommandElement::us(field::kCommandField, command::kEchoRq),
                          CommandElement::us(field::kMessageId, 1),
                          CommandElement::us(field::kDataSetType, kNoDataSet)});
  };
  {
    // Echoes keep nothing alive: the idle limit counts from the last stored object.
    Served s(5s, 3s, [](Settings& st) { st.receiver_idle_limit = 500ms; });
    s.associate();
    s.store_rq("1.2.3.1");
    EXPECT_EQ(s.answer().status, 0x0000);
    // Taken after the answer was read, so slightly later than the moment the object was stored.
    // That is why the lower bound below is 400 ms and not the full 500 ms.
    auto start = Clock::now();
    // Twenty echoes 100 ms apart last about 2 s, beyond the 1500 ms bound, so a limit that echoes
    // could reset would fail the test. Sending fails once the acceptor is gone; the exception is
    // caught because one leaving a thread ends the whole process.
    std::thread keep_alive([&] {
      for (int i = 0; i < 20; ++i) {
        try {
          echo(*s.peer);
        } catch (const std::exception&) {
          return;
        }
        std::this_thread::sleep_for(100ms);
      }
    });
    EXPECT_TRUE(aborted_by_acceptor(*s.peer));
    auto lived = Clock::now() - start;
    keep_alive.join();
    EXPECT_GE(lived, 400ms);
    EXPECT_LT(lived, 1500ms);
  }
  {
    // A peer that keeps storing is ended at the end of the association's life.
    Served s(5s, 3s, [](Settings& st) { st.receiver_life_limit = 700ms; });
    s.associate();
    auto start = Clock::now();
    std::uint16_t id = 1;
    bool ended = false;
    // The 3 s cap ends the loop even if the life limit does not work; the checks below then fail
    // instead of the test hanging.
    while (!ended && Clock::now() - start < 3s) {
      try {
        s.store_rq("1.2.4." + std::to_string(id), id);
        // Counted once the request is sent, before its answer, so the last one may be a request
        // that was refused or cut off. The check for at least 5 means four or more objects were
        // sent before the end.
        ++id;
        ended = s.answer().status != 0x0000;
      } catch (const std::exception&) {
        ended = true;
      }
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_GE(id, 5);
  }
}

TEST(Incoming, AMessageMustKeepUpWithThePace) {
  using namespace std::chrono_literals;
  // 4 KiB/s after an allowance of 1 s, within each message.
  auto paced = [](Settings& st) {
    st.receiver_pace_floor = 4096;
    st.receiver_pace_allowance = 1s;
  };
  // A C-STORE whose data set comes in `pieces` PDUs of `size` bytes, `gap` apart.
  auto send_slowly = [](Served& s, const std::string& uid, int pieces, std::size_t size, ul::Millis gap) {
    s.peer->send_command(3, {CommandElement::uid(field::kAffectedSopClass, kCt),
                             CommandElement::us(field::kCommandField, command::kStoreRq),
                             CommandElement::us(field::kMessageId, 1), CommandElement::us(field::kDataSetType, 0),
                             CommandElement::uid(field::kAffectedSopInstance, uid)});
    Bytes data = encode_keys({{0x0008, 0x0018, "UI", uid}}, "1.2.840.10008.1.2.1");
    // Zeros fill the set up to pieces times size. With 20 pieces of 1024 bytes that is 20480
    // bytes; for tiny pieces the encoded element may be the longer of the two.
    data.resize(std::max(data.size(), std::size_t(pieces) * size), 0);
    for (int i = 0; i < pieces; ++i) {
      auto begin = data.begin() + static_cast<long>(i * size);
      // The last piece takes whatever is left, so no byte is lost when the set is longer than
      // pieces times size.
      auto end = i + 1 == pieces ? data.end() : begin + static_cast<long>(size);
      s.peer->send(testing::pdata_pdu(3, false, i + 1 == pieces, Bytes(begin, end)));
      if (i + 1 < pieces) std::this_thread::sleep_for(gap);
    }
  };
  struct Case {
    const char* name;
    int pieces;
    std::size_t size;
    ul::Millis gap;
    bool stored;
  };
  // The slow case has sent about four bytes when the 1 s allowance ends, far below 4096 bytes a
  // second. The second sends about 10 KiB a second, and the pause of the third fits inside the
  // allowance.
  const Case cases[] = {
      {"one byte every 300 ms", 20, 1, 300ms, false},
      {"1 KiB every 100 ms for 2 s", 20, 1024, 100ms, true},
      {"a pause of 600 ms, then the rest at once", 2, 1024, 600ms, true},
  };
  for (const Case& c : cases) {
    Served s(5s, 3s, paced);
    s.associate();
    auto start = std::chrono::steady_clock::now();
    bool answered = false;
    // When the acceptor cuts the connection, either a send or the read of the answer throws. Both
    // leave answered false, which is the expected outcome of the slow case.
    try {
      send_slowly(s, "1.2.5.1", c.pieces, c.size, c.gap);
      answered = s.answer().status == 0x0000;
    } catch (const std::exception&) {
    }
    EXPECT_EQ(answered, c.stored) << c.name;
    EXPECT_EQ(s.store.has(Kind::Pushed, "1.2.5.1"), c.stored) << c.name;
    // Sending all 20 pieces takes 19 gaps of 300 ms, 5.7 s, so ending under 3 s shows that the
    // message was cut while still arriving.
    if (!c.stored) EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name;
  }
  {
    // Between messages no pace applies: an object after a long pause is served.
    Served s(5s, 3s, paced);
    s.associate();
    send_slowly(s, "1.2.5.2", 1, 64, 0ms);
    EXPECT_EQ(s.answer().status, 0x0000);
    // Longer than the 1 s allowance, so a pace still counting since the first object would refuse
    // the second.
    std::this_thread::sleep_for(1500ms);
    send_slowly(s, "1.2.5.3", 1, 64, 0ms);
    EXPECT_EQ(s.answer().status, 0x0000);
  }
}

TEST(Incoming, ParallelStoresShareTheRoomInsteadOfEachSeeingAllOfIt) {
  // Four associations each send half of a 2 MiB object, then the rest, to a
  // registry with room for 3 MiB: each saw all the room when its command came.
  constexpr std::uint64_t kRoom = 3 * 1048576;
  constexpr std::size_t kHalf = 1048576;
  ReceivedStore store([](const std::string&) { return true; }, kRoom);
  Settings settings;
  settings.receiver_io_timeout = std::chrono::seconds(5);
  constexpr int kPeers = 4;
  std::vector<std::unique_ptr<Script>> peers;
  std::vector<std::thread> served;
  for (int i = 0; i < kPeers; ++i) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peers.push_back(std::make_unique<Script>(ul::Socket(fds[1])));
    served.emplace_back([&, fd = fds[0]] { serve_association(ul::Socket(fd), "VELUMIX", store, settings, [](int) {}); });
  }
  // Four of these make one object: 4 x 524288 = 2097152 bytes. The first two go out for every peer
  // before any peer sends its last two.
  Bytes half(kHalf / 2, 0);  // PDVs of 512 KiB, under the acceptor's 1 MiB PDU
  for (int i = 0; i < kPeers; ++i) {
    Script& p = *peers[i];
    p.send(ul::encode(request({{3, kCt, {"1.2.840.10008.1.2.1"}}})));
    std::get<ul::AssociateAc>(p.read().pdu);
    p.send_command(3, {CommandElement::uid(field::kAffectedSopClass, kCt),
                       CommandElement::us(field::kCommandField, command::kStoreRq),
                       CommandElement::us(field::kMessageId, 1), CommandElement::us(field::kDataSetType, 0),
                       CommandElement::uid(field::kAffectedSopInstance, "1.2.5." + std::to_string(i))});
    p.send(testing::pdata_pdu(3, false, false, half));
    p.send(testing::pdata_pdu(3, false, false, half));
  }
  std::vector<std::thread> rest;
  for (int i = 0; i < kPeers; ++i) {
    // The remainders go out in parallel so that the four acceptors compete for the room at the
    // same time.
    rest.emplace_back([&, i] {
      peers[i]->send(testing::pdata_pdu(3, false, false, half));
      peers[i]->send(testing::pdata_pdu(3, false, true, half));
    });
  }
  for (auto& t : rest) t.join();
  int stored = 0, refused = 0;
  for (auto& p : peers) {
    std::uint16_t status = parse_command_set(p->read_message().first).status;
    stored += status == 0x0000;
    refused += status == 0xA700;
    // The release and its reply let each serve_association return, so the joins below can finish.
    // They must finish before the store and settings, captured by reference, go out of scope.
    p->send(ul::encode(ul::ReleaseRq{}));
    p->read();
  }
  for (auto& t : served) t.join();
  EXPECT_EQ(stored + refused, kPeers);
  // Two objects need 4 MiB and the room is 3 MiB, so a second success would mean the room was
  // promised twice. No success at all would mean the four blocked one another.
  EXPECT_EQ(stored, 1);
  EXPECT_LE(store.peak_bytes(), kRoom);
  EXPECT_EQ(store.room_for("1.2.9.9"), kRoom - store.total_bytes());  // every reservation released
}

TEST(Incoming, ObjectOverTheRegistrysRoomIsReadAndRefused) {
  Served s;
  // Leaves 1000 bytes of room, so the 4000-byte object below cannot fit until this one is removed.
  s.store.store("9.9", share(Bytes(MAX_RECEIVED_BYTES - 1000, 0)));  // untaken: cannot be evicted
  s.associate();
  s.store_rq("1.2.3.5", 1, Bytes(4000, 0));
  EXPECT_EQ(s.answer().status, 0xA700);
  s.store.remove(Kind::Pushed, "9.9");
  // Succeeds on the same association, which shows that the refused data set was read to its end
  // and not taken for the next command.
  s.store_rq("1.2.3.6", 2, Bytes(4000, 0));
  EXPECT_EQ(s.answer().status, 0x0000);
}

TEST(Incoming, SteadyPushesAreAnnouncedAtIntervalsAndOnceAtTheEnd) {
  Served s(std::chrono::seconds(5), std::chrono::milliseconds(100));
  s.store.register_expected("1.2.9");
  s.associate();
  for (int i = 1; i <= 6; ++i) {
    s.store_rq("1.2." + std::to_string(i), static_cast<std::uint16_t>(i));
    EXPECT_EQ(s.answer().status, 0x0000);
    // Six stores 45 ms apart take about 270 ms, so the 100 ms interval passes about twice before
    // the end. The bounds of 2 to 4 announcements allow for timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
  }
  s.store_rq("1.2.9", 9);  // awaited by a retrieval: stored, not announced
  EXPECT_EQ(s.answer().status, 0x0000);
  // Ends by abort instead of release, and the objects not yet announced must still be reported.
  s.peer->send(ul::encode(ul::Abort{}));
  s.thread.join();
  s.thread = std::thread([] {});
  int total = 0;
  for (int n : s.announcements) total += n;
  // Only the sum is fixed, as the grouping depends on timing. It is 6 and not 7 because 1.2.9 was
  // registered as expected.
  EXPECT_EQ(total, 6);
  EXPECT_GE(s.announcements.size(), 2u);
  EXPECT_LE(s.announcements.size(), 4u);
  EXPECT_TRUE(s.store.has(Kind::Retrieved, "1.2.9"));
}

}  // namespace
}  // namespace vx::dimse
