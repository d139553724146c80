#include "Voice.h"

#include "Module.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include <gst/gst.h>

namespace kaldrin {
namespace {

bool GstReady() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

std::string Setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Whether a full audio check has passed in this process.
std::atomic<bool> g_audioChecked{false};

// A reference to the session's peer, or nullptr when session is not one.
dp8::Peer* PeerOf(IUnknown* session) {
  dp8::Peer* p = nullptr;
  if (!session || FAILED(session->QueryInterface(dp8::IID_Peer, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

}  // namespace

HRESULT RunAudioCheck() {
  if (!GstReady()) return DVERR_SOUNDINITFAILURE;
  const std::string srcName = Setting("PELMONT_VOICE_SOURCE", "autoaudiosrc");
  const std::string sinkName = Setting("PELMONT_VOICE_SINK", "autoaudiosink");
  GstElement* pipeline = gst_pipeline_new("voice-check");
  GstElement* parts[] = {gst_element_factory_make(srcName.c_str(), "capture"),
                         gst_element_factory_make("audioconvert", nullptr),
                         gst_element_factory_make("audioresample", nullptr),
                         gst_element_factory_make(sinkName.c_str(), "playback")};
  bool made = pipeline != nullptr;
  for (GstElement* e : parts) made = made && e;
  if (!made) {
    for (GstElement* e : parts)
      if (e) gst_object_unref(e);
    if (pipeline) gst_object_unref(pipeline);
    return DVERR_SOUNDINITFAILURE;
  }
  // About a fifth of a second of audio when the source can be told.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(parts[0]), "num-buffers"))
    g_object_set(parts[0], "num-buffers", 10, nullptr);
  for (GstElement* e : parts) gst_bin_add(GST_BIN(pipeline), e);  // the pipeline owns them now
  HRESULT hr = DVERR_SOUNDINITFAILURE;
  if (gst_element_link_many(parts[0], parts[1], parts[2], parts[3], nullptr) &&
      gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // End of stream: the audio went all the way through; an error: it did not.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 3 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (msg) {
      if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) hr = S_OK;
      gst_message_unref(msg);
    } else {
      // A live device has no end: playing this long without an error is a pass.
      GstState state = GST_STATE_NULL;
      gst_element_get_state(pipeline, &state, nullptr, 0);
      if (state == GST_STATE_PLAYING) hr = S_OK;
    }
    gst_object_unref(bus);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (SUCCEEDED(hr)) g_audioChecked = true;
  return hr;
}

// ---- server ----

DPlayVoiceServer::DPlayVoiceServer() { ++g_objectCount; }
DPlayVoiceServer::~DPlayVoiceServer() {
  if (session_) session_->Release();
  --g_objectCount;
}

HRESULT DPlayVoiceServer::Fail(HRESULT hr) {
  started_ = false;
  if (session_) session_->Release();
  session_ = nullptr;
  return hr;
}

HRESULT DPlayVoiceServer::Initialize(IUnknown* session) {
  std::lock_guard lock(m_);
  if (!session) return E_POINTER;
  if (session_) return DVERR_ALREADYINITIALIZED;
  session_ = PeerOf(session);
  return session_ ? S_OK : DVERR_NOSESSION;
}

HRESULT DPlayVoiceServer::StartSession(GUID compression) {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  if (started_) return Fail(DVERR_HOSTING);
  // A voice session lives inside a peer session.
  if (session_->LocalPlayer() == 0) return Fail(DVERR_NOTCONNECTED);
  compression_ = compression;
  started_ = true;
  return S_OK;
}

HRESULT DPlayVoiceServer::StopSession() {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  if (!started_) return Fail(DVERR_NOTHOSTING);
  started_ = false;
  return S_OK;
}

// ---- client ----

DPlayVoiceClient::DPlayVoiceClient() { ++g_objectCount; }
DPlayVoiceClient::~DPlayVoiceClient() {
  if (session_) session_->Release();
  --g_objectCount;
}

HRESULT DPlayVoiceClient::Fail(HRESULT hr) {
  connected_ = false;
  targets_.clear();
  if (session_) session_->Release();
  session_ = nullptr;
  return hr;
}

HRESULT DPlayVoiceClient::Initialize(IUnknown* session) {
  std::lock_guard lock(m_);
  if (!session) return E_POINTER;
  if (session_) return DVERR_ALREADYINITIALIZED;
  session_ = PeerOf(session);
  return session_ ? S_OK : DVERR_NOSESSION;
}

HRESULT DPlayVoiceClient::Connect(HWND) {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  if (session_->LocalPlayer() == 0) return Fail(DVERR_NOTCONNECTED);
  if (HRESULT hr = RunAudioCheck(); FAILED(hr)) return Fail(hr);
  connected_ = true;
  targets_ = {dp8::DPNID_ALL_PLAYERS};
  return S_OK;
}

HRESULT DPlayVoiceClient::Disconnect() {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  if (!connected_) return Fail(DVERR_NOTCONNECTED);
  connected_ = false;
  targets_.clear();
  return S_OK;
}

std::vector<DPNID> DPlayVoiceClient::TransmitTargets() {
  std::lock_guard lock(m_);
  return targets_;
}

HRESULT DPlayVoiceClient::CheckAudioSetup(HWND, BOOL queryFirst) {
  if (queryFirst) {
    const HRESULT query = g_audioChecked ? S_OK : DVERR_RUNSETUP;
    if (query != DVERR_RUNSETUP) return S_OK;
  }
  return RunAudioCheck();
}

}  // namespace kaldrin
