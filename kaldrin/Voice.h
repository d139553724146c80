#pragma once
// The voice objects and the small voice layer behind them: a voice session
// hosted on a peer session, clients that connect to it with their transmit
// targets, and an audio check that runs the capture and playback devices
// through GStreamer.
//
// Devices: PELMONT_VOICE_SOURCE and PELMONT_VOICE_SINK name the GStreamer
// elements (defaults autoaudiosrc and autoaudiosink; tests use audiotestsrc
// and fakesink). Only element names are accepted, no pipeline text.
//
// The voice session: the server's StartSession on the session's host starts
// it on the peer session, which tells every player; StopSession ends it. A
// client connects only while it runs; when it ends (stopped, or the peer
// session is over) the client is disconnected: it stops sending and playing,
// and its next call finds it not connected.
//
// A connected client captures 8 kHz mono 16-bit audio and sends it as voice
// frames to its transmit targets on the peer session; voice frames from the
// other players are played back. Voice frames never reach the session's
// message handler. There is no compression and no mixing: frames from several
// talkers are played one after another. The voice session's compression type
// is kept and announced to the players but does not change the audio.
#include <comrt/Object.h>
#include <kaldrin/Kaldrin.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kaldrin {

// Runs source -> convert -> sink for a short while; S_OK when audio flowed.
HRESULT RunAudioCheck();

class VoiceLink;

class DPlayVoiceServer final : public comrt::SingleInterface<DPlayVoiceServer, IDPlayVoiceServer, IID_IDPlayVoiceServer> {
 public:
  DPlayVoiceServer();
  HRESULT Initialize(IUnknown* session) override;
  HRESULT StartSession(GUID compression) override;
  HRESULT StopSession() override;

 private:
  friend class comrt::SingleInterface<DPlayVoiceServer, IDPlayVoiceServer, IID_IDPlayVoiceServer>;
  ~DPlayVoiceServer();
  HRESULT Fail(HRESULT hr);  // a failing call stops the session and drops the voice object
  void StopOwnSession();     // ends the voice session this object started, if it still runs
  std::mutex m_;
  dp8::Peer* session_ = nullptr;
  bool started_ = false;
  DWORD generation_ = 0;  // of the voice session this object started
};

class DPlayVoiceClient final : public comrt::SingleInterface<DPlayVoiceClient, IDPlayVoiceClient, IID_IDPlayVoiceClient> {
 public:
  DPlayVoiceClient();
  HRESULT Initialize(IUnknown* session) override;
  HRESULT Connect(HWND window) override;
  HRESULT Disconnect() override;
  HRESULT CheckAudioSetup(HWND window, BOOL queryFirst) override;

 private:
  friend class comrt::SingleInterface<DPlayVoiceClient, IDPlayVoiceClient, IID_IDPlayVoiceClient>;
  ~DPlayVoiceClient();
  HRESULT Fail(HRESULT hr);  // a failing call disconnects and drops the voice object
  std::mutex m_;
  dp8::Peer* session_ = nullptr;
  std::unique_ptr<VoiceLink> link_;  // while connected
};

}  // namespace kaldrin
