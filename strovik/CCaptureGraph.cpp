/*
 * Builds and runs a GStreamer pipeline that takes frames from a video device, can draw text over
 * them, and splits them between a window and a still-frame grabber; encoder branches hang off a
 * second tee, tee_. BuildPreview shows the order of calls: tear down the old graph, bind the
 * device, link source to split, attach the renderer, start, then read the real size. pipeline_
 * owns the elements, so the element members are borrowed pointers that ReleaseGraph clears. state_
 * is 2 from a successful StartAndWait until ReleaseGraph, and gates stills and the orderly finish
 * of a recording. Streaming threads call back into this object, so the pipeline is stopped before
 * anything they use is freed.
 */
#include "strovik/CCaptureGraph.h"

#include "strovik/Filters.h"
#include "strovik/Notify.h"
#include "strovik/VideoDialogs.h"
#include "media/Bmp.h"
#include "media/WindowHandle.h"

#include <comrt/Com.h>
#include <comrt/Object.h>
#include <comrt/Rot.h>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QWidget>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace strovik {
namespace {

// The steady clock does not jump when the wall clock is set. SetOverlayText computes its deadline
// with it and the overlay probe compares against it, so both must keep using this one function.
std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QWidget* ResolveWindow(HWND h) { return media::WidgetOf(h); }

// The running-object-table entry of a graph: holds the pipeline while it is
// registered, so a tool can find it by name.
class GraphEntry final : public comrt::SingleInterface<GraphEntry, IUnknown, IID_IUnknown> {
 public:
  // The entry takes a reference of its own, so the unref in ReleaseGraph does not free a
  // registered pipeline; the object lives on, stopped, until the entry goes too.
  explicit GraphEntry(GstElement* pipeline) : pipeline_(GST_ELEMENT(gst_object_ref(pipeline))) {}

 private:
  friend class comrt::SingleInterface<GraphEntry, IUnknown, IID_IUnknown>;
  ~GraphEntry() { gst_object_unref(pipeline_); }
  GstElement* pipeline_;
};

}  // namespace

// The environment variable is read anew on each call; getenv gives null when it is unset, and that
// null is passed on as it is.
std::vector<media::VideoDevice> CurrentVideoDevices() { return media::ListVideoDevices(std::getenv("STROVIK_DEVICES")); }

std::vector<media::VideoDevice> KnownVideoDevices() { return media::LastVideoDevices(std::getenv("STROVIK_DEVICES")); }

// Cuts text to at most maxBytes bytes without splitting a UTF-8 sequence. For the bytes 61 C3 A9
// and a limit of 2, text[2] is the continuation byte A9, so n steps back to 1, where C3 starts the
// sequence, and only 61 is kept.
std::string TruncateUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t n = maxBytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

CCaptureGraph::CCaptureGraph() { CoInitialize(nullptr); }

// The order matters: Teardown may still have to finish a recording, RemoveFromRot needs COM, and
// so CoUninitialize, the partner of the constructor's CoInitialize, comes last.
CCaptureGraph::~CCaptureGraph() {
  Teardown();
  RemoveFromRot();
  device_.reset();
  CoUninitialize();
}

// ---- devices ----

int CCaptureGraph::CountVideoDevices() { return static_cast<int>(CurrentVideoDevices().size()); }

// True means only that the index is not negative and some device exists. With two devices, index 5
// returns true and leaves *out untouched, which is why BindDevice also tests whether a device was
// chosen.
bool CCaptureGraph::SelectDevice(int index, std::optional<media::VideoDevice>* out) {
  if (index < 0) return false;
  auto devices = CurrentVideoDevices();
  if (devices.empty()) return false;
  if (out && index < static_cast<int>(devices.size())) *out = devices[static_cast<std::size_t>(index)];
  return true;
}

// A failed bind drops the device bound before, so later calls cannot go on working with a device
// other than the one asked for.
bool CCaptureGraph::BindDevice(int index) {
  std::optional<media::VideoDevice> chosen;
  if (!SelectDevice(index, &chosen) || !chosen) {
    device_.reset();
    return false;
  }
  device_ = std::move(chosen);
  return true;
}

// Returns the chosen index, or -1 when the dialog is cancelled. The 0 for an empty list looks like
// a valid index, but BindDevice(0) then fails because it lists the devices again.
int CCaptureGraph::ChooseDevice() {
  std::vector<std::string> names;
  for (const auto& d : CurrentVideoDevices()) names.push_back(d.Name());
  // No device at all: no dialog and no message (every device has a name here).
  if (names.empty()) return 0;
  CDeviceSelectDlg dlg(names, ResolveWindow(owner_));
  if (dlg.exec() != QDialog::Accepted) return -1;
  return dlg.ChosenIndex();
}

// ---- building ----

bool CCaptureGraph::CreateGraph() {
  // An existing pipeline is kept, so a caller that wants an empty graph must run Teardown first,
  // as BuildPreview does.
  if (pipeline_) return true;
  if (!media::EnsureGstreamer()) return false;
  pipeline_ = gst_pipeline_new("FilterGraph");
  if (!pipeline_) return false;
  // A new pipeline carries a floating reference; sinking it makes it a real one that pipeline_
  // owns and ReleaseGraph gives back.
  gst_object_ref_sink(pipeline_);
  return true;
}

// Needs pipeline_ to be set. Adding to the bin sinks the new element's floating reference, so the
// pipeline owns it and callers must not unref the returned pointer. Null means that the factory is
// missing or the add was refused, for example because the name is already taken in the bin.
GstElement* CCaptureGraph::AddElement(const char* factory, const char* name) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) return nullptr;
  if (!gst_bin_add(GST_BIN(pipeline_), e)) return nullptr;
  return e;
}

int CCaptureGraph::AddVideoRenderer(HWND) {
  if (!pipeline_) return 0;
  renderer_ = AddElement("appsink", "Video Render");
  if (!renderer_) return 0;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, media::kSurfaceFormat, nullptr);
  // Live view favours delay over completeness: sync off shows a frame as soon as it arrives, and a
  // queue of one buffer with drop on replaces an unread frame by the newer one.
  g_object_set(renderer_, "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "qos", FALSE,
               "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(caps);
  delete surface_.data();
  surface_ = new media::VideoSurface();
  // From here the sink's streaming thread can reach the surface, so ReleaseGraph deletes the
  // surface only after the pipeline has been stopped.
  media::ConnectAppSink(renderer_, surface_->Target());
  return 0;
}

// Creates the text element and adds it to the pipeline, but leaves the linking to BuildFront. On
// failure the user gets a message, overlay_ stays null and SetOverlayText does nothing.
HRESULT CCaptureGraph::AddOverlayFilter() {
  overlay_ = nullptr;
  GstElement* e = nullptr;
  HRESULT hr = FindFilterByName("Add String", &e);
  if (SUCCEEDED(hr) && !e) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    gst_element_set_name(e, "Add String");
    if (!gst_bin_add(GST_BIN(pipeline_), e)) hr = E_FAIL;
    else overlay_ = e;
    // Gives back the reference that came from the lookup; after a successful add the pipeline
    // holds its own, which keeps overlay_ valid.
    gst_object_unref(e);
  }
  if (FAILED(hr)) {
    ShowMessage(kMsgNoOverlay);
    return hr;
  }
  g_object_set(overlay_, "text", "", "valignment", 2 /* top */, "halignment", 0 /* left */, "font-desc",
               "WenQuanYi Micro Hei, Sans 18", "shaded-background", FALSE, nullptr);
  overlayExpiry_.Reset();
  GstPad* pad = gst_element_get_static_pad(overlay_, "video_sink");
  if (pad) {
    // Runs on the streaming thread for each buffer that enters the overlay, so no timer is needed
    // to clear expired text. The other side of this is that old text goes only when a next frame
    // arrives. The probe holds a plain pointer to this object, which must therefore outlive the
    // running pipeline.
    overlayProbe_ = gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* p, GstPadProbeInfo*, gpointer self) -> GstPadProbeReturn {
          auto* graph = static_cast<CCaptureGraph*>(self);
          graph->overlayExpiry_.Expire(SteadyNowNs(), [p] {
            // The element is reached through the pad, with a reference held during the call,
            // rather than through the overlay_ member that belongs to the controlling thread.
            if (GstObject* parent = gst_pad_get_parent(p)) {
              g_object_set(parent, "text", "", nullptr);
              gst_object_unref(parent);
            }
          });
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
  }
  return S_OK;
}

HRESULT CCaptureGraph::AddSampleGrabber() {
  // A sink that keeps only its last frame (read by the still), and never
  // holds back the end of the stream as an unread appsink queue would.
  grabber_ = AddElement("fakesink", "Grabber");
  if (!grabber_) return E_NOINTERFACE;
  g_object_set(grabber_, "sync", FALSE, "qos", FALSE, "enable-last-sample", TRUE, nullptr);
  return S_OK;
}

// Adds a caps filter for the wanted size but does not link it; BuildSource finds it by its name. A
// result of 1 (also the value of S_FALSE) means no filter was added: no device, no graph, or a
// size the device does not offer.
int CCaptureGraph::SetCaptureSize(int width, int height) {
  if (!device_) return 1;
  if (!pipeline_ || !capture_ || !device_->OffersSize(width, height)) return S_FALSE;
  GstElement* filter = AddElement("capsfilter", "Capture Size");
  if (!filter) return E_FAIL;
  // The filter sits directly behind the source, before any decoder, so a device that gives only
  // JPEG must be asked for its size in JPEG caps; raw caps could not be negotiated there.
  GstCaps* caps = gst_caps_new_simple(device_->JpegOnly() ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT, width,
                                      "height", G_TYPE_INT, height, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return S_OK;
}

// Links source, optional size filter, optional JPEG decoder and a converter, and hands the last
// element back in *last. The steps after it link onto that element, so *last moves forward only
// after a link has succeeded.
int CCaptureGraph::BuildSource(int device, int width, int height, GstElement** last) {
  if (!BindDevice(device)) return 1;  // nothing bound: never build around a missing device
  capture_ = device_->MakeSource("Video Capture");
  if (!capture_ || !gst_bin_add(GST_BIN(pipeline_), capture_)) {
    capture_ = nullptr;
    return E_FAIL;
  }
  *last = capture_;
  // A size that cannot be set is no error: the filter is left out and the source negotiates a
  // format of its own. ReadActualSize later finds out which size that was.
  if (SetCaptureSize(width, height) == S_OK) {
    GstElement* size = gst_bin_get_by_name(GST_BIN(pipeline_), "Capture Size");
    HRESULT hr = ConnectFilters(*last, size, 0, 0);
    // The lookup by name returned a reference of its own; the pipeline still holds the filter, so
    // size stays usable after this.
    gst_object_unref(size);
    if (FAILED(hr)) return hr;
    *last = size;
  }
  if (device_->JpegOnly()) {
    GstElement* dec = AddElement("jpegdec", "Decoder");
    if (!dec || FAILED(ConnectFilters(*last, dec, 0, 0))) return E_FAIL;
    *last = dec;
  }
  GstElement* convert = AddElement("videoconvert", nullptr);
  if (!convert || FAILED(ConnectFilters(*last, convert, 0, 0))) return E_FAIL;
  *last = convert;
  return S_OK;
}

// Extends the source chain with overlay, a fixed pixel format and the tee that preview branches
// hang on. Without requireOverlay a missing text element is skipped and the chain continues from
// the source's converter.
int CCaptureGraph::BuildFront(int device, int width, int height, GstElement** split, bool requireOverlay) {
  GstElement* last = nullptr;
  // Compared with S_OK and not tested with FAILED, because BuildSource returns 1 for a missing
  // device and FAILED would take that for success.
  if (const int r = BuildSource(device, width, height, &last); r != S_OK) return r;
  const HRESULT overlay = AddOverlayFilter();
  if (FAILED(overlay) && requireOverlay) return overlay;
  if (SUCCEEDED(overlay)) {
    if (FAILED(ConnectFilters(last, overlay_, 0, 0))) return E_FAIL;
    GstElement* convert2 = AddElement("videoconvert", nullptr);
    if (!convert2 || FAILED(ConnectFilters(overlay_, convert2, 0, 0))) return E_FAIL;
    last = convert2;
  }
  GstElement* bgr = AddElement("capsfilter", nullptr);
  if (!bgr) return E_FAIL;
  // Fixing the format ahead of the tee gives each branch the same pixel layout, the one the window
  // surface expects and the still is written from.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, media::kSurfaceFormat, nullptr);
  g_object_set(bgr, "caps", caps, nullptr);
  gst_caps_unref(caps);
  if (FAILED(ConnectFilters(last, bgr, 0, 0))) return E_FAIL;
  *split = AddElement("tee", "Grab Split");
  if (!*split || FAILED(ConnectFilters(bgr, *split, 0, 0))) return E_FAIL;
  // The grabber's branch first: output 0 of the split.
  const HRESULT hr = AddSampleGrabber();
  if (FAILED(hr)) return hr;
  return BranchTo(*split, grabber_, true);
}

// Sets tee_, which AddEncoderBranch needs. Use viaQueue when from is itself a tee: its outputs
// exist only on request, and ConnectFilters sees only pads that already exist, while BranchTo
// requests a new one.
HRESULT CCaptureGraph::AddSmartTee(GstElement* from, bool viaQueue) {
  GstElement* tee = nullptr;
  HRESULT hr = FindFilterByName("Smart Tee", &tee);
  if (FAILED(hr)) return hr;
  if (!tee) return E_FAIL;
  gst_element_set_name(tee, "Smart Tee");
  const bool added = gst_bin_add(GST_BIN(pipeline_), tee);
  gst_object_unref(tee);
  if (!added) return E_FAIL;
  tee_ = tee;
  return viaQueue ? BranchTo(from, tee_, false) : ConnectFilters(from, tee_, 0, 0);
}

// Builds queue, converter, for a file also a rate converter, and encoder behind tee_, so
// AddSmartTee must have succeeded first. Returns the encoder with its output still unlinked, for
// the caller to connect, or null on failure. What was added before a failure stays in the pipeline
// until ReleaseGraph.
GstElement* CCaptureGraph::AddEncoderBranch(const char* queueName, EncoderFeed feed) {
  GstElement* queue = AddElement("queue", queueName);
  if (!queue) return nullptr;
  // For a file, setting the buffer and byte limits to 0 turns them off, so only time counts: at 30
  // frames a second, 2 s are 60 frames. This queue does not leak, so once full it blocks the tee
  // and with it the other branches.
  if (feed == EncoderFeed::File) {
    // A file takes every frame: up to 2 s are held while the encoder catches up.
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", 2 * GST_SECOND, nullptr);
  } else {
    // The network takes the newest frames: a slow encoder drops the oldest.
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 5u, nullptr);
  }
  GstPad* out = gst_element_request_pad_simple(tee_, "src_%u");
  GstPad* in = gst_element_get_static_pad(queue, "sink");
  const bool linked = out && gst_pad_link(out, in) == GST_PAD_LINK_OK;
  if (out) gst_object_unref(out);
  gst_object_unref(in);
  if (!linked) return nullptr;

  GstElement* codec = nullptr;
  if (FAILED(FindCompressor(&codec, "DivX Codec", 0)) || !codec) return nullptr;
  // Encoders differ in their properties, so each is looked up before it is set. The bitrate cast
  // matters because g_object_set is variadic and reads the argument at the property's own width.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(codec), "gop-size")) g_object_set(codec, "gop-size", 30, nullptr);
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(codec), "bitrate"))
    g_object_set(codec, "bitrate", static_cast<glong>(kVideoBitRate), nullptr);
  gst_object_unref(codec);  // the pipeline holds it
  GstElement* last = AddElement("videoconvert", nullptr);
  if (!last || FAILED(ConnectFilters(queue, last, 0, 0))) return nullptr;
  if (feed == EncoderFeed::File) {
    // A file is written at the device's rate even when frames arrive unevenly.
    GstElement* rate = AddElement("videorate", nullptr);
    if (!rate || FAILED(ConnectFilters(last, rate, 0, 0))) return nullptr;
    last = rate;
  }
  return SUCCEEDED(ConnectFilters(last, codec, 0, 0)) ? codec : nullptr;
}

// Gives a tee output a queue, and so a thread, of its own, which keeps a slow branch from stalling
// its neighbours. With leaky set, at most two frames wait and the older one is thrown away;
// otherwise the queue's default limits apply and a full queue blocks.
HRESULT CCaptureGraph::BranchTo(GstElement* tee, GstElement* sink, bool leaky) {
  GstElement* q = AddElement("queue", nullptr);
  // A null sink is accepted and reported here, so BuildPreview can pass renderer_ without checking
  // whether AddVideoRenderer made one.
  if (!q || !sink) return E_FAIL;
  if (leaky) g_object_set(q, "leaky", 2 /* downstream */, "max-size-buffers", 2u, nullptr);
  GstPad* out = gst_element_request_pad_simple(tee, "src_%u");
  if (!out) return E_FAIL;
  GstPad* in = gst_element_get_static_pad(q, "sink");
  const bool linked = gst_pad_link(out, in) == GST_PAD_LINK_OK;
  gst_object_unref(in);
  gst_object_unref(out);
  if (!linked) return E_FAIL;
  return ConnectFilters(q, sink, 0, 0);
}

// Returns 0 on success, 1 when the device cannot be bound, or a failure code. After a failure the
// half-built graph stays in the members; the next Teardown removes it, without draining, since
// state_ is not 2.
int CCaptureGraph::BuildPreview(int device, HWND owner, int width, int height) {
  Teardown();  // a graph still running (a recording) is finished first
  owner_ = owner;
  if (!CreateGraph()) return E_FAIL;
  GstElement* split = nullptr;
  int r = BuildFront(device, width, height, &split);
  if (r != S_OK) return r;
  AddVideoRenderer(owner);
  if (FAILED(BranchTo(split, renderer_, true))) return E_FAIL;
  GetPin(capture_, &currentPin_, kPinOutput, 0);
  SetFormatAndWindow(owner, width, height);
  const HRESULT hr = StartAndWait();
  if (FAILED(hr)) return hr;
  // The size is known only now: the source's pad gets its caps during negotiation, which happens
  // while the pipeline starts.
  ReadActualSize();
  if (currentPin_) gst_object_unref(currentPin_);
  currentPin_ = nullptr;
  return 0;
}

bool CCaptureGraph::BusHasError() {
  if (!pipeline_) return false;
  GstBus* bus = gst_element_get_bus(pipeline_);
  // Takes one error off the bus. Messages of other kinds queued before it are discarded by the
  // filtered pop, so anything else wanted from the bus must be read before this call.
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (!msg) return false;
  gst_message_unref(msg);
  return true;
}

HRESULT CCaptureGraph::StartAndWait() {
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);  // closes what the elements that started opened
    return E_FAIL;
  }
  GstState current = GST_STATE_NULL;
  // A live pipeline can change state asynchronously, so the first call may return before anything
  // runs. This waits up to 5 s; a timeout is not a failure code but shows as a current state other
  // than PLAYING. The bus is checked as well, for an element that posted an error although the
  // states were reached.
  const GstStateChangeReturn r = gst_element_get_state(pipeline_, &current, nullptr, 5 * GST_SECOND);
  if (r == GST_STATE_CHANGE_FAILURE || current != GST_STATE_PLAYING || BusHasError()) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return E_FAIL;
  }
  state_ = 2;
  return S_OK;
}

void CCaptureGraph::ReadActualSize() {
  int w = 0, h = 0;
  if (GetCaptureSize(&w, &h) != 1) return;
  actualWidth_ = w;
  actualHeight_ = h;
}

// ---- windows ----

HRESULT CCaptureGraph::SetFormatAndWindow(HWND owner, int width, int height) {
  owner_ = owner;
  if (!surface_) return S_OK;
  if (QWidget* w = ResolveWindow(owner)) {
    if (surface_->parentWidget() != w) surface_->setParent(w);
    surface_->setGeometry(w->rect());
  } else {
    // No owner: the video gets a window of its own, as large as the video.
    if (surface_->parentWidget()) surface_->setParent(nullptr);
    surface_->resize(actualWidth_ > 0 ? actualWidth_ : width, actualHeight_ > 0 ? actualHeight_ : height);
  }
  // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
  surface_->show();
  return S_OK;
}

// Takes edges, not a size: left 10 and right 330 give a width of 320. The coordinates are relative
// to the owner window when there is one.
void CCaptureGraph::SetWindowPosition(int left, int top, int right, int bottom) {
  if (!surface_) return;
  if (QWidget* w = ResolveWindow(owner_); w && surface_->parentWidget() != w) surface_->setParent(w);
  surface_->setGeometry(left, top, right - left, bottom - top);
  surface_->show();
}

// Returns 1 with both values set, or 0 with both left untouched, as happens before the source has
// negotiated its caps.
int CCaptureGraph::GetCaptureSize(int* width, int* height) {
  // The format the device's output has now: none without a running graph.
  if (!device_ || !capture_) return 0;
  GstPad* pad = gst_element_get_static_pad(capture_, "src");
  if (!pad) return 0;
  int result = 0;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    int w = 0, h = 0;
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    if (st && gst_structure_get_int(st, "width", &w) && gst_structure_get_int(st, "height", &h)) {
      *width = w;
      *height = h;
      result = 1;
    }
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
  return result;
}

void CCaptureGraph::SetOverlayText(const std::string& text, int seconds) {
  if (!overlay_) return;
  // The limit counts bytes, not characters, so text in a script of three-byte characters is cut
  // after 85 of them.
  const std::string shown = TruncateUtf8(text, 255);
  // A deadline of 0 stands for no time limit and is used for empty text too. The seconds are
  // widened before multiplying, since 5 s are already 5,000,000,000 ns, more than 32 bits hold.
  const std::int64_t deadline =
      seconds > 0 && !shown.empty() ? SteadyNowNs() + static_cast<std::int64_t>(seconds) * 1000000000LL : 0;
  overlayExpiry_.Set(deadline, [&] { g_object_set(overlay_, "text", shown.c_str(), nullptr); });
}

HRESULT CCaptureGraph::Run() {
  if (!pipeline_) return E_FAIL;
  return gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

// Pauses the pipeline but keeps it built and leaves state_ at 2, so Run can resume it and
// ReleaseGraph still finishes a recording that was paused.
HRESULT CCaptureGraph::Stop() {
  if (!pipeline_) return E_FAIL;
  return gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

// ---- teardown ----

void CCaptureGraph::Teardown() { ReleaseGraph(); }

namespace {

// Set once end-of-stream has passed a pad; waited for with a time limit.
struct EndSeen {
  std::mutex m;
  std::condition_variable cv;
  bool seen = false;
  // The predicate covers a flag set before the wait began as well as spurious wake-ups. Returns
  // false when the limit passes first.
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, [&] { return seen; });
  }
};

// Sends an end-of-stream event into a pad on a thread of its own: the pad
// takes it once the thread streaming into it lets go, which a stalled branch
// never does, and the caller must not wait with it. The event goes straight
// into the pad: an element's event call would hold the element's state lock
// while it waits, and so block stopping the graph as well. The thread holds
// its own reference.
void SendEndOfStreamAside(GstPad* pad) {
  gst_object_ref(pad);
  std::thread([pad] {
    gst_pad_send_event(pad, gst_event_new_eos());
    gst_object_unref(pad);
  }).detach();
}

}  // namespace

// Ends a recording in order, so that the muxer can complete the file before the pipeline stops. It
// blocks the caller, at worst for about 7.5 s with a muxer: 2 s to resume, 3 s for the end to
// arrive, 2 s after the second try and 0.5 s for the writer.
void CCaptureGraph::DrainToEnd() {
  GstState now = GST_STATE_NULL;
  // A timeout of 0 only reads the present state and does not wait for a change under way.
  gst_element_get_state(pipeline_, &now, nullptr, 0);
  if (now != GST_STATE_PLAYING) {
    // A paused live source pushes nothing, not even the end of the stream.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    gst_element_get_state(pipeline_, nullptr, nullptr, 2 * GST_SECOND);
  }
  // The file is finished when end-of-stream leaves the muxer.
  GstPad* muxOut = muxer_ ? gst_element_get_static_pad(muxer_, "src") : nullptr;
  auto seen = std::make_shared<EndSeen>();
  gulong probe = 0;
  if (muxOut) {
    // Installed before the end-of-stream is sent; added later, it could miss an event that passes
    // quickly.
    probe = gst_pad_add_probe(
        muxOut, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
          if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            EndSeen& s = **static_cast<std::shared_ptr<EndSeen>*>(data);
            std::lock_guard lock(s.m);
            s.seen = true;
            s.cv.notify_all();
          }
          return GST_PAD_PROBE_OK;
        },
        // The probe holds its own share: a late event after the wait still finds the flag.
        new std::shared_ptr<EndSeen>(seen), [](gpointer p) { delete static_cast<std::shared_ptr<EndSeen>*>(p); });
  }
  // After the source first, so that everything captured so far is written.
  if (GstPad* out = capture_ ? gst_element_get_static_pad(capture_, "src") : nullptr) {
    // The event has to enter the pad that receives from the source, because a downstream event is
    // sent into a sink pad and then travels on behind the buffers already queued.
    if (GstPad* next = gst_pad_get_peer(out)) {
      SendEndOfStreamAside(next);
      gst_object_unref(next);
    }
    gst_object_unref(out);
  }
  GstBus* bus = gst_element_get_bus(pipeline_);
  if (muxOut) {
    if (!seen->WaitFor(std::chrono::seconds(3))) {
      // A branch has stalled and the end never got through: end the file at
      // the muxer's inputs, so it still gets its frame count and index.
      GstIterator* it = gst_element_iterate_sink_pads(muxer_);
      GValue item = G_VALUE_INIT;
      while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        SendEndOfStreamAside(GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
      }
      g_value_unset(&item);
      gst_iterator_free(it);
      seen->WaitFor(std::chrono::seconds(2));
    }
    // Let the writer take the muxer's last buffers and the end (or its error).
    if (GstMessage* m = gst_bus_timed_pop_filtered(bus, 500 * GST_MSECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
      gst_message_unref(m);
    // Removing the probe also runs its destroy function, which frees the probe's share of the
    // flag; seen holds the other one until this function returns.
    gst_pad_remove_probe(muxOut, probe);
    gst_object_unref(muxOut);
  } else if (GstMessage* m = gst_bus_timed_pop_filtered(bus, 3 * GST_SECOND,
                                                          GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    gst_message_unref(m);
  }
  gst_object_unref(bus);
}

// Works on a partly built graph and when called twice, since each step checks its pointer.
// Draining must come first, while data still flows, and the surface is deleted last, when no sink
// can deliver to it. The registration made by AddToRot is left in place.
void CCaptureGraph::ReleaseGraph() {
  if (pipeline_ && muxer_ && state_ == 2) DrainToEnd();
  if (pipeline_) {
    // Stopping joins the streaming threads, so no callback runs afterwards.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (capture_) RemoveDownstream(capture_);
  }
  if (currentPin_) gst_object_unref(currentPin_);
  currentPin_ = nullptr;
  capture_ = overlay_ = tee_ = grabber_ = renderer_ = muxer_ = nullptr;
  overlayProbe_ = 0;
  overlayExpiry_.Reset();
  if (pipeline_) gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  delete surface_.data();
  surface_ = nullptr;
  state_ = 0;
}

// ---- still frame ----

int CCaptureGraph::SaveFrameToBmp(const std::string& path) {
  // Writes the grabber's last frame to path. Returns 1 when the file was written, 0 without a
  // running graph or a frame or when writing failed, and E_FAIL when the frame cannot be read;
  // E_FAIL is not zero either, so callers must test for 1.
  if (!grabber_ || state_ != 2) return 0;
  GstSample* sample = nullptr;
  g_object_get(grabber_, "last-sample", &sample, nullptr);
  if (!sample) return 0;
  media::SampleRef hold(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return E_FAIL;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return E_FAIL;
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  const int pixelBytes = GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0);
  // The buffer must hold all rows before they are read: a stride of 2560 and 480 rows need
  // 1,228,800 bytes. The product is formed in gsize so that it cannot overflow an int.
  const bool ok = map.size >= gsize(stride) * gsize(h) && media::WriteBmp24(path, w, h, stride, map.data, pixelBytes);
  gst_buffer_unmap(buffer, &map);
  return ok ? 1 : 0;
}

// ---- property pages ----

int CCaptureGraph::ShowFilterProperties() {
  if (!device_) return 1;
  // The device's own picture controls: the colour balance of its source while a graph runs.
  GstElement* balance =
      capture_ && GST_IS_BIN(capture_) ? gst_bin_get_by_interface(GST_BIN(capture_), GST_TYPE_COLOR_BALANCE) : nullptr;
  // A source that is no bin may offer the controls itself. The extra reference makes this path
  // equal to the bin lookup, which returns an owned one, so one unref serves both.
  if (!balance && capture_ && GST_IS_COLOR_BALANCE(capture_)) balance = GST_ELEMENT(gst_object_ref(capture_));
  CDevicePropertiesDlg dlg(*device_, capture_ && state_ == 2, balance ? GST_COLOR_BALANCE(balance) : nullptr);
  if (balance) gst_object_unref(balance);
  dlg.exec();
  return S_OK;
}

HRESULT CCaptureGraph::ShowFormatProperties(int device, int* width, int* height) {
  // The running graph is given up before the dialog opens and is not rebuilt afterwards, even on
  // Cancel; the caller has to build again. On Cancel the width and height stay as they were.
  Teardown();
  if (!BindDevice(device)) return 1;
  CFormatPropertiesDlg dlg(*device_, *width, *height, ResolveWindow(owner_));
  if (dlg.exec() == QDialog::Accepted) {
    *width = dlg.ChosenWidth();
    *height = dlg.ChosenHeight();
  }
  return S_OK;
}

// ---- graph operations ----

HRESULT CCaptureGraph::GetPin(GstElement* filter, GstPad** out, int direction, int position) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!filter) return E_POINTER;
  // Walks the pads that exist now, in the element's order, and returns the one at position,
  // counted from 0, with a reference the caller must release. E_FAIL means there are fewer pads
  // than that.
  GstIterator* it = direction == kPinInput ? gst_element_iterate_sink_pads(filter) : gst_element_iterate_src_pads(filter);
  GValue item = G_VALUE_INIT;
  int count = 0;
  bool done = false;
  HRESULT hr = E_FAIL;
  while (!done) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        if (count++ == position) {
          *out = GST_PAD(g_value_dup_object(&item));
          hr = S_OK;
          done = true;
        }
        g_value_reset(&item);
        break;
      // The pad list changed during the walk, so the iterator starts over and the count must start
      // over with it, or the wrong pad would be returned.
      case GST_ITERATOR_RESYNC:
        gst_iterator_resync(it);
        count = 0;
        break;
      case GST_ITERATOR_ERROR:
        hr = E_UNEXPECTED;
        done = true;
        break;
      case GST_ITERATOR_DONE:
        done = true;
        break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return hr;
}

// Links two elements by pad position. Both lookups return owned references, released at the end on
// success and failure alike; the link itself does not depend on them.
HRESULT CCaptureGraph::ConnectFilters(GstElement* from, GstElement* to, int outPosition, int inPosition) {
  GstPad* src = nullptr;
  GstPad* sink = nullptr;
  HRESULT hr = GetPin(from, &src, kPinOutput, outPosition);
  if (SUCCEEDED(hr)) hr = GetPin(to, &sink, kPinInput, inPosition);
  if (SUCCEEDED(hr) && gst_pad_link(src, sink) != GST_PAD_LINK_OK) {
    // Formats that cannot meet directly get a converter in between.
    hr = E_FAIL;
    GstElement* convert = pipeline_ ? AddElement("videoconvert", nullptr) : nullptr;
    if (convert) {
      GstPad* cs = gst_element_get_static_pad(convert, "sink");
      GstPad* cr = gst_element_get_static_pad(convert, "src");
      if (gst_pad_link(src, cs) == GST_PAD_LINK_OK && gst_pad_link(cr, sink) == GST_PAD_LINK_OK) hr = S_OK;
      gst_object_unref(cs);
      gst_object_unref(cr);
    }
  }
  if (src) gst_object_unref(src);
  if (sink) gst_object_unref(sink);
  return hr;
}

// Removes all that hangs behind filter but not filter itself. The recursion goes to the far end
// first, so in a chain A, B, C a call for A removes C, then B, and leaves A.
void CCaptureGraph::RemoveDownstream(GstElement* filter) {
  if (!filter || !pipeline_) return;
  for (;;) {
    // Restart the walk after each removal: removing changes the pad list.
    GstPad* peerPad = nullptr;
    GstPad* ownPad = nullptr;
    for (int i = 0; !peerPad; ++i) {
      GstPad* pad = nullptr;
      if (FAILED(GetPin(filter, &pad, kPinOutput, i))) break;
      // An output without a peer is passed over and the next position tried; once no linked output
      // is left, the loop ends with peerPad null and the function returns.
      if (GstPad* peer = gst_pad_get_peer(pad)) {
        peerPad = peer;
        ownPad = pad;
      } else {
        gst_object_unref(pad);
      }
    }
    if (!peerPad) return;
    GstElement* next = gst_pad_get_parent_element(peerPad);
    if (next) RemoveDownstream(next);
    gst_pad_unlink(ownPad, peerPad);
    if (next) {
      // An element must be in the NULL state before its last reference goes, and leaving the bin
      // may drop all but the one held here.
      gst_element_set_state(next, GST_STATE_NULL);
      if (GST_OBJECT_PARENT(next) == GST_OBJECT(pipeline_)) gst_bin_remove(GST_BIN(pipeline_), next);
      gst_object_unref(next);
    }
    gst_object_unref(peerPad);
    gst_object_unref(ownPad);
  }
}

// Adds the encoder to the pipeline and returns it with an extra reference for the caller to
// release. index only tests that enough encoders are installed; which one is made depends on
// kCompressorName alone.
HRESULT CCaptureGraph::FindCompressor(GstElement** out, const char* graphName, int index) {
  if (!out) return E_POINTER;
  if (!media::EnsureGstreamer()) return E_FAIL;
  // Is any video encoder installed at that position at all?
  GList* encoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER, GST_RANK_NONE);
  const bool any = index >= 0 && g_list_length(encoders) > static_cast<guint>(index);
  gst_plugin_feature_list_free(encoders);
  if (!any) return E_FAIL;
  const std::string factory = FactoryForName(kCompressorName);
  GstElement* e = factory.empty() ? nullptr : gst_element_factory_make(factory.c_str(), graphName);
  if (!e) return E_FAIL;
  if (!pipeline_ || !gst_bin_add(GST_BIN(pipeline_), e)) {
    gst_object_unref(gst_object_ref_sink(e));
    *out = nullptr;
    return E_FAIL;
  }
  *out = GST_ELEMENT(gst_object_ref(e));
  return S_OK;
}

std::string CCaptureGraph::ItemNameForRot() const {
  char name[64];
  // The name joins the low 32 bits of the pipeline's address with the process id, both in hex:
  // address 0x7f1234567890 in process 4660 gives "FilterGraph 34567890 pid 00001234". That is 33
  // characters, well inside the buffer.
  std::snprintf(name, sizeof name, "FilterGraph %08x pid %08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pipeline_) & 0xFFFFFFFFu),
                static_cast<unsigned>(getpid()));
  return name;
}

HRESULT CCaptureGraph::AddToRot() {
  // A non-zero cookie marks a registration in force. ReleaseGraph does not clear it, so
  // RemoveFromRot must run before a new pipeline can be registered.
  if (rotCookie_) return E_FAIL;
  if (!pipeline_) return E_POINTER;
  IRunningObjectTable* rot = nullptr;
  HRESULT hr = GetRunningObjectTable(0, &rot);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  hr = CreateItemMoniker("!", ItemNameForRot().c_str(), &moniker);
  if (SUCCEEDED(hr)) {
    auto* entry = new GraphEntry(pipeline_);
    hr = rot->Register(0, entry, moniker, &rotCookie_);
    // On success rotEntry_ keeps the reference from creation until RemoveFromRot releases it; on
    // failure that reference is released at once, which also lets go of the pipeline.
    if (SUCCEEDED(hr)) rotEntry_ = entry;
    else entry->Release();
    moniker->Release();
  }
  rot->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCaptureGraph::RemoveFromRot() {
  if (!rotCookie_) return E_FAIL;
  IRunningObjectTable* rot = nullptr;
  if (SUCCEEDED(GetRunningObjectTable(0, &rot))) {
    rot->Revoke(rotCookie_);
    rot->Release();
  }
  // The cookie and the entry are cleared even when the table could not be reached, so a second
  // call returns E_FAIL and releases nothing twice.
  rotCookie_ = 0;
  if (rotEntry_) rotEntry_->Release();
  rotEntry_ = nullptr;
  return S_OK;
}

}  // namespace strovik
