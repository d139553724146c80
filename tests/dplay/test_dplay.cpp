/*
 * Runs session peers against one another over loopback TCP and checks both the codes their calls
 * return and the events their handlers record. Many tests follow one path: a TestPeer hosts on a
 * free port, others join, messages or voice frames travel, and the test waits for events because
 * they arrive on other threads. Where an honest peer can't produce the input, raw sockets send
 * hand-built frames, or a fake host on its own thread answers the join. The byte helpers here
 * spell out the wire layout, so a change to the frame format has to be followed in them. Waits
 * poll up to a limit, while fixed sleeps stand where the test expects nothing to happen.
 */
#include "tests/dplay/PeerHarness.h"
#include "dplay/Frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <poll.h>

using namespace dptest;
using namespace std::chrono_literals;

namespace {

// Each row pairs a URL with the result code and with the fields expected afterwards. Refused URLs
// must leave a fresh address empty too: "port=12a" gives port 0, not the 12 read before the bad
// letter. The valid range is 1 to 65535, so both 0 and 65536 are refused, while leaving the port
// out is fine and also reads as 0.
TEST(Address, ParsesTheUrlForms) {
  struct Case {
    const char* url;
    HRESULT hr;
    const char* host;
    unsigned short port;
  } cases[] = {
      {"x-directplay:/hostname=127.0.0.1;port=2400", S_OK, "127.0.0.1", 2400},
      {"x-directplay:/port=7", S_OK, "", 7},
      {"x-directplay:/hostname=salon-pc", S_OK, "salon-pc", 0},
      {"x-directplay:/", S_OK, "", 0},
      {"x-directplay:/port=0", dp8::DPNERR_ADDRESSING, "", 0},
      {"x-directplay:/port=65536", dp8::DPNERR_ADDRESSING, "", 0},
      {"x-directplay:/port=12a", dp8::DPNERR_ADDRESSING, "", 0},
      {"x-directplay:/hostname", dp8::DPNERR_ADDRESSING, "", 0},
      {"http://hostname=a", dp8::DPNERR_ADDRESSING, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    dp8::Address a;
    EXPECT_EQ(a.BuildFromURL(c.url), c.hr);
    EXPECT_EQ(a.hostname, c.host);
    EXPECT_EQ(a.port, c.port);
  }
  dp8::Address a;
  a.BuildFromURL("x-directplay:/hostname=10.0.0.2;port=99");
  char buf[260];
  DWORD size = 3;
  EXPECT_EQ(a.GetComponentByName("hostname", buf, &size), dp8::DPNERR_BUFFERTOOSMALL);
  EXPECT_EQ(size, 9u);
  size = sizeof buf;
  EXPECT_EQ(a.GetComponentByName("hostname", buf, &size), S_OK);
  EXPECT_STREQ(buf, "10.0.0.2");
  EXPECT_EQ(a.GetComponentByName("device", buf, &size), dp8::DPNERR_ADDRESSING);
  EXPECT_EQ(a.SetSP(GUID_NULL), dp8::DPNERR_INVALIDPARAM);
}

// The peer comes straight from CreatePeer with no Initialize call. Several arguments below are
// null, so the test also fixes the order of checks: the missing initialization is reported ahead
// of any complaint about a parameter.
TEST(Peer, EverythingBeforeInitializeIsRefused) {
  dp8::Peer* p = nullptr;
  ASSERT_EQ(dp8::CreatePeer(&p), S_OK);
  dp8::ApplicationDesc d;
  dp8::Address a = TestPeer::Loopback(1);
  BYTE b = 1;
  DWORD size = 0;
  EXPECT_EQ(p->Close(0), dp8::DPNERR_UNINITIALIZED);
  EXPECT_EQ(p->Host(&d, nullptr, 0, nullptr, nullptr, nullptr, 0), dp8::DPNERR_UNINITIALIZED);
  EXPECT_EQ(p->EnumHosts(&d, &a, &a, nullptr, 0, 1, 0, 0, nullptr, nullptr, dp8::DPN_SYNC), dp8::DPNERR_UNINITIALIZED);
  EXPECT_EQ(p->Connect(&d, &a, &a, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, dp8::DPN_SYNC),
            dp8::DPNERR_UNINITIALIZED);
  EXPECT_EQ(p->SendTo(1, &b, 1, 0, nullptr, nullptr, dp8::DPN_SYNC), dp8::DPNERR_UNINITIALIZED);
  EXPECT_EQ(p->GetPeerInfo(1, nullptr, &size, 0), dp8::DPNERR_UNINITIALIZED);
  p->Release();
}

// Walks one session from start to finish: host, enumerate, join, exchange data in both directions,
// then read player information. The id a peer reports for itself must be the one its partner sees
// as the sender.
TEST(Peer, HostEnumerateConnectAndExchange) {
  const unsigned short port = FreePort();
  TestPeer host(u"Video Server"), client(u"Video Server");
  ASSERT_EQ(host.Host(port, u"Video Session", true, u""), S_OK);
  ASSERT_EQ(host.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER).size(), 1u);  // the local player, before Host returned
  const dp8::DPNID hostId = host.peer->LocalPlayer();

  ASSERT_EQ(client.Enum(port, 2), S_OK);
  const auto responses = client.EventsOf(dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE);  // handled before EnumHosts returned
  // The enumeration was asked for two rounds and one host is listening, so two answers are
  // expected, with no wait because EnumHosts was synchronous.
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].text, u"Video Session");
  EXPECT_EQ(responses[0].result, static_cast<HRESULT>(dp8::DPNSESSION_REQUIREPASSWORD));
  EXPECT_EQ(responses[0].data, "x-directplay:/hostname=127.0.0.1;port=" + std::to_string(port));

  ASSERT_EQ(client.Join(port, true, u""), S_OK);
  const auto ev = client.Events();
  // Enumeration answers are still in the client's list from the call above, so they are left out
  // before the order of the join's own events is compared. CONNECT_COMPLETE has to come last: by
  // then the handler already knows every player.
  std::vector<DWORD> order;
  for (const auto& e : ev)
    if (e.id != dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE) order.push_back(e.id);
  ASSERT_EQ(order, (std::vector<DWORD>{dp8::DPN_MSGID_CREATE_PLAYER, dp8::DPN_MSGID_CREATE_PLAYER,
                                       dp8::DPN_MSGID_CONNECT_COMPLETE}));
  const auto created = client.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER);
  const dp8::DPNID me = client.peer->LocalPlayer();
  EXPECT_EQ(created[0].player, me);  // local player first, then the host
  EXPECT_EQ(created[1].player, hostId);

  // Two, because the host's own player was the first. The wait is needed since Join returning at
  // the client says nothing about how far the host's handler has got.
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 2));
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_INDICATE_CONNECT).at(0).data, "127.0.0.1");

  // The explicit length keeps the zero in the middle: 5 letters, the zero and 4 letters make 10
  // bytes. Built from the bare literal, the string would end after "hello" and the test would no
  // longer show that data is carried by length.
  ASSERT_EQ(client.Send(hostId, std::string("hello\0host", 10)), S_OK);
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_RECEIVE));
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_RECEIVE)[0].data, std::string("hello\0host", 10));
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_RECEIVE)[0].player, me);
  ASSERT_EQ(host.Send(me, "back"), S_OK);
  ASSERT_TRUE(client.WaitFor(dp8::DPN_MSGID_RECEIVE));
  EXPECT_EQ(client.EventsOf(dp8::DPN_MSGID_RECEIVE)[0].data, "back");

  // Player information: size probe, then the name.
  DWORD size = 0;
  EXPECT_EQ(client.peer->GetPeerInfo(hostId, nullptr, &size, 0), dp8::DPNERR_BUFFERTOOSMALL);
  // Storage is made of 64-bit words so that the structure placed in it is aligned. Dividing by 8
  // and adding one rounds up: a size of 50 bytes gives 7 words, which is 56 bytes.
  std::vector<std::uint64_t> storage(size / 8 + 1);
  auto* info = reinterpret_cast<dp8::PlayerInfo*>(storage.data());
  // The caller states the structure's size before the call; only the bytes after it are for the
  // callee to fill.
  info->size = dp8::kPlayerInfoSize;
  ASSERT_EQ(client.peer->GetPeerInfo(hostId, info, &size, 0), S_OK);
  EXPECT_EQ(std::u16string(info->name), u"Video Server");
  EXPECT_EQ(client.peer->GetPeerInfo(999, info, &size, 0), dp8::DPNERR_INVALIDPLAYER);
  EXPECT_EQ(client.Send(999, "x"), dp8::DPNERR_INVALIDPLAYER);
}

// One row of the password test. The two flags are separate from the strings because giving no
// password and giving an empty one are different calls, though a host requiring the empty password
// admits both.
struct PasswordCase {
  const char* label;
  bool hostRequires;
  const char16_t* hostPassword;
  bool clientGives;
  const char16_t* clientPassword;
  HRESULT expected;
};

// The near misses matter here: a secret differing in its last character and one that is a mere
// prefix must both fail, so a comparison stopping at the shorter length would be caught. A host
// that requires nothing ignores whatever the client gives.
TEST(Peer, PasswordsAreCheckedWithoutSendingThem) {
  const PasswordCase cases[] = {
      {"empty default on both sides", true, u"", false, u"", S_OK},
      {"same secret", true, u"s3cret", true, u"s3cret", S_OK},
      {"wrong secret", true, u"s3cret", true, u"s3cre7", dp8::DPNERR_INVALIDPASSWORD},
      {"no secret given", true, u"s3cret", false, u"", dp8::DPNERR_INVALIDPASSWORD},
      {"prefix of the secret", true, u"s3cret", true, u"s3c", dp8::DPNERR_INVALIDPASSWORD},
      {"open session", false, u"", true, u"anything", S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const unsigned short port = FreePort();
    TestPeer host(u"h"), client(u"c");
    ASSERT_EQ(host.Host(port, u"Video Session", c.hostRequires, c.hostPassword), S_OK);
    EXPECT_EQ(client.Join(port, c.clientGives, c.clientPassword), c.expected);
    // The completion event comes exactly once whether the join succeeds or fails, and carries the
    // same code that Join returned.
    const auto done = client.EventsOf(dp8::DPN_MSGID_CONNECT_COMPLETE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result, c.expected);
    if (FAILED(c.expected)) {
      // An absence can't be waited for, so the host gets 50 ms in which a wrongly admitted player
      // would show up.
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER).size(), 1u);  // only the host itself
      EXPECT_EQ(client.peer->LocalPlayer(), 0u);
      EXPECT_EQ(client.Send(1, "x"), dp8::DPNERR_NOCONNECTION);
    }
  }
}

// Three outcomes are kept apart. Enumerating for another application succeeds with no answers,
// joining with it is refused by name of the application, and joining where nothing listens reports
// no connection.
TEST(Peer, OtherApplicationsAreNeitherListedNorAdmitted) {
  const unsigned short port = FreePort();
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  TestPeer host, client;
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  EXPECT_EQ(client.Enum(port, 1, other), S_OK);
  EXPECT_TRUE(client.EventsOf(dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE).empty());
  EXPECT_EQ(client.Join(port, false, u"", other), dp8::DPNERR_INVALIDAPPLICATION);
  TestPeer nobody;
  EXPECT_EQ(nobody.Enum(FreePort(), 1), S_OK);  // nothing listening: no answer, no error
  EXPECT_TRUE(nobody.EventsOf(dp8::DPN_MSGID_ENUM_HOSTS_RESPONSE).empty());
  EXPECT_EQ(nobody.Join(FreePort(), false, u""), dp8::DPNERR_NOCONNECTION);
}

TEST(Peer, SessionFullIsRefused) {
  const unsigned short port = FreePort();
  TestPeer host, a, b;
  // The maximum of 2 counts the host itself, so a takes the last place and b is the first one
  // over.
  ASSERT_EQ(host.Host(port, u"S", false, u"", dp8::kVideoApplication, 2), S_OK);
  EXPECT_EQ(a.Join(port, false, u""), S_OK);
  EXPECT_EQ(b.Join(port, false, u""), dp8::DPNERR_SESSIONFULL);
}

// Clients hold a connection to the host only, so what a sends to b passes through it. The test
// follows a private message, a broadcast, one player leaving and at last the host leaving.
TEST(Peer, HostRelaysBetweenPlayersAndReportsDepartures) {
  const unsigned short port = FreePort();
  TestPeer host(u"H"), a(u"A"), b(u"B");
  ASSERT_EQ(host.Host(port, u"S", false, u""), S_OK);
  ASSERT_EQ(a.Join(port, false, u""), S_OK);
  ASSERT_EQ(b.Join(port, false, u""), S_OK);
  // Three at a: itself, the host, then b. For b, which joined last, all three are known before
  // Join returns, so its count is read below without waiting.
  ASSERT_TRUE(a.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 3));  // b arrived at a too
  const dp8::DPNID idA = a.peer->LocalPlayer(), idB = b.peer->LocalPlayer();
  EXPECT_EQ(b.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER).size(), 3u);

  ASSERT_EQ(a.Send(idB, "to b"), S_OK);
  ASSERT_TRUE(b.WaitFor(dp8::DPN_MSGID_RECEIVE));
  EXPECT_EQ(b.EventsOf(dp8::DPN_MSGID_RECEIVE)[0].player, idA);  // the sender as the host saw it
  ASSERT_EQ(a.Send(dp8::DPNID_ALL_PLAYERS, "to all"), S_OK);
  // The second message at b is the broadcast; the first was the private one.
  ASSERT_TRUE(b.WaitFor(dp8::DPN_MSGID_RECEIVE, 2));
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_RECEIVE));
  // Index 0 is the broadcast, although "to b" went through the host earlier. A message relayed to
  // someone else must not reach the host's own handler.
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_RECEIVE)[0].data, "to all");
  EXPECT_TRUE(a.EventsOf(dp8::DPN_MSGID_RECEIVE).empty());  // not back to the sender

  ASSERT_EQ(a.peer->Close(0), S_OK);
  // Closing destroys every player locally, its own last.
  const auto gone = a.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER);
  // Three again: the host, b and a itself. They are read without a wait because the events must
  // have been delivered before Close returned.
  ASSERT_EQ(gone.size(), 3u);
  EXPECT_EQ(gone.back().player, idA);
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_DESTROY_PLAYER));
  ASSERT_TRUE(b.WaitFor(dp8::DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(b.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER)[0].player, idA);

  ASSERT_EQ(host.peer->Close(0), S_OK);  // the session ends for b
  ASSERT_TRUE(b.WaitFor(dp8::DPN_MSGID_TERMINATE_SESSION));
  EXPECT_EQ(b.EventsOf(dp8::DPN_MSGID_TERMINATE_SESSION)[0].result, dp8::DPNERR_CONNECTIONLOST);
  EXPECT_EQ(b.peer->LocalPlayer(), 0u);
}

// ---- hostile input ----

// A raw listening socket on a free loopback port (a fake or silent host).
int ListenLoopback(unsigned short& port) {
  const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero here, which makes bind choose a free one; getsockname then writes the
  // chosen port back into the same structure. On failure the result is -1 and the caller's port is
  // left as it was, otherwise the caller owns the socket.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 4) != 0 ||
      ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(ls);
    return -1;
  }
  port = ntohs(a.sin_port);
  return ls;
}

// The four bytes of v, lowest first, as lengths and ids travel on the wire: 5000 is 0x1388 and
// becomes 88 13 00 00. The braced list keeps zero bytes that a C string would cut off.
std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// Each case gets a connection of its own, and the host must close that connection while its
// session carries on. An honest join at the end shows that nothing done for the bad ones has
// disturbed it.
TEST(Peer, HostilePeersAreDroppedAndTheSessionGoesOn) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  ASSERT_EQ(host.Host(port, u"Video Session", true, u""), S_OK);
  const std::string guid(16, '\x11');
  // A frame is a 4-byte length, then a kind byte and the body, and the length counts the kind.
  // "data before joining" is thus 1 + 4 + 3 = 8. In the garbage case 0x13 announces 19 bytes: the
  // 18 of the text and the literal's own terminating zero, 23 with the header, so the frame is
  // complete and 'G' is read as its kind. Literals are split after a hex escape because following
  // letters such as "abcd" would be taken as more hex digits.
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"length 0xFFFFFFFF", Le32(0xFFFFFFFF) + "abc"},
      {"length 0", Le32(0)},
      {"length above the limit before joining", Le32(5000) + std::string(100, 'x')},
      {"unknown kind", Le32(5) + "\x77" "abcd"},
      {"join whose name count exceeds the frame", Le32(1 + 16 + 32 + 2 + 2) + "\x04" + guid + std::string(32, 'p') +
                                                      "\xFF\xFF" "ab"},
      {"enumeration with trailing bytes", Le32(1 + 16 + 4 + 1) + "\x02" + guid + "nnnn" + "!"},
      {"data before joining", Le32(1 + 4 + 3) + "\x07" + Le32(1) + "abc"},
      {"random garbage", std::string("\x13\x00\x00\x00GET / HTTP/1.1\r\n\r\n", 23)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int s = RawConnect(port);
    ASSERT_GE(s, 0);
    // MSG_NOSIGNAL turns a write to an already closed connection into an error return; without it
    // the signal would end the whole test process.
    ASSERT_EQ(::send(s, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(ClosedByPeer(s));
    ::close(s);
  }
  // The host still serves a real peer, and never saw the hostile ones as players.
  TestPeer client(u"C");
  ASSERT_EQ(client.Join(port, true, u""), S_OK);
  ASSERT_EQ(client.Send(host.peer->LocalPlayer(), "still here"), S_OK);
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_RECEIVE));
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER).size(), 2u);
  // Only the honest client was put to the handler for admission. The malformed join was turned
  // away before the application was asked about it.
  EXPECT_TRUE(host.EventsOf(dp8::DPN_MSGID_INDICATE_CONNECT).size() == 1u);
}

// A name on the wire: a 2-byte count of UTF-16 units, low byte first, then the units. "h" becomes
// 01 00 68 00. The high byte of the count is fixed at zero, so this serves names of up to 255
// ASCII characters.
std::string Name16(const char* ascii) {
  std::string out{static_cast<char>(std::strlen(ascii)), 0};
  for (const char* c = ascii; *c; ++c) out += std::string{*c, 0};
  return out;
}

// A fake host: takes one connection on ls, greets it, reads its join request
// and answers with an acceptance of the given body. The connection.
int FakeHostAnswer(int ls, const std::string& body) {
  const int s = ::accept(ls, nullptr, nullptr);
  // The greeting's length of 33 is the kind byte and 32 bytes of filler.
  const std::string hello = Le32(33) + "\x01" + std::string(32, 'c');
  ::send(s, hello.data(), hello.size(), MSG_NOSIGNAL);
  // What the request says doesn't matter. Receiving it only makes sure that the acceptance goes
  // out after the client has asked to join.
  char buf[4096];
  ::recv(s, buf, sizeof buf, 0);
  // The length covers the kind byte and the body but not itself, hence the 1 added here.
  const std::string accept = Le32(static_cast<std::uint32_t>(1 + body.size())) + "\x05" + body;
  ::send(s, accept.data(), accept.size(), MSG_NOSIGNAL);
  return s;
}

// Each body breaks one rule of the acceptance: the count must be from one up and match the bytes,
// no player may carry id 0, an id appears once, the host comes first, and a name fits in the
// frame. In the last case FF 7F claims 32767 units where two bytes follow. Whatever is wrong, the
// client ends with no player id and its handler has heard of no player.
TEST(Peer, HostileHostAnswersFailTheJoinCleanly) {
  // A fake host that answers the join request with a malformed acceptance.
  const std::string head = Le32(2) + Le32(1) + std::string(16, 'i');  // you=2, host=1, instance
  struct Case {
    const char* label;
    std::string body;
  } cases[] = {
      {"2^32-1 players", head + Le32(0xFFFFFFFF)},
      {"no players", head + Le32(0)},
      {"player count beyond the bytes", head + Le32(3) + Le32(1) + Name16("h")},
      {"the all-players id as a player", head + Le32(2) + Le32(1) + Name16("h") + Le32(0) + Name16("x")},
      {"our own id twice", head + Le32(2) + Le32(1) + Name16("h") + Le32(2) + Name16("x")},
      {"host not first", head + Le32(1) + Le32(7) + Name16("h")},
      {"name longer than the frame", head + Le32(1) + Le32(1) + std::string("\xFF\x7F") + "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    unsigned short port = 0;
    const int ls = ListenLoopback(port);
    ASSERT_GE(ls, 0);
    std::thread fake([ls, &c] {
      const int s = FakeHostAnswer(ls, c.body);
      // Keeps the connection open until the client ends it, so that the join fails because of the
      // answer and not because the fake host hung up.
      ClosedByPeer(s);
      ::close(s);
    });
    TestPeer client;
    // These checks are EXPECT, not ASSERT: an early return here would destroy a thread that has
    // not been joined, and that terminates the program.
    EXPECT_EQ(client.Join(port, false, u""), dp8::DPNERR_NOCONNECTION);
    EXPECT_EQ(client.peer->LocalPlayer(), 0u);
    EXPECT_TRUE(client.EventsOf(dp8::DPN_MSGID_CREATE_PLAYER).empty());
    fake.join();
    ::close(ls);
  }
}

// Forty connections that say nothing are left pending before an honest client tries to join, once
// with and once without a password. They must not use up whatever the host allows for connections
// still being set up.
TEST(Peer, SilentConnectionsCannotKeepAPeerOut) {
  for (const bool password : {false, true}) {
    SCOPED_TRACE(password ? "with a password" : "without a password");
    const unsigned short port = FreePort();
    TestPeer host(u"H");
    ASSERT_EQ(host.Host(port, u"Video Session", password, u"pw"), S_OK);
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) silent.push_back(RawConnect(port));
    for (int s : silent) ASSERT_GE(s, 0);
    std::this_thread::sleep_for(200ms);  // all of them accepted and pending
    TestPeer client(u"C");
    EXPECT_EQ(client.Join(port, password, u"pw"), S_OK);
    ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 2));
    // Connections that never say anything are closed after a few seconds.
    for (int s : silent) {
      EXPECT_TRUE(ClosedByPeer(s, 6000));
      ::close(s);
    }
  }
}

TEST(Peer, OneAddressHoldsOnlyAFewPendingConnections) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  std::vector<int> flood, other;
  for (int i = 0; i < 12; ++i) flood.push_back(RawConnect(port, "127.0.0.2"));
  for (int i = 0; i < 3; ++i) other.push_back(RawConnect(port, "127.0.0.3"));
  for (int s : flood) ASSERT_GE(s, 0);
  for (int s : other) ASSERT_GE(s, 0);
  std::this_thread::sleep_for(300ms);
  // The flooding address's oldest connections made room at once, long before
  // the handshake deadline; the other address kept all of its own.
  for (std::size_t i = 0; i < flood.size(); ++i) {
    SCOPED_TRACE(i);
    // Eight of the twelve survive: numbers 0 to 3, the oldest, are closed and 4 to 11 stay open. A
    // changed limit per address has to be changed here as well.
    EXPECT_EQ(StillOpen(flood[i]), i >= 4);
  }
  for (int s : other) EXPECT_TRUE(StillOpen(s));
  for (int s : flood) ::close(s);
  for (int s : other) ::close(s);
}

// ---- stopping ----

TEST(Peer, CloseWaitsForARunningHandler) {
  const unsigned short port = FreePort();
  TestPeer host, client;
  std::atomic<bool> entered{false}, finished{false};
  // The hook is set before Host is called, so no event can run while it is being assigned. It
  // holds the handler for 300 ms, long enough for Close to be called in the middle.
  host.hook = [&](const Event& e) {
    if (e.id != dp8::DPN_MSGID_RECEIVE) return;
    entered = true;
    std::this_thread::sleep_for(300ms);
    finished = true;
  };
  ASSERT_EQ(host.Host(port, u"S", false, u""), S_OK);
  ASSERT_EQ(client.Join(port, false, u""), S_OK);
  ASSERT_EQ(client.Send(host.peer->LocalPlayer(), "slow"), S_OK);
  // Waits up to 5 seconds for the handler to be inside. Closing sooner would test nothing, since
  // no handler might be running yet.
  for (int i = 0; i < 500 && !entered; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(entered);
  ASSERT_EQ(host.peer->Close(0), S_OK);
  // The flag is set at the end of the 300 ms, so it would still be false had Close returned while
  // the handler was running.
  EXPECT_TRUE(finished);
  const auto count = host.Events().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(host.Events().size(), count);  // nothing after Close
  EXPECT_EQ(host.peer->Initialize(&host, nullptr, 0), dp8::DPNERR_INVALIDPARAM);  // a handler is required
}

// Three threads keep sending while the main thread closes the peer under them. Sends may succeed
// or fail during that time, but once Close has returned they must be refused as uninitialized
// rather than crash or hang.
TEST(Peer, CloseDuringSendsFromOtherThreads) {
  const unsigned short port = FreePort();
  TestPeer host, client;
  ASSERT_EQ(host.Host(port, u"S", false, u""), S_OK);
  ASSERT_EQ(client.Join(port, false, u""), S_OK);
  const dp8::DPNID to = host.peer->LocalPlayer();
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&] {
      const std::string chunk(1000, 'v');
      while (!stop)  // stop is set once Close has returned
        if (client.Send(to, chunk) == dp8::DPNERR_UNINITIALIZED) ++refused;
    });
  std::this_thread::sleep_for(100ms);
  // EXPECT is used so that a failure still reaches the joins below. The 20 ms that follow leave
  // the senders time to make at least one call after Close, which the count of refusals relies on.
  EXPECT_EQ(client.peer->Close(0), S_OK);
  std::this_thread::sleep_for(20ms);
  stop = true;
  for (auto& s : senders) s.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(host.peer->Close(0), S_OK);
}

// Nothing here calls accept; the kernel completes the connection into the listen backlog, so the
// peer connects and then waits for an answer.
TEST(Peer, AsyncEnumerationCanBeCancelled) {
  // A listener that accepts and never answers.
  unsigned short port = 0;
  const int ls = ListenLoopback(port);
  ASSERT_GE(ls, 0);
  TestPeer client;
  dp8::Address host = TestPeer::Loopback(port), device;
  dp8::ApplicationDesc d;
  dp8::DPNHANDLE h = 0;
  const auto start = std::chrono::steady_clock::now();
  // Without the synchronous flag the call returns at once as pending and fills in the handle. The
  // values ask for 5 rounds a second apart with a 10 second timeout, so finishing within 3 seconds
  // below can only come from the cancellation.
  ASSERT_EQ(client.peer->EnumHosts(&d, &host, &device, nullptr, 0, 5, 1000, 10000, nullptr, &h, 0),
            dp8::DPNSUCCESS_PENDING);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(client.peer->CancelAsyncOperation(h, 0), S_OK);
  // Cancelling doesn't swallow the completion: the handler still gets its event, with the
  // cancelled code as the result.
  ASSERT_TRUE(client.WaitFor(dp8::DPN_MSGID_ASYNC_OP_COMPLETE));
  EXPECT_EQ(client.EventsOf(dp8::DPN_MSGID_ASYNC_OP_COMPLETE)[0].result, dp8::DPNERR_USERCANCEL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(client.peer->CancelAsyncOperation(12345, 0), dp8::DPNERR_INVALIDHANDLE);
  ::close(ls);
}

}  // namespace

namespace {

// The bind address comes from an environment variable, which is changed before each peer is made
// and removed at the end because later tests share the process. An unusable value must make Host
// fail; falling back to some other address would listen where nobody asked.
TEST(Peer, ListensWhereTheSettingSays) {
  const unsigned short port = FreePort();
  ::setenv("PELMONT_DPLAY_BIND", "127.0.0.1", 1);
  TestPeer host;
  dp8::Address device;
  device.SetSP(dp8::CLSID_SP_TCPIP);
  device.port = port;
  const dp8::Address* devs[] = {&device};
  dp8::ApplicationDesc d;
  d.application = dp8::kVideoApplication;
  ASSERT_EQ(host.peer->Host(&d, devs, 1, nullptr, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(host.peer->ListeningPort(), port);
  TestPeer client;
  EXPECT_EQ(client.Join(port, false, u""), S_OK);
  ::setenv("PELMONT_DPLAY_BIND", "not-an-address", 1);
  TestPeer other;
  EXPECT_EQ(other.peer->Host(&d, devs, 1, nullptr, nullptr, nullptr, 0), dp8::DPNERR_ADDRESSING);
  ::unsetenv("PELMONT_DPLAY_BIND");
}

}  // namespace

namespace {

// Voice shares the session's ids and relaying but goes to a receiver function instead of the
// message handler. The test checks delivery, the size limit and that a cleared receiver stays
// quiet.
TEST(Peer, VoiceFramesTravelBesideMessages) {
  const unsigned short port = FreePort();
  TestPeer host, a, b;
  // The mutex and the vectors are declared after the peers and so are destroyed before them. The
  // receivers hold references to them, which is why both receivers are cleared before the test
  // ends.
  std::mutex m;
  std::vector<std::pair<dp8::DPNID, std::string>> atHost, atB;
  auto collect = [&m](auto& into) {
    return [&m, &into](dp8::DPNID from, const BYTE* d, DWORD n) {
      std::lock_guard lock(m);
      into.emplace_back(from, std::string(reinterpret_cast<const char*>(d), n));
    };
  };
  ASSERT_EQ(host.Host(port, u"S", false, u""), S_OK);
  ASSERT_EQ(a.Join(port, false, u""), S_OK);
  ASSERT_EQ(b.Join(port, false, u""), S_OK);
  host.peer->SetVoiceReceiver(collect(atHost));
  b.peer->SetVoiceReceiver(collect(atB));
  const std::string frame(320, '\x7f');
  const auto* bytes = reinterpret_cast<const BYTE*>(frame.data());
  ASSERT_EQ(a.peer->SendVoice(dp8::DPNID_ALL_PLAYERS, bytes, 320), S_OK);
  auto arrived = [&] {
    std::lock_guard lock(m);
    return !atHost.empty() && !atB.empty();
  };
  for (int i = 0; i < 500 && !arrived(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(arrived());
  EXPECT_EQ(atHost[0].first, a.peer->LocalPlayer());
  EXPECT_EQ(atB[0].second, frame);
  EXPECT_TRUE(host.EventsOf(dp8::DPN_MSGID_RECEIVE).empty());  // never a message
  EXPECT_TRUE(b.EventsOf(dp8::DPN_MSGID_RECEIVE).empty());

  std::string big(dp8::kMaxVoiceFrameBytes + 1, 'x');
  EXPECT_EQ(a.peer->SendVoice(0, reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size())),
            dp8::DPNERR_SENDTOOLARGE);
  ASSERT_EQ(b.peer->SetVoiceReceiver(nullptr), S_OK);  // cleared: no call after it returns
  // Read without the lock: the receiver has been cleared, so nothing can be adding to this vector
  // any more.
  const std::size_t before = atB.size();
  ASSERT_EQ(a.peer->SendVoice(dp8::DPNID_ALL_PLAYERS, bytes, 320), S_OK);
  std::this_thread::sleep_for(100ms);
  host.peer->SetVoiceReceiver(nullptr);  // before the vectors go
  // Locked only after the receiver is cleared. Clearing waits for a call in progress, and that
  // call needs this same mutex, so the other order could deadlock.
  std::lock_guard lock(m);
  EXPECT_EQ(atB.size(), before);
  EXPECT_EQ(atHost.size(), 2u);
}

}  // namespace

namespace {

const GUID kCompression{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// The limit on pending connections from one address must not limit players who have joined. Six
// full peers join with a password first, then raw players fill a session of 8.
TEST(Peer, StationsBehindOneAddressJoinUpToTheSessionsMaximum) {
  {
    SCOPED_TRACE("six stations of one office, with the session's password");
    const unsigned short port = FreePort();
    TestPeer host(u"H");
    ASSERT_EQ(host.Host(port, u"Video Session", true, u"pw"), S_OK);
    std::vector<std::unique_ptr<TestPeer>> stations;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      stations.push_back(std::make_unique<TestPeer>(u"S"));
      EXPECT_EQ(stations.back()->Join(port, true, u"pw"), S_OK);
    }
    EXPECT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 7));
  }
  // One address fills a session up to its maximum (8 with the host), and no further.
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u"", dp8::kVideoApplication, 8), S_OK);
  std::vector<RawPlayer> joined;
  // Tries 0 to 6 take the seven places beside the host; try 7 is the ninth party and is told that
  // the session is full.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    RawPlayer p = RawJoin(port, "127.0.0.2");
    if (i < 7) {
      ASSERT_GE(p.socket, 0);
      joined.push_back(p);
    } else {
      EXPECT_LT(p.socket, 0);
      EXPECT_EQ(p.rejected, dp8::DPNERR_SESSIONFULL);
    }
  }
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 8));
  // A place freed is taken again, from the same address.
  ::close(joined.front().socket);
  // The host has to notice the closed socket before its place is free, so joining again without
  // this wait could still be refused.
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_DESTROY_PLAYER));
  RawPlayer again = RawJoin(port, "127.0.0.2");
  EXPECT_GE(again.socket, 0);
  // Starts at 1 because the first socket is closed already. Its number may since have been given
  // to the new connection, and closing it again would hit that one.
  for (std::size_t i = 1; i < joined.size(); ++i) ::close(joined[i].socket);
  if (again.socket >= 0) ::close(again.socket);
}

// The voice session belongs to the host and its state is copied to the players. The first checks
// cover the refusals: no session at all, stopping when none runs, and a player trying to start
// one.
TEST(Peer, TheHostsVoiceSessionReachesEveryPlayer) {
  const unsigned short port = FreePort();
  TestPeer host(u"H"), a(u"A"), late(u"L"), outside(u"O");
  EXPECT_EQ(outside.peer->StartVoiceSession(kCompression), dp8::DPNERR_NOCONNECTION);
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  ASSERT_EQ(a.Join(port, false, u""), S_OK);
  EXPECT_EQ(host.peer->StopVoiceSession(), dp8::DPNERR_NOCONNECTION);  // none runs
  EXPECT_EQ(a.peer->StartVoiceSession(kCompression), dp8::DPNERR_NOTHOST);
  EXPECT_FALSE(host.peer->VoiceSession().running);

  ASSERT_EQ(host.peer->StartVoiceSession(kCompression), S_OK);
  EXPECT_EQ(host.peer->StartVoiceSession(kCompression), dp8::DPNERR_ALREADYINITIALIZED);
  // The news travels over the connection, so the player's view lags behind the host's call and is
  // polled for.
  ASSERT_TRUE(WaitUntil([&] { return a.peer->VoiceSession().running; }));
  EXPECT_TRUE(a.peer->VoiceSession().compression == kCompression);
  ASSERT_EQ(late.Join(port, false, u""), S_OK);  // joins after the start and learns of it
  ASSERT_TRUE(WaitUntil([&] { return late.peer->VoiceSession().running; }));
  EXPECT_TRUE(late.peer->VoiceSession().compression == kCompression);

  // Stopped and started again at once: the players see a new voice session.
  const DWORD before = a.peer->VoiceSession().generation;
  ASSERT_EQ(host.peer->StopVoiceSession(), S_OK);
  ASSERT_EQ(host.peer->StartVoiceSession(kCompression), S_OK);
  // (The stop arrives first and changes the generation too.)
  EXPECT_TRUE(WaitUntil([&] {
    // One snapshot is taken so that both fields describe the same moment. Testing only for running
    // would pass on the old session, before the stop had even arrived; the changed generation
    // rules that out.
    const auto seen = a.peer->VoiceSession();
    return seen.running && seen.generation != before;
  }));
  ASSERT_EQ(host.peer->StopVoiceSession(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return !a.peer->VoiceSession().running && !late.peer->VoiceSession().running; }));

  // It also ends with the peer session.
  ASSERT_EQ(host.peer->StartVoiceSession(kCompression), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return a.peer->VoiceSession().running; }));
  ASSERT_EQ(host.peer->Close(0), S_OK);
  ASSERT_TRUE(a.WaitFor(dp8::DPN_MSGID_TERMINATE_SESSION));
  EXPECT_FALSE(a.peer->VoiceSession().running);
  EXPECT_FALSE(host.peer->VoiceSession().running);
}

// Builds a voice session frame: the state (1 started, 0 stopped), a number, then the compression
// GUID. Other states and a nonzero extra, which appends that many stray bytes, make it malformed
// on purpose.
std::vector<std::uint8_t> VoiceSessionBytes(std::uint32_t state, std::uint32_t number, std::size_t extra = 0) {
  dp8::wire::Writer w(dp8::wire::kVoiceSession);
  w.U32(state).U32(number).Guid(kCompression);
  for (std::size_t i = 0; i < extra; ++i) w.Bytes("!", 1);
  return w.Take();
}

// Well-formed frames from the wrong sender and malformed frames are treated differently: the first
// are ignored and counted while the connection stays, the second cost the sender its connection.
TEST(Peer, OnlyTheHostStartsAVoiceSession) {
  const unsigned short port = FreePort();
  TestPeer host(u"H"), a(u"A");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  ASSERT_EQ(a.Join(port, false, u""), S_OK);
  RawPlayer stranger = RawJoin(port, "127.0.0.2");
  ASSERT_GE(stranger.socket, 0);
  // A player's claim that a voice session started is ignored and counted; the
  // message sent after it arrives, so the claim was read.
  ASSERT_TRUE(SendRaw(stranger.socket, VoiceSessionBytes(1, 1)));
  ASSERT_TRUE(SendRaw(stranger.socket, dp8::wire::Writer(dp8::wire::kData).U32(1).Bytes("after", 5).Take()));
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_RECEIVE));
  EXPECT_EQ(host.peer->IgnoredFrames(), 1u);
  EXPECT_FALSE(host.peer->VoiceSession().running);
  // The claim must not have been relayed either, so the other player gets 100 ms in which it could
  // have arrived.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(a.peer->VoiceSession().running);
  EXPECT_TRUE(StillOpen(stranger.socket));
  // Nor can it stop the host's.
  ASSERT_EQ(host.peer->StartVoiceSession(kCompression), S_OK);
  ASSERT_TRUE(SendRaw(stranger.socket, VoiceSessionBytes(0, 7)));
  // No message follows this time to prove the frame was read, so the counter itself is polled
  // until it reaches 2.
  ASSERT_TRUE(WaitUntil([&] { return host.peer->IgnoredFrames() == 2; }));
  EXPECT_TRUE(host.peer->VoiceSession().running);
  ::close(stranger.socket);

  // Malformed ones are refused like any malformed frame: the connection goes.
  struct Case {
    const char* label;
    std::vector<std::uint8_t> frame;
  } cases[] = {
      {"unknown state", VoiceSessionBytes(2, 1)},
      {"a byte too many", VoiceSessionBytes(1, 1, 1)},
      {"cut short", dp8::wire::Writer(dp8::wire::kVoiceSession).U32(1).U32(1).Take()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RawPlayer p = RawJoin(port, "127.0.0.3");
    ASSERT_GE(p.socket, 0);
    ASSERT_TRUE(SendRaw(p.socket, c.frame));
    EXPECT_TRUE(ClosedByPeer(p.socket));
    ::close(p.socket);
  }
  // Still 2: the three malformed frames ended their connections and are not counted as ignored.
  EXPECT_EQ(host.peer->IgnoredFrames(), 2u);
}

TEST(Peer, AHostsVoiceSessionFramesAreChecked) {
  // A fake host that accepts the join, announces a voice session, and then
  // sends one that is malformed.
  unsigned short port = 0;
  const int ls = ListenLoopback(port);
  ASSERT_GE(ls, 0);
  // Holds back the malformed frame until the client has been seen with a running voice session.
  // Sent straight away, it could end the session before that state was observed.
  std::promise<void> announced;
  auto next = announced.get_future();
  std::thread fake([ls, &next] {
    // You 2, host 1 named "h", the only player.
    const int s = FakeHostAnswer(ls, Le32(2) + Le32(1) + std::string(16, 'i') + Le32(1) + Le32(1) + Name16("h"));
    SendRaw(s, VoiceSessionBytes(1, 1));
    // Limited to 5 seconds so that the fake host goes on by itself if the main thread never gives
    // the sign.
    next.wait_for(5s);
    SendRaw(s, VoiceSessionBytes(3, 2));
    ClosedByPeer(s);
    ::close(s);
  });
  TestPeer client;
  ASSERT_EQ(client.Join(port, false, u""), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return client.peer->VoiceSession().running; }));
  EXPECT_TRUE(client.peer->VoiceSession().compression == kCompression);
  announced.set_value();
  // State 3 is unknown, and from a host that ends the client's whole session, not just the voice
  // part. The fake host keeps its side open meanwhile, so the client is the one to break off.
  EXPECT_TRUE(client.WaitFor(dp8::DPN_MSGID_TERMINATE_SESSION));
  EXPECT_EQ(client.peer->LocalPlayer(), 0u);
  EXPECT_FALSE(client.peer->VoiceSession().running);
  fake.join();
  ::close(ls);
}

}  // namespace

namespace {

// A voice frame holding a target and no sound must not reach any receiver. Recording sizes makes a
// slip visible, since an empty frame played would appear as a 0.
TEST(Peer, VoiceFramesWithoutSoundAreDroppedAndCounted) {
  const unsigned short port = FreePort();
  TestPeer host(u"H"), b(u"B");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  ASSERT_EQ(b.Join(port, false, u""), S_OK);
  std::mutex m;
  std::vector<std::size_t> atHost, atB;  // sizes of the voice frames played
  auto collect = [&m](std::vector<std::size_t>& into) {
    return [&m, &into](dp8::DPNID, const BYTE*, DWORD n) {
      std::lock_guard lock(m);
      into.push_back(n);
    };
  };
  host.peer->SetVoiceReceiver(collect(atHost));
  b.peer->SetVoiceReceiver(collect(atB));
  RawPlayer stranger = RawJoin(port, "127.0.0.2");
  ASSERT_GE(stranger.socket, 0);
  // Only the target's id, to the host and to every player; then a real frame,
  // which arrives after them on the same connection.
  const dp8::DPNID hostId = host.peer->LocalPlayer();
  ASSERT_TRUE(SendRaw(stranger.socket, dp8::wire::Writer(dp8::wire::kVoice).U32(hostId).Take()));
  ASSERT_TRUE(SendRaw(stranger.socket, dp8::wire::Writer(dp8::wire::kVoice).U32(dp8::DPNID_ALL_PLAYERS).Take()));
  const std::string sound(320, '\x10');
  ASSERT_TRUE(SendRaw(stranger.socket, dp8::wire::Writer(dp8::wire::kVoice).U32(dp8::DPNID_ALL_PLAYERS)
                                           .Bytes(sound.data(), sound.size()).Take()));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(m);
    return !atHost.empty() && !atB.empty();
  }));
  // One for the frame to the host and one for the broadcast, which is dropped once at the host
  // before it is passed on. The real frame came later on the same connection, so both were read by
  // now.
  EXPECT_EQ(host.peer->IgnoredFrames(), 2u);
  EXPECT_TRUE(StillOpen(stranger.socket));  // dropped frames, not a dropped player
  // The session goes on: the host and the honest player still talk.
  ASSERT_EQ(b.peer->SendVoice(hostId, reinterpret_cast<const BYTE*>(sound.data()), 320), S_OK);
  ASSERT_EQ(host.peer->SendVoice(b.peer->LocalPlayer(), reinterpret_cast<const BYTE*>(sound.data()), 320), S_OK);
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard lock(m);
    // Each side has two: the stranger's broadcast and the one sent by the other of the pair.
    return atHost.size() == 2 && atB.size() == 2;
  }));
  // Cleared before the lock is taken, as a receiver still running would be waiting for that lock.
  host.peer->SetVoiceReceiver(nullptr);
  b.peer->SetVoiceReceiver(nullptr);
  std::lock_guard lock(m);
  EXPECT_EQ(atHost, (std::vector<std::size_t>{320, 320}));
  EXPECT_EQ(atB, (std::vector<std::size_t>{320, 320}));
  ::close(stranger.socket);
}

// Under a sanitizer, freed memory waits in quarantine and every byte has a
// shadow: resident memory says nothing about the peer's buffers there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasured = false;
#else
constexpr bool kMemoryIsMeasured = true;
#endif

// Resident memory of this process, in MiB (0 where it is not measured).
double ResidentMiB() {
  // With 0 for every reading the memory limits below hold trivially, while the checks on dropped
  // and served players keep their meaning.
  if (!kMemoryIsMeasured) return 0;
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first two fields are the total and the resident size, counted in pages. With 4096-byte
    // pages, 25600 resident pages come out as 100 MiB.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A crowd of players on loopback: half of them announce 4 MiB frames and send
// nothing more, half never read what the host sends to every player. The host
// holds memory only for bytes that really arrived and frames it shares, drops
// every one of them within seconds, and afterwards holds about what it held
// before they came; an honest player that reads is served throughout.
TEST(Peer, PromisedFramesAndPlayersThatDoNotReadHoldNoMemory) {
  const unsigned short port = FreePort();
  TestPeer host(u"H");
  ASSERT_EQ(host.Host(port, u"Video Session", false, u""), S_OK);
  RawPlayer honest = RawJoin(port, "127.0.0.1");
  ASSERT_GE(honest.socket, 0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> honestBytes{0};
  // Drains the honest player's socket so that the host never sees it as one that doesn't read. The
  // poll waits only 1 ms, so the stop flag is noticed quickly.
  std::thread reader([&] {
    std::vector<char> buf(1 << 16);
    for (int i = 0; i < 60000 && !stop; ++i) {  // at most a minute
      pollfd p{honest.socket, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      const ssize_t n = ::recv(honest.socket, buf.data(), buf.size(), 0);
      if (n <= 0) return;
      honestBytes += static_cast<std::size_t>(n);
    }
  });
  const double before = ResidentMiB();
  double peak = before;
  constexpr int kEach = 24;
  std::vector<int> crowd;
  auto from = [](int i) { return "127.0.0." + std::to_string(2 + i % 16); };
  for (int i = 0; i < kEach; ++i) {
    RawPlayer p = RawJoin(port, from(i).c_str());
    ASSERT_GE(p.socket, 0);
    crowd.push_back(p.socket);
    // A data frame to the host of 4 MiB: the header, the kind and the target, no more.
    const std::string promise = Le32(dp8::kMaxMessageBytes) + "\x07" + Le32(1);
    ASSERT_EQ(::send(p.socket, promise.data(), promise.size(), MSG_NOSIGNAL), static_cast<ssize_t>(promise.size()));
  }
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 2 + kEach));
  std::this_thread::sleep_for(200ms);
  const double promised = ResidentMiB();
  // Setting aside the announced size would take 24 times 4 MiB, or 96 MiB, whereas only 9 bytes
  // came from each player.
  EXPECT_LT(promised - before, 16.0) << "announced frames took memory";
  for (int i = 0; i < kEach; ++i) {
    RawPlayer p = RawJoin(port, from(i).c_str());
    ASSERT_GE(p.socket, 0);
    // A small receive buffer fills soon, so unread data backs up to the host instead of resting in
    // the kernel on this side.
    const int small = 4096;
    ::setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    crowd.push_back(p.socket);
  }
  // The host, the honest player and both halves of 24 make 50.
  ASSERT_TRUE(host.WaitFor(dp8::DPN_MSGID_CREATE_PLAYER, 2 + 2 * kEach));
  // The host sends to every player: 64 MiB in 256 KiB messages, while watching its memory.
  const std::string message(256 << 10, 'v');
  for (int i = 0; i < 256; ++i) {
    host.Send(dp8::DPNID_ALL_PLAYERS, message);  // dropped while the queues are full
    std::this_thread::sleep_for(2ms);
    peak = std::max(peak, ResidentMiB());
    ASSERT_LT(peak - before, 300.0) << "stopped early: the host's memory keeps growing";
  }
  // Every player of the crowd is dropped: the promised frames never came, the others never read.
  EXPECT_TRUE(WaitUntil(
      [&] {
        peak = std::max(peak, ResidentMiB());
        // Also ends the wait when memory has grown past the limit, so that the check below fails
        // at once instead of after the full 20 seconds.
        return host.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER).size() >= 2 * kEach || peak - before > 300.0;
      },
      20000))
      << host.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER).size() << " of " << 2 * kEach << " dropped";
  // Everything sent adds up to 64 MiB, so two full private copies would already reach this limit.
  // Frames shared between the queues stay below it however many players lag.
  ASSERT_LT(peak - before, 128.0) << "each player held a queue of its own";
  EXPECT_EQ(host.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER).size(), 2u * kEach);
  for (const auto& e : host.EventsOf(dp8::DPN_MSGID_DESTROY_PLAYER)) EXPECT_NE(e.player, honest.id);
  for (int s : crowd) ::close(s);
  // The honest player is still served, and the memory went back.
  const std::size_t got = honestBytes;
  EXPECT_GT(got, 0u);
  ASSERT_EQ(host.Send(dp8::DPNID_ALL_PLAYERS, "after"), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return honestBytes > got; }));
  // Leaves the host half a second to free what the dropped players held before memory is read
  // again.
  std::this_thread::sleep_for(500ms);
  const double after = ResidentMiB();
  EXPECT_LT(after - before, 16.0);
  std::printf("resident memory: %.1f MiB before, %.1f with promised frames, %.1f at the peak, %.1f after\n",
              before, promised, peak, after);
  // The reader is stopped and joined before its socket is closed, since it polls that descriptor
  // until it ends.
  stop = true;
  reader.join();
  ::close(honest.socket);
}

}  // namespace
