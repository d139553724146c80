#include "kaldrin/Voice.h"

#include "kaldrin/Module.h"

#include <algorithm>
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

namespace {
constexpr const char* kVoiceCaps = "audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved";
constexpr DWORD kBytesPerSample = 2;

GstElement* Make(const std::string& factory) { return gst_element_factory_make(factory.c_str(), nullptr); }

void SetIfPresent(GstElement* e, const char* property, int value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), property)) g_object_set(e, property, value, nullptr);
}

// A pipeline of the given elements linked in order; nullptr (and nothing
// leaked) when an element is missing or the link fails.
GstElement* Chain(const char* name, std::initializer_list<GstElement*> parts) {
  GstElement* pipeline = gst_pipeline_new(name);
  bool ok = pipeline != nullptr;
  for (GstElement* e : parts) ok = ok && e;
  if (!ok) {
    for (GstElement* e : parts)
      if (e) gst_object_unref(e);
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  GstElement* prev = nullptr;
  for (GstElement* e : parts) {
    gst_bin_add(GST_BIN(pipeline), e);
    if (prev && !gst_element_link(prev, e)) ok = false;
    prev = e;
  }
  if (!ok) {
    gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}
}  // namespace

HRESULT RunAudioCheck() {
  if (!GstReady()) return DVERR_SOUNDINITFAILURE;
  GstElement* src = Make(Setting("PELMONT_VOICE_SOURCE", "autoaudiosrc"));
  // About a fifth of a second of audio when the source can be told.
  if (src) SetIfPresent(src, "num-buffers", 10);
  GstElement* pipeline = Chain("voice-check", {src, Make("audioconvert"), Make("audioresample"),
                                               Make(Setting("PELMONT_VOICE_SINK", "autoaudiosink"))});
  if (!pipeline) return DVERR_SOUNDINITFAILURE;
  HRESULT hr = DVERR_SOUNDINITFAILURE;
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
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

// ---- the voice link of a connected client ----


class VoiceLink {
 public:
  // Connects to the voice session of that generation.
  static std::unique_ptr<VoiceLink> Start(dp8::Peer* session, std::vector<DPNID> targets, DWORD generation,
                                          HRESULT* hr) {
    *hr = DVERR_SOUNDINITFAILURE;
    if (!GstReady()) return nullptr;
    std::unique_ptr<VoiceLink> link(new VoiceLink(session, std::move(targets), generation));
    if (!link->Build()) return nullptr;
    *hr = S_OK;
    return link;
  }
  ~VoiceLink() {
    session_->SetVoiceReceiver(nullptr);  // waits for a frame being played
    for (GstElement* p : {capture_, playback_}) {
      if (!p) continue;
      gst_element_set_state(p, GST_STATE_NULL);  // joins the streaming threads
      gst_object_unref(p);
    }
    session_->Release();
  }

  // Whether the voice session connected to still runs.
  bool Live() const {
    const dp8::VoiceSessionInfo now = session_->VoiceSession();
    return now.running && now.generation == generation_;
  }

 private:
  VoiceLink(dp8::Peer* session, std::vector<DPNID> targets, DWORD generation)
      : session_(session), targets_(std::move(targets)), generation_(generation) {
    session_->AddRef();
  }

  bool Build() {
    GstCaps* caps = gst_caps_from_string(kVoiceCaps);
    GstElement* src = Make(Setting("PELMONT_VOICE_SOURCE", "autoaudiosrc"));
    GstElement* filter = Make("capsfilter");
    GstElement* out = Make("appsink");
    if (src) SetIfPresent(src, "is-live", TRUE);
    if (filter) g_object_set(filter, "caps", caps, nullptr);
    if (out) {
      g_object_set(out, "emit-signals", TRUE, "sync", FALSE, "max-buffers", 8, "drop", TRUE, nullptr);
      g_signal_connect(out, "new-sample", G_CALLBACK(&VoiceLink::OnSample), this);
    }
    capture_ = Chain("voice-capture", {src, Make("audioconvert"), Make("audioresample"), filter, out});

    GstElement* in = Make("appsrc");
    if (in) {
      g_object_set(in, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                   "block", FALSE, "max-bytes", static_cast<guint64>(32000), nullptr);
      SetIfPresent(in, "leaky-type", 2);  // drop the oldest when playback falls behind
    }
    appsrc_ = in;
    playback_ = Chain("voice-playback",
                      {in, Make("audioconvert"), Make("audioresample"), Make(Setting("PELMONT_VOICE_SINK", "autoaudiosink"))});
    gst_caps_unref(caps);
    if (!capture_ || !playback_) return false;
    session_->SetVoiceReceiver([this](DPNID, const BYTE* data, DWORD size) {
      if (!Live()) return;  // disconnected: the voice session ended
      // Only whole 16-bit samples play; anything else from the network is dropped.
      if (!data || size == 0 || size % kBytesPerSample != 0) return;
      GstBuffer* b = gst_buffer_new_memdup(data, size);
      if (!b) return;
      GstFlowReturn ret;
      g_signal_emit_by_name(appsrc_, "push-buffer", b, &ret);
      gst_buffer_unref(b);
    });
    for (GstElement* p : {playback_, capture_})
      if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    GstState state = GST_STATE_NULL;
    gst_element_get_state(capture_, &state, nullptr, 3 * GST_SECOND);
    return state == GST_STATE_PLAYING;
  }

  // On the capture's streaming thread: one captured buffer to every target.
  static GstFlowReturn OnSample(GstElement* sink, gpointer user) {
    auto* self = static_cast<VoiceLink*>(user);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample) return GST_FLOW_EOS;
    if (!self->Live()) {
      // Disconnected: the voice session ended. End of stream stops the capture.
      gst_sample_unref(sample);
      return GST_FLOW_EOS;
    }
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      for (gsize off = 0; off < map.size; off += dp8::kMaxVoiceFrameBytes) {
        const auto n = static_cast<DWORD>(std::min<gsize>(map.size - off, dp8::kMaxVoiceFrameBytes));
        for (DPNID t : self->targets_) self->session_->SendVoice(t, map.data + off, n);
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  dp8::Peer* session_;
  std::vector<DPNID> targets_;
  const DWORD generation_;
  GstElement* capture_ = nullptr;
  GstElement* playback_ = nullptr;
  GstElement* appsrc_ = nullptr;  // owned by playback_
};

// ---- server ----

DPlayVoiceServer::DPlayVoiceServer() { ++g_objectCount; }
DPlayVoiceServer::~DPlayVoiceServer() {
  StopOwnSession();  // releasing the server ends its voice session
  if (session_) session_->Release();
  --g_objectCount;
}

void DPlayVoiceServer::StopOwnSession() {
  // Another server object on the same peer may have started a newer one.
  if (started_ && session_ && session_->VoiceSession().generation == generation_) session_->StopVoiceSession();
  started_ = false;
}

HRESULT DPlayVoiceServer::Fail(HRESULT hr) {
  StopOwnSession();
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
  // A voice session lives inside a peer session, on its host; one at a time.
  switch (session_->StartVoiceSession(compression)) {
    case S_OK: break;
    case dp8::DPNERR_NOTHOST: return Fail(DVERR_TRANSPORTNOTHOST);
    case dp8::DPNERR_ALREADYINITIALIZED: return Fail(DVERR_HOSTING);
    default: return Fail(DVERR_NOTCONNECTED);
  }
  generation_ = session_->VoiceSession().generation;
  started_ = true;
  return S_OK;
}

HRESULT DPlayVoiceServer::StopSession() {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  // Not started here, or already over with the peer session.
  if (!started_ || session_->VoiceSession().generation != generation_) {
    started_ = false;
    return Fail(DVERR_NOTHOSTING);
  }
  StopOwnSession();
  return S_OK;
}

// ---- client ----

DPlayVoiceClient::DPlayVoiceClient() { ++g_objectCount; }
DPlayVoiceClient::~DPlayVoiceClient() {
  link_.reset();
  if (session_) session_->Release();
  --g_objectCount;
}

HRESULT DPlayVoiceClient::Fail(HRESULT hr) {
  link_.reset();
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
  if (link_ && link_->Live()) return S_OK;  // already connected
  link_.reset();  // to a voice session that has ended since
  if (session_->LocalPlayer() == 0) return Fail(DVERR_NOTCONNECTED);
  const dp8::VoiceSessionInfo voice = session_->VoiceSession();
  if (!voice.running) return Fail(DVERR_NOVOICESESSION);
  // Transmit to every player (one target, 0).
  HRESULT hr;
  link_ = VoiceLink::Start(session_, {dp8::DPNID_ALL_PLAYERS}, voice.generation, &hr);
  return link_ ? S_OK : Fail(hr);
}

HRESULT DPlayVoiceClient::Disconnect() {
  std::lock_guard lock(m_);
  if (!session_) return DVERR_NOTINITIALIZED;
  if (!link_ || !link_->Live()) return Fail(DVERR_NOTCONNECTED);
  link_.reset();
  return S_OK;
}

HRESULT DPlayVoiceClient::CheckAudioSetup(HWND, BOOL queryFirst) {
  if (queryFirst) {
    const HRESULT query = g_audioChecked ? S_OK : DVERR_RUNSETUP;
    if (query != DVERR_RUNSETUP) return S_OK;
  }
  return RunAudioCheck();
}

}  // namespace kaldrin
