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
// The layer keeps session and connection state and checks the audio path; it
// does not carry speech yet (nothing in the system talks over it).
#include <comrt/Object.h>
#include <kaldrin/Kaldrin.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace kaldrin {

// Runs source -> convert -> sink for a short while; S_OK when audio flowed.
HRESULT RunAudioCheck();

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
  std::mutex m_;
  dp8::Peer* session_ = nullptr;
  bool started_ = false;
  GUID compression_{};
};

class DPlayVoiceClient final : public comrt::SingleInterface<DPlayVoiceClient, IDPlayVoiceClient, IID_IDPlayVoiceClient> {
 public:
  DPlayVoiceClient();
  HRESULT Initialize(IUnknown* session) override;
  HRESULT Connect(HWND window) override;
  HRESULT Disconnect() override;
  HRESULT CheckAudioSetup(HWND window, BOOL queryFirst) override;

  // Transmit targets after Connect (one target, 0: every player).
  std::vector<DPNID> TransmitTargets();

 private:
  friend class comrt::SingleInterface<DPlayVoiceClient, IDPlayVoiceClient, IID_IDPlayVoiceClient>;
  ~DPlayVoiceClient();
  HRESULT Fail(HRESULT hr);  // a failing call disconnects and drops the voice object
  std::mutex m_;
  dp8::Peer* session_ = nullptr;
  bool connected_ = false;
  std::vector<DPNID> targets_;
};

}  // namespace kaldrin
