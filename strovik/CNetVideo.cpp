/*
 * Sends a camera's encoded video to network peers and plays the stream received from such a
 * sender. On the server, the encoder branch ends in an appsink whose callback turns each sample
 * into a media-data message, and changed caps into the format kept for peers. On the client, a
 * NetReceiver takes formats and samples from the network and pushes them into an appsrc that feeds
 * the decoder and renderer. The network must stop using the receiver before it is destroyed, so
 * teardown and rebuilding both detach it first.
 */
#include "strovik/CNetVideo.h"

#include "strovik/Filters.h"
#include "strovik/Notify.h"

#include <dplay/VideoSession.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <chrono>
#include <string>
#include <thread>

namespace strovik {

// E_PENDING needs its own test: 0x8000000A has the top bit set, so SUCCEEDED alone would count a
// join still under way as failed. Failures without a text of their own get the general message.
const char* JoinFailureMessage(HRESULT hr) {
  if (hr == kEPending || SUCCEEDED(hr)) return nullptr;
  if (hr == E_FAIL) return kMsgNoServer;
  if (hr == kSessionFull) return kMsgServerFull;
  return kMsgJoinFailed;
}

// Holds its own reference to the appsrc until the destructor, so src_ stays valid even if the
// pipeline lets go of the element first.
NetReceiver::NetReceiver(GstElement* appsrc) : src_(GST_ELEMENT(gst_object_ref(appsrc))) {
  // Never blocks the network thread, never grows without bound: beyond the
  // limits the oldest samples go (see Deliver for the key frame that follows).
  g_object_set(src_, "block", FALSE, "max-bytes", static_cast<guint64>(kMaxQueuedBytes), "max-buffers",
               static_cast<guint64>(kMaxQueuedSamples), nullptr);
  // Not every appsrc has this property, so it is looked up first. Without it, the level check in
  // Deliver still holds back delta samples.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(src_), "leaky-type"))
    g_object_set(src_, "leaky-type", 2 /* downstream: the oldest */, nullptr);
}
NetReceiver::~NetReceiver() { gst_object_unref(src_); }

void NetReceiver::SetFormat(const NetMediaFormat& format) {
  const auto caps = CapsForFormat(format);
  if (!caps) return;  // unusable formats are ignored
  std::lock_guard lock(mutex_);
  // A repeated format changes nothing. Going on would set waitKey_ again and drop good samples
  // until the next key frame.
  if (*caps == caps_) return;
  if (GstCaps* c = gst_caps_from_string(caps->c_str())) {
    gst_app_src_set_caps(GST_APP_SRC(src_), c);
    gst_caps_unref(c);
    caps_ = *caps;
    waitKey_ = true;
  }
}

void NetReceiver::Deliver(const std::uint8_t* data, int size) {
  // Checked before the cast, which would turn -1 into a huge size_t.
  if (size < 0) return;
  const auto sample = ParseSamplePayload(data, static_cast<std::size_t>(size));
  if (!sample || sample->size == 0) return;
  const bool key = (sample->flags & kSampleKeyFrame) != 0;
  std::lock_guard lock(mutex_);
  GstAppSrc* src = GST_APP_SRC(src_);
  // With 90 samples queued, a delta sample would make 91 > 90, so waitKey_ is set and the sample
  // is dropped below. A key frame skips this test and is pushed even into a full queue, since
  // decoding can restart from it.
  if (!key && (gst_app_src_get_current_level_bytes(src) + sample->size > kMaxQueuedBytes ||
               gst_app_src_get_current_level_buffers(src) + 1 > kMaxQueuedSamples)) {
    // The decoder is behind: the queue drops its oldest samples, so what
    // follows them cannot be decoded. Skip ahead to the next key frame.
    waitKey_ = true;
  }
  if (waitKey_ && !key) return;
  waitKey_ = false;
  // The buffer gets its own copy, because it stays queued after this call returns and data belongs
  // to the caller.
  GstBuffer* buffer = gst_buffer_new_memdup(sample->data, sample->size);
  if (!(sample->flags & kSampleKeyFrame)) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  gst_app_src_push_buffer(src, buffer);  // takes the buffer
}

// Run here because the base destructor can no longer reach this override, and sentCaps_ would
// leak.
CNetVideoServer::~CNetVideoServer() { CNetVideoServer::Teardown(); }

void CNetVideoServer::Teardown() {
  CCaptureGraph::Teardown();  // stopping joins the streaming thread: no callback after this
  sender_ = nullptr;
  if (sentCaps_) gst_caps_unref(sentCaps_);
  sentCaps_ = nullptr;
  tee_ = nullptr;
}

int CNetVideoServer::Start(int device, HWND owner, int port) {
  Teardown();
  owner_ = owner;
  port_ = port;
  device_ = device;
  // The result is not checked here: BuildSendGraph tries once more when there is no pipeline.
  CreateGraph();
  if (!BuildSendGraph()) {
    Teardown();
    return 0;
  }
  if (!StartNetwork(true)) {
    ShowMessage(kMsgNetworkError);
    return 0;
  }
  return 1;
}

GstFlowReturn CNetVideoServer::OnSample(GstElement* sink, gpointer self) {
  auto* server = static_cast<CNetVideoServer*>(self);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_OK;
  // Caps are compared by content, so the format is worked out for the first sample and after a
  // real change, not for each frame. sentCaps_ holds a reference that Teardown releases.
  if (GstCaps* caps = gst_sample_get_caps(sample); caps && !(server->sentCaps_ && gst_caps_is_equal(caps, server->sentCaps_))) {
    gst_caps_replace(&server->sentCaps_, caps);
    gchar* text = gst_caps_to_string(caps);
    if (const auto f = FormatForCaps(text)) OnSenderFormat(*f);
    g_free(text);
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const std::uint32_t flags = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) ? 0 : kSampleKeyFrame;
    // The capture time as running time of the graph (the encoder's stream may start far from 0).
    std::int64_t pts = 0;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
      GstClockTime t = GST_BUFFER_PTS(buffer);
      if (const GstSegment* seg = gst_sample_get_segment(sample); seg && seg->format == GST_FORMAT_TIME) {
        const GstClockTime running = gst_segment_to_running_time(seg, GST_FORMAT_TIME, t);
        // A PTS outside the segment has no running time; the raw PTS is then kept.
        if (GST_CLOCK_TIME_IS_VALID(running)) t = running;
      }
      // Nanoseconds become units of 100 ns: 40 ms is 40,000,000 ns and is sent as 400,000.
      pts = static_cast<std::int64_t>(t / 100);
    }
    auto message = MediaDataMessage(flags, pts, map.data, map.size);
    SendToAllPeers(message.data(), static_cast<int>(message.size()));
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

int CNetVideoServer::BuildSendGraph() {
  if (!pipeline_ && !CreateGraph()) return 0;
  // The camera straight into the tee: no text overlay and no still grabber here.
  GstElement* last = nullptr;
  if (BuildSource(device_, 352, 288, &last) != S_OK) return 0;
  AddVideoRenderer(owner_);
  if (FAILED(AddSmartTee(last, /*viaQueue=*/false)) || FAILED(BranchTo(tee_, renderer_, true))) return 0;
  GstElement* codec = AddEncoderBranch("Send Queue", EncoderFeed::Network);
  if (!codec) return 0;

  sender_ = AddElement("appsink", "Net Sender");
  if (!sender_) return 0;
  // Samples leave as soon as they are encoded instead of waiting for the clock. When 30 are
  // waiting the oldest is dropped, so slow sending does not stall the encoder.
  g_object_set(sender_, "emit-signals", TRUE, "sync", FALSE, "max-buffers", 30u, "drop", TRUE, nullptr);
  g_signal_connect(sender_, "new-sample", G_CALLBACK(&CNetVideoServer::OnSample), this);
  if (FAILED(ConnectFilters(codec, sender_, 0, 0))) return 0;

  SetFormatAndWindow(owner_, 352, 288);
  if (FAILED(StartAndWait())) return 0;
  ReadActualSize();
  state_ = 2;
  AddToRot();
  return 1;
}

CNetVideoClient::~CNetVideoClient() { Clear(); }

void CNetVideoClient::Clear() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  StopNetwork();  // no event reaches the receiver after this
  receiver_.reset();
  Teardown();
}

void CNetVideoClient::Connect(const char16_t* hostName, HWND owner) {
  Clear();
  if (!StartNetwork(false) || !CreateGraph()) {
    Clear();
    return;
  }
  owner_ = owner;
  IDPlayPeer* peer = NetworkPeer();
  if (!peer) return;
  std::u16string host = hostName ? hostName : u"";
  peer->Close();
  peer->Reinitialize();
  peer->EnumHosts(host.data(), 0, 1, 0, nullptr);
  if (FAILED(peer->EnumHosts(host.data(), 0, 1, 0, nullptr))) {
    peer->Release();
    return;
  }
  std::u16string password = dp8::SessionPasswordSetting();
  const HRESULT hr = peer->Connect(0, TRUE, password.data(), nullptr);
  peer->Release();
  if (const char* text = JoinFailureMessage(hr)) ShowMessage(text);
  if (!BuildReceiveGraph()) Clear();
}

int CNetVideoClient::BuildReceiveGraph() {
  if (!pipeline_ && !CreateGraph()) return 0;
  AddVideoRenderer(owner_);
  GstElement* src = AddElement("appsrc", "Net Receiver");
  // Detached before receiver_ is replaced below, which destroys the old receiver; the network
  // thread could otherwise still call it.
  SetNetworkReceiver(nullptr);
  if (!src) return 0;
  // Deliver sets no timestamps, so the appsrc stamps each buffer on arrival.
  g_object_set(src, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, nullptr);
  receiver_ = std::make_unique<NetReceiver>(src);
  // Gives the appsrc caps to start with; a different format from the sender replaces them later.
  receiver_->SetFormat(DefaultNetMediaFormat());
  GstElement* decoder = AddElement("avdec_msmpeg4v2", "Net Decoder");
  GstElement* convert = AddElement("videoconvert", nullptr);
  if (!decoder || !convert || !renderer_) return 0;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "max-errors"))
    g_object_set(decoder, "max-errors", -1, nullptr);  // a damaged sample never stops the graph
  if (FAILED(ConnectFilters(src, decoder, 0, 0)) || FAILED(ConnectFilters(decoder, convert, 0, 0)) ||
      FAILED(ConnectFilters(convert, renderer_, 0, 0)))
    return 0;
  // Registered before the format request goes out, so the reply finds a receiver.
  SetNetworkReceiver(receiver_.get());
  auto request = FormatRequestMessage();
  SendToAllPeers(request.data(), static_cast<int>(request.size()));
  // Blocks the caller for 1.5 s, time in which a reply can set the caps before the graph runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  SetFormatAndWindow(owner_, 640, 480);
  AddToRot();
  if (FAILED(Run())) return 0;
  state_ = 2;
  return 1;
}

}  // namespace strovik
