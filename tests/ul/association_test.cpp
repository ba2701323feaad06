// Reading PDUs from a socket: limits and truncation.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "association.h"
#include "ul_error.h"

namespace vx::ul {
namespace {

using Clock = std::chrono::steady_clock;

// A connected pair of local stream sockets: ours goes to the reader under test, theirs plays the
// peer. The destructor closes theirs unless a test has set it to -1.
struct Pair {
  Socket ours;
  int theirs = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = Socket(fds[0]);
    theirs = fds[1];
  }
  ~Pair() {
    if (theirs >= 0) ::close(theirs);
  }
  void put(const Bytes& b) { ASSERT_EQ(::write(theirs, b.data(), b.size()), ssize_t(b.size())); }
};

TEST(ReadPdu, LengthAboveTheMaximumIsRefusedBeforeReadingTheBody) {
  Pair p;
  // The length bytes 00 10 00 01 give 1048577. Only the six header bytes are sent, so a reader
  // that waited for the body would run into the deadline and fail the message check below.
  p.put({0x04, 0, 0x00, 0x10, 0x00, 0x01});  // 1 MiB + 1
  try {
    read_pdu(p.ours, kOwnMaxPdu, Clock::now() + std::chrono::seconds(1));
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("exceeds the maximum"), std::string::npos) << e.what();
  }
}

TEST(ReadPdu, TruncatedPduAndSilenceFail) {
  {
    Pair p;
    // The header announces 10 bytes but two follow, so the close ends the stream in the middle of
    // the body.
    p.put({0x04, 0, 0, 0, 0, 10, 0, 0});
    ::close(p.theirs);
    // Keeps the destructor from closing the same descriptor number a second time.
    p.theirs = -1;
    EXPECT_THROW(read_pdu(p.ours, kOwnMaxPdu, Clock::now() + std::chrono::seconds(1)), Error);
  }
  {
    Pair p;
    auto start = Clock::now();
    EXPECT_THROW(read_pdu(p.ours, kOwnMaxPdu, Clock::now() + std::chrono::milliseconds(100)), Error);
    // The limit is far above the 100 ms deadline, to leave room for a slow machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  }
}

TEST(ReadPdu, PeerMaximumIsRecordedAsSent) {
  EXPECT_EQ(recorded_peer_max(16384u), 16384u);
  // Zero and the largest 32-bit value are both recorded as 2^32 - 8; a peer that sent no value
  // gets 32762.
  EXPECT_EQ(recorded_peer_max(0u), 4294967288u);
  EXPECT_EQ(recorded_peer_max(4294967295u), 4294967288u);
  EXPECT_EQ(recorded_peer_max(std::nullopt), 32762u);
}

}  // namespace
}  // namespace vx::ul

namespace vx::ul {
namespace {

TEST(Connect, ANameLookupIsBoundedByTheConnectTimeOut) {
  using namespace std::chrono_literals;
  // A lookup that hangs (an unreachable name server) is abandoned at the deadline.
  AddressLookup hanging = [](const char*, const char*, const addrinfo*, addrinfo** out) {
    // The lookup outlasts both the 200 ms deadline and the 1 s limit checked below, so waiting for
    // it to finish would fail the test.
    std::this_thread::sleep_for(2s);
    *out = nullptr;
    return EAI_AGAIN;
  };
  auto start = std::chrono::steady_clock::now();
  try {
    resolve_within("pacs.hospital.example", "104", start + 200ms, hanging);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot resolve host pacs.hospital.example: the name lookup timed out");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // An answer in time is given on.
  addrinfo* list = resolve_within("127.0.0.1", "104", std::chrono::steady_clock::now() + 5s);
  // Stops the test before a null list reaches freeaddrinfo; the caller owns the list.
  ASSERT_NE(list, nullptr);
  ::freeaddrinfo(list);
}

}  // namespace
}  // namespace vx::ul
