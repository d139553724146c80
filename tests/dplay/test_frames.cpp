// The frame parsers on their own: every frame the writer makes reads back, and
// frames that lie about their lengths, counts or ids are refused.
#include <gtest/gtest.h>

#include "dplay/Frames.h"

namespace {
using namespace dp8;
using namespace dp8::wire;

// The payload of a frame (without its length and kind).
std::vector<std::uint8_t> Payload(Writer w) {
  std::vector<std::uint8_t> f = w.Take();
  // Skips the length header and the one kind byte, so the parsers get just the body. The frame
  // must hold at least those bytes, or the first iterator would pass the end.
  return std::vector<std::uint8_t>(f.begin() + long(kHeaderBytes) + 1, f.end());
}

// All sixteen bytes differ, so a field read from the wrong place or in the wrong order fails the
// comparison. The voice tests reuse it as the compression type.
const GUID kApp{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The length is little-endian and the limit is inclusive: {0, 16, 0, 0} is 16 * 256 = 4096 and
// passes, {1, 16, 0, 0} is 4097 and fails. Zero is refused, and so is a header of three or five
// bytes.
TEST(Frames, FrameLengthIsCheckedAgainstItsLimit) {
  struct Case {
    std::vector<std::uint8_t> header;
    std::uint32_t limit;
    bool ok;
  } cases[] = {
      {{1, 0, 0, 0}, 4096, true},         {{0, 16, 0, 0}, 4096, true},  {{1, 16, 0, 0}, 4096, false},
      {{0, 0, 0, 0}, 4096, false},        {{0xFF, 0xFF, 0xFF, 0xFF}, 4096, false},
      {{1, 0, 0}, 4096, false},           {{1, 0, 0, 0, 0}, 4096, false},
  };
  for (const Case& c : cases) {
    std::uint32_t length = 0;
    // The cases have no names, so a failure prints the index. This needs c to be a reference into
    // the array.
    EXPECT_EQ(ParseFrameLength(c.header.data(), c.header.size(), c.limit, length), c.ok) << &c - cases;
  }
}

TEST(Frames, WhatTheWriterMakesReadsBack) {
  const std::u16string name = u"Salon";
  EnumQuery q;
  const auto query = Payload(std::move(Writer(kEnumQuery).Guid(kApp).U32(77)));
  ASSERT_TRUE(ParseEnumQuery(query.data(), query.size(), q));
  EXPECT_TRUE(q.application == kApp);
  EXPECT_EQ(q.nonce, 77u);

  JoinAccept a;
  // The order is the joiner's id, the host's id, the application, the count, then an id and a name
  // for each player. The host comes first and the joiner (5) is not listed.
  const auto accept = Payload(std::move(Writer(kAccept).U32(5).U32(1).Guid(kApp).U32(2).U32(1).Text(u"host", 261).U32(3).Text(name, 261)));
  ASSERT_TRUE(ParseJoinAccept(accept.data(), accept.size(), a));
  EXPECT_EQ(a.you, 5u);
  // Stops the test here on a wrong count, because players[1] is read next.
  ASSERT_EQ(a.players.size(), 2u);
  EXPECT_EQ(a.players[1].second, name);

  Relay r;
  const auto voice = Payload(std::move(Writer(kVoice).U32(9).Bytes("abc", 3)));
  ASSERT_TRUE(ParseRelay(voice.data(), voice.size(), true, r));
  EXPECT_EQ(r.player, 9u);
  EXPECT_EQ(r.size, 3u);
}

// kMaxPlayers players besides the joiner (id 5): with it, one more than a session takes.
std::vector<DPNID> TooManyIds() {
  std::vector<DPNID> ids;
  // The loop counts the ids kept, not the ids tried, so skipping 5 does not shorten the list.
  // Starting at 1 puts the host first and avoids the all-players id 0, leaving the count as the
  // reason to refuse.
  for (DPNID id = 1; ids.size() < kMaxPlayers; ++id)
    if (id != 5) ids.push_back(id);
  return ids;
}

TEST(Frames, LyingFramesAreRefused) {
  // The count is passed apart from the ids, so a frame can claim three players and carry two.
  auto acceptWith = [](DPNID you, DPNID host, std::uint32_t count, const std::vector<DPNID>& ids) {
    Writer w(kAccept);
    w.U32(you).U32(host).Guid(kApp).U32(count);
    for (DPNID id : ids) w.U32(id).Text(u"p", 261);
    return Payload(std::move(w));
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
  } accepts[] = {
      {"count beyond the players sent", acceptWith(5, 1, 3, {1, 2})},
      {"no players", acceptWith(5, 1, 0, {})},
      {"too many players", acceptWith(5, 1, kMaxPlayers, TooManyIds())},
      {"a repeated id", acceptWith(5, 1, 2, {1, 1})},
      {"the joiner's own id", acceptWith(5, 1, 2, {1, 5})},
      {"the all-players id", acceptWith(5, 1, 2, {1, 0})},
      {"host not first", acceptWith(5, 1, 2, {2, 1})},
  };
  for (const Case& c : accepts) {
    JoinAccept a;
    EXPECT_FALSE(ParseJoinAccept(c.payload.data(), c.payload.size(), a)) << c.name;
  }
  // A name whose count runs past the frame.
  std::vector<std::uint8_t> joined = Payload(std::move(Writer(kPlayerJoined).U32(4).Text(u"abc", 261)));
  // The id takes bytes 0 to 3, so byte 4 begins the name's count: it now claims 200 characters
  // where three follow.
  joined[4] = 200;
  DPNID id = 0;
  std::u16string name;
  EXPECT_FALSE(ParsePlayerJoined(joined.data(), joined.size(), id, name));
  // Bytes left over after a complete frame.
  const auto left = Payload(std::move(Writer(kPlayerLeft).U32(4).U32(0)));
  EXPECT_FALSE(ParsePlayerLeft(left.data(), left.size(), id));
  // A voice frame above its limit; data frames have none here.
  std::vector<std::uint8_t> big(4 + kMaxVoiceFrameBytes + 1, 0);
  Relay r;
  EXPECT_FALSE(ParseRelay(big.data(), big.size(), true, r));
  // The same bytes pass as data, so the refusal above comes from the voice limit and not from the
  // layout.
  EXPECT_TRUE(ParseRelay(big.data(), big.size(), false, r));
  // A rejection must carry a failure code.
  HRESULT code = 0;
  const auto ok = Payload(std::move(Writer(kReject).U32(0)));
  EXPECT_FALSE(ParseJoinReject(ok.data(), ok.size(), code));
}

TEST(Frames, VoiceSessionStates) {
  VoiceSessionFrame v;
  const auto made = MakeVoiceSession({true, 9, kApp});
  // MakeVoiceSession returns a whole frame, so the header and kind are skipped by hand.
  ASSERT_TRUE(ParseVoiceSession(made.data() + kHeaderBytes + 1, made.size() - kHeaderBytes - 1, v));
  EXPECT_TRUE(v.running);
  EXPECT_EQ(v.number, 9u);
  EXPECT_TRUE(v.compression == kApp);
  struct Case {
    const char* label;
    std::vector<std::uint8_t> payload;
    bool ok;
    bool running;
  } cases[] = {
      {"stopped", Payload(std::move(Writer(kVoiceSession).U32(0).U32(2).Guid(kApp))), true, false},
      {"an unknown state", Payload(std::move(Writer(kVoiceSession).U32(2).U32(2).Guid(kApp))), false, false},
      {"no compression type", Payload(std::move(Writer(kVoiceSession).U32(1).U32(2))), false, false},
      {"a byte left over", Payload(std::move(Writer(kVoiceSession).U32(1).U32(2).Guid(kApp).Bytes("x", 1))), false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VoiceSessionFrame out;
    // The empty case may pass a null pointer with size 0, so the parser must check the size before
    // it reads.
    EXPECT_EQ(ParseVoiceSession(c.payload.data(), c.payload.size(), out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.running, c.running);
    }
  }
}

}  // namespace
