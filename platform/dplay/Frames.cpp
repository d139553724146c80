/*
 * Decodes the payloads of received frames, and builds the join proof and the voice session frame.
 * Each parser reads its fields in wire order through a Reader and judges the result at the end, so
 * the outputs may already be partly overwritten when it returns false and must not be used then.
 * ParseRelay differs: whatever follows the player id is its data.
 */
#include "dplay/Frames.h"

#include <comrt/Com.h>

#include <set>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace dp8::wire {

bool ParseFrameLength(const std::uint8_t* header, std::size_t size, std::uint32_t limit, std::uint32_t& length) {
  Reader r(header, size);
  length = r.U32();
  // The length counts the kind byte, which the connection code reads as body[0], so 0 cannot be a
  // frame.
  return r.AtEnd() && length != 0 && length <= limit;
}

Proof MakeJoinProof(const std::u16string& password, const std::uint8_t* challenge, const GUID& application) {
  std::string key = comrt::Utf16ToUtf8(password);
  std::vector<std::uint8_t> msg(challenge, challenge + kChallengeBytes);
  // The Writer serves only to encode the GUID; its header and kind byte are skipped below. Joiner
  // and host both compute the proof here, so the message layout must stay the same on both sides.
  const std::vector<std::uint8_t> g = Writer(kHello).Guid(application).Take();
  msg.insert(msg.end(), g.begin() + kHeaderBytes + 1, g.end());
  Proof out{};
  unsigned int len = static_cast<unsigned int>(out.size());
  static const unsigned char kEmpty = 0;
  HMAC(EVP_sha256(), key.empty() ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(key.data()),
       static_cast<int>(key.size()), msg.data(), msg.size(), out.data(), &len);
  // Wipes the UTF-8 copy of the password; the caller's string is untouched.
  OPENSSL_cleanse(key.data(), key.size());
  return out;
}

bool ParseEnumQuery(const std::uint8_t* p, std::size_t n, EnumQuery& out) {
  Reader r(p, n);
  out.application = r.Guid();
  out.nonce = r.U32();
  return r.AtEnd();
}

bool ParseJoinRequest(const std::uint8_t* p, std::size_t n, JoinRequest& out) {
  Reader r(p, n);
  out.application = r.Guid();
  r.Bytes(out.proof.data(), out.proof.size());
  out.name = r.Text(kMaxPlayerNameUnits);
  return r.AtEnd();
}

bool ParseEnumResponse(const std::uint8_t* p, std::size_t n, EnumResponse& out) {
  Reader r(p, n);
  out.nonce = r.U32();
  out.instance = r.Guid();
  out.application = r.Guid();
  out.flags = r.U32() & DPNSESSION_REQUIREPASSWORD;
  out.maxPlayers = r.U32();
  out.currentPlayers = r.U32();
  out.sessionName = r.Text(kMaxSessionNameUnits);
  return r.AtEnd();
}

bool ParseJoinAccept(const std::uint8_t* p, std::size_t n, JoinAccept& out) {
  Reader r(p, n);
  out.players.clear();
  out.you = r.U32();
  out.host = r.U32();
  out.instance = r.Guid();
  const std::uint32_t count = r.U32();
  // The count leaves out the joiner, hence below kMaxPlayers; at least 1 also makes front() valid
  // below.
  if (!r.ok() || count < 1 || count >= kMaxPlayers) return false;
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    const DPNID id = r.U32();
    out.players.emplace_back(id, r.Text(kMaxPlayerNameUnits));
  }
  if (!r.AtEnd()) return false;
  // Starting with 0 and the joiner's id lets one insert test catch those and repeats: players 1,
  // 2, 1 fail at the third.
  std::set<DPNID> ids{0, out.you};
  for (const auto& pl : out.players)
    if (!ids.insert(pl.first).second) return false;
  return out.players.front().first == out.host;
}

bool ParseJoinReject(const std::uint8_t* p, std::size_t n, HRESULT& code) {
  Reader r(p, n);
  code = static_cast<HRESULT>(r.U32());
  // Join returns this code as its own result, so a success code must not get through.
  return r.AtEnd() && FAILED(code);
}

bool ParseRelay(const std::uint8_t* p, std::size_t n, bool voice, Relay& out) {
  Reader r(p, n);
  out.player = r.U32();
  if (!r.ok()) return false;
  out.data = r.Here();
  out.size = r.Remaining();
  return !voice || out.size <= kMaxVoiceFrameBytes;
}

bool ParsePlayerJoined(const std::uint8_t* p, std::size_t n, DPNID& id, std::u16string& name) {
  Reader r(p, n);
  id = r.U32();
  name = r.Text(kMaxPlayerNameUnits);
  return r.AtEnd() && id != 0;
}

bool ParsePlayerLeft(const std::uint8_t* p, std::size_t n, DPNID& id) {
  Reader r(p, n);
  id = r.U32();
  // Id 0 is not refused here; the client ignores the departure of a player it does not know.
  return r.AtEnd();
}

std::vector<std::uint8_t> MakeVoiceSession(const VoiceSessionFrame& v) {
  return Writer(kVoiceSession).U32(v.running ? 1 : 0).U32(v.number).Guid(v.compression).Take();
}

bool ParseVoiceSession(const std::uint8_t* p, std::size_t n, VoiceSessionFrame& out) {
  Reader r(p, n);
  const std::uint32_t state = r.U32();
  out.running = state == 1;
  out.number = r.U32();
  out.compression = r.Guid();
  return r.AtEnd() && state <= 1;
}

}  // namespace dp8::wire
