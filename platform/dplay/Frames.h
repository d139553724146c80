#pragma once
// The frames a peer receives, parsed by pure functions: bytes in, fields out,
// no sockets and no session state. The connection code calls these; each
// returns false for a frame that is malformed (a length or count beyond the
// bytes received, bytes left over, a value out of range), and then the
// connection is dropped.
#include <dplay/DPlay.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dplay/Wire.h"

namespace dp8::wire {

// The 4-byte frame header: the length of what follows (kind and payload),
// which must be 1..limit.
bool ParseFrameLength(const std::uint8_t* header, std::size_t size, std::uint32_t limit, std::uint32_t& length);

struct EnumQuery {
  GUID application{};
  std::uint32_t nonce = 0;
};
bool ParseEnumQuery(const std::uint8_t* p, std::size_t n, EnumQuery& out);

struct JoinRequest {
  GUID application{};
  std::array<std::uint8_t, kProofBytes> proof{};
  std::u16string name;  // at most kMaxPlayerNameUnits
};
bool ParseJoinRequest(const std::uint8_t* p, std::size_t n, JoinRequest& out);

struct EnumResponse {
  std::uint32_t nonce = 0;
  GUID instance{};
  GUID application{};
  std::uint32_t flags = 0;  // only DPNSESSION_REQUIREPASSWORD is kept
  std::uint32_t maxPlayers = 0;
  std::uint32_t currentPlayers = 0;
  std::u16string sessionName;  // at most kMaxSessionNameUnits
};
bool ParseEnumResponse(const std::uint8_t* p, std::size_t n, EnumResponse& out);

// The host's answer to a join: the joiner's id, the host's id, and the players
// already in the session, host first. Ids are real players (not 0), distinct,
// and never the joiner's; 1..kMaxPlayers-1 players.
struct JoinAccept {
  DPNID you = 0;
  DPNID host = 0;
  GUID instance{};
  std::vector<std::pair<DPNID, std::u16string>> players;
};
bool ParseJoinAccept(const std::uint8_t* p, std::size_t n, JoinAccept& out);

// A rejection carries a failure code; anything else is not a rejection.
bool ParseJoinReject(const std::uint8_t* p, std::size_t n, HRESULT& code);

// A joiner's proof of the session password: HMAC-SHA256 over the host's
// challenge (kChallengeBytes) and the application id, keyed with the
// password, which never leaves this function.
using Proof = std::array<std::uint8_t, kProofBytes>;
Proof MakeJoinProof(const std::u16string& password, const std::uint8_t* challenge, const GUID& application);

// Data and voice, to a player (kData, kVoice) or relayed from one (kDataFrom,
// kVoiceFrom): the player id, then the bytes (a voice frame at most
// kMaxVoiceFrameBytes). The bytes point into the frame.
struct Relay {
  DPNID player = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
bool ParseRelay(const std::uint8_t* p, std::size_t n, bool voice, Relay& out);

bool ParsePlayerJoined(const std::uint8_t* p, std::size_t n, DPNID& id, std::u16string& name);
bool ParsePlayerLeft(const std::uint8_t* p, std::size_t n, DPNID& id);

// The host's voice session: running or stopped, the host's number for this
// state (it changes with every start and stop), and the compression type.
struct VoiceSessionFrame {
  bool running = false;
  std::uint32_t number = 0;
  GUID compression{};
};
std::vector<std::uint8_t> MakeVoiceSession(const VoiceSessionFrame& v);
bool ParseVoiceSession(const std::uint8_t* p, std::size_t n, VoiceSessionFrame& out);

}  // namespace dp8::wire
