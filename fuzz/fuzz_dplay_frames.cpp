// The network frames of the session layer. The first byte chooses the parser
// (as the connection code would, by the frame's kind and the peer's role); the
// rest is the payload. Whatever a parser accepts must satisfy its contract.
#include <algorithm>
#include <set>

#include "fuzz/FuzzTarget.h"
#include "dplay/Frames.h"

// Runs one parser per input on the bytes after the selector and reports an accepted frame that
// breaks a rule through FuzzFailure. A refusal is a normal result and passes in silence. Results
// live in locals of their case, so this function carries nothing from one input to the next.
PELMONT_FUZZ_NO_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte is enough: it leaves n at 0, so a parser also meets an empty payload.
  if (size < 1 || size > 70000) return 0;
  using namespace dp8;
  using namespace dp8::wire;
  const std::uint8_t* p = data + 1;
  const std::size_t n = size - 1;
  switch (data[0] % 11) {
    case 0: {
      std::uint32_t length = 0;
      if (ParseFrameLength(p, n, kMaxPreJoinFrame, length) && (length == 0 || length > kMaxPreJoinFrame))
        FuzzFailure("a frame length out of range was accepted");
      break;
    }
    case 1: {
      EnumQuery q;
      ParseEnumQuery(p, n, q);
      break;
    }
    case 2: {
      JoinRequest j;
      if (ParseJoinRequest(p, n, j) && j.name.size() > kMaxPlayerNameUnits) FuzzFailure("a name over its limit");
      break;
    }
    case 3: {
      EnumResponse r;
      if (ParseEnumResponse(p, n, r) && r.sessionName.size() > kMaxSessionNameUnits)
        FuzzFailure("a session name over its limit");
      break;
    }
    case 4: {
      JoinAccept a;
      if (ParseJoinAccept(p, n, a)) {
        if (a.players.empty() || a.players.size() >= kMaxPlayers) FuzzFailure("a player count out of range");
        if (a.players.front().first != a.host) FuzzFailure("the host is not first");
        // Seeding the set with 0 and the peer's own id lets one failed insert catch all three
        // faults: with you 5 and players 2, 5, the second insert fails.
        std::set<DPNID> ids{0, a.you};
        for (const auto& pl : a.players)
          if (!ids.insert(pl.first).second) FuzzFailure("a repeated, zero or own player id");
      }
      break;
    }
    case 5: {
      HRESULT code = 0;
      // HRESULT failures are negative, so 0 counts as success here.
      if (ParseJoinReject(p, n, code) && code >= 0) FuzzFailure("a rejection without a failure code");
      break;
    }
    case 6:
    case 7: {
      Relay r;
      const bool voice = data[0] % 10 == 7;
      if (ParseRelay(p, n, voice, r)) {
        if (r.data + r.size != p + n) FuzzFailure("relayed bytes outside the frame");
        if (voice && r.size > kMaxVoiceFrameBytes) FuzzFailure("a voice frame over its limit");
      }
      break;
    }
    case 8: {
      DPNID id = 0;
      std::u16string name;
      // The id starts at 0, so a parser that accepts without setting it is caught too.
      if (ParsePlayerJoined(p, n, id, name) && id == 0) FuzzFailure("a joined player with id 0");
      break;
    }
    case 9: {
      DPNID id = 0;
      ParsePlayerLeft(p, n, id);
      break;
    }
    default: {
      VoiceSessionFrame v;
      if (ParseVoiceSession(p, n, v)) {
        const auto again = MakeVoiceSession(v);
        // The size is compared first, so std::equal cannot run past the rebuilt frame. Its first
        // kHeaderBytes + 1 bytes come before the payload and are not in p, so they are skipped.
        if (again.size() != kHeaderBytes + 1 + n || !std::equal(p, p + n, again.begin() + kHeaderBytes + 1))
          FuzzFailure("a voice session frame that does not read back");
      }
      break;
    }
  }
  return 0;
}
