#pragma once
// The capture engine: binds a video input device and builds, runs and tears
// down the live graphs on GStreamer: the preview graph here, the record graph
// in CRecordGraph. Every change of mode tears the whole graph down and builds
// a new one. Each build binds the device at the position it is given.
//
// Preview graph (element names are the graph's filter names):
//   "Video Capture" [! capsfilter "Capture Size"] [! jpegdec] ! videoconvert
//   ! "Add String" (textoverlay) ! videoconvert ! BGRx ! tee "Grab Split"
//   Grab Split. ! queue ! fakesink "Grabber"         (the still frame)
//   Grab Split. ! queue ! appsink "Video Render"     (frames to a VideoSurface)
//
// Results are HRESULT-like ints: 0 success, 1 no device could be bound, or a
// failure code. All calls on the GUI thread.
#include "media/Devices.h"
#include "media/Gst.h"
#include "media/VideoSurface.h"

#include <comrt/Types.h>

#include <QPointer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

struct IUnknown;

namespace strovik {

// Pin directions of GetPin.
inline constexpr int kPinInput = 0;
inline constexpr int kPinOutput = 1;

// The devices now present: the fake devices of STROVIK_DEVICES when that is
// set (empty: no device), else the system's cameras. For a caller that asks
// for devices: the cameras are looked up again when the last list is old.
std::vector<media::VideoDevice> CurrentVideoDevices();
// The same list as last looked up, without a lookup: for what asks often.
std::vector<media::VideoDevice> KnownVideoDevices();

// Text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string TruncateUtf8(const std::string& text, std::size_t maxBytes);

// The overlay text's expiry. Setting a text and expiring the previous one on
// the streaming thread exclude each other, so an expiry that was due for the
// old text never erases a text set meanwhile.
class OverlayExpiry {
 public:
  // Runs apply (which changes the text) and arms the deadline (steady-clock
  // nanoseconds; 0: the text stays).
  template <class Apply>
  void Set(std::int64_t deadlineNs, Apply&& apply) {
    std::lock_guard lock(mutex_);
    deadline_ = 0;
    apply();
    deadline_ = deadlineNs;
  }
  // On the streaming thread, for every frame: when the deadline has passed,
  // disarms it and runs clear. A frame costs one atomic read until then.
  template <class Clear>
  bool Expire(std::int64_t nowNs, Clear&& clear) {
    std::int64_t due = deadline_.load();
    if (due == 0 || nowNs < due) return false;
    std::lock_guard lock(mutex_);
    // A Set since the read has replaced the deadline: its text stays.
    if (!deadline_.compare_exchange_strong(due, 0)) return false;
    clear();
    return true;
  }
  void Reset() { deadline_ = 0; }

 private:
  std::mutex mutex_;
  std::atomic<std::int64_t> deadline_{0};
};

class CCaptureGraph {
 public:
  CCaptureGraph();
  virtual ~CCaptureGraph();
  CCaptureGraph(const CCaptureGraph&) = delete;
  CCaptureGraph& operator=(const CCaptureGraph&) = delete;

  // Devices.
  int CountVideoDevices();
  // False for index < 0 or no device at all; else true, binding device index
  // into *out when it exists.
  bool SelectDevice(int index, std::optional<media::VideoDevice>* out);
  // Binds the device now at position index: every build uses the device
  // chosen last. False, with nothing bound, when there is none there.
  bool BindDevice(int index);
  // The position chosen in the device dialog; -1 when cancelled; 0 without a
  // dialog when there is no device.
  int ChooseDevice();

  // Graphs.
  int BuildPreview(int device, HWND owner, int width, int height);
  int AddVideoRenderer(HWND owner);
  HRESULT AddOverlayFilter();
  HRESULT AddSampleGrabber();
  // Applies width x height only when the bound device offers exactly that
  // size (S_OK); otherwise the device keeps its own format (S_FALSE).
  int SetCaptureSize(int width, int height);
  HRESULT SetFormatAndWindow(HWND owner, int width, int height);
  void SetWindowPosition(int left, int top, int right, int bottom);
  // 1 with the size of the device's output format now, 0 when there is no
  // running graph or the format cannot be read (the values stay).
  int GetCaptureSize(int* width, int* height);
  // Shows text (at most 255 bytes) in the video for seconds seconds; a value
  // of 0 or less keeps it until the next text.
  void SetOverlayText(const std::string& text, int seconds);
  HRESULT Run();
  HRESULT Stop();
  // Stops and disposes of the whole graph, however far its build got.
  virtual void Teardown();
  void ReleaseGraph();
  // 1 written; 0 no running grabber, no frame yet or the file not written.
  int SaveFrameToBmp(const std::string& path);
  int ShowFilterProperties();
  HRESULT ShowFormatProperties(int device, int* width, int* height);

  // Graph operations shared with the record graph.
  HRESULT GetPin(GstElement* filter, GstPad** out, int direction, int position);
  HRESULT ConnectFilters(GstElement* from, GstElement* to, int outPosition, int inPosition);
  void RemoveDownstream(GstElement* filter);
  HRESULT FindCompressor(GstElement** out, const char* graphName, int index);
  HRESULT AddToRot();
  HRESULT RemoveFromRot();

  // State for callers and tests.
  bool HasGraph() const { return pipeline_ != nullptr; }
  bool HasDevice() const { return device_.has_value(); }
  GstElement* Pipeline() const { return pipeline_; }
  media::VideoSurface* Surface() const { return surface_.data(); }
  int State() const { return state_; }
  std::string ItemNameForRot() const;

 protected:
  // Makes the pipeline if there is none; false when it cannot be made.
  bool CreateGraph();
  // Adds an element made from factory under name; NULL when missing.
  GstElement* AddElement(const char* factory, const char* name);
  // Builds source ... BGR ! "Grab Split" with the grabber branch; returns the
  // element whose next output pad feeds the rest of the graph, or NULL.
  // requireOverlay: a missing overlay fails the build (the record graph
  // records what the preview shows) instead of leaving it out.
  int BuildFront(int device, int width, int height, GstElement** split, bool requireOverlay = false);
  // The device's source up to a converter (size filter and JPEG decoder as the
  // device needs), into *last: 0, 1 when no device could be bound, or a failure.
  int BuildSource(int device, int width, int height, GstElement** last);
  // Adds the "Smart Tee" (tee_) fed from from, through a queue from a new
  // output of from (a tee) when viaQueue, else linked directly.
  HRESULT AddSmartTee(GstElement* from, bool viaQueue);
  // What an encoder branch feeds: a file takes every frame at a steady rate,
  // the network the newest frames.
  enum class EncoderFeed { File, Network };
  // Adds queue (named queueName) ! videoconvert [! videorate] ! the MPEG-4
  // compressor "DivX Codec" on a new output of tee_; the compressor (in the
  // pipeline, not referenced) or NULL.
  GstElement* AddEncoderBranch(const char* queueName, EncoderFeed feed);
  // Bit rate of the compressed video, in files and on the network.
  static constexpr long kVideoBitRate = 1500000;
  // Adds a leaky queue linked from a new output of tee to sink's input 0.
  HRESULT BranchTo(GstElement* tee, GstElement* sink, bool leaky);
  // Sends end-of-stream and waits (at most 3 s) until it reached the sinks,
  // so a file being written is finished; a paused graph is run first.
  void DrainToEnd();
  // Starts the pipeline and waits until it plays; S_OK or E_FAIL.
  HRESULT StartAndWait();
  // Reads the negotiated size of the device's output into actual*.
  void ReadActualSize();
  // Error message on the bus, if any, without waiting.
  bool BusHasError();

  GstElement* pipeline_ = nullptr;  // owned
  GstElement* capture_ = nullptr;   // in the pipeline
  GstElement* overlay_ = nullptr;   // in the pipeline
  GstElement* tee_ = nullptr;       // "Smart Tee" of the record graph
  GstElement* grabber_ = nullptr;   // in the pipeline
  GstElement* renderer_ = nullptr;  // in the pipeline
  GstElement* muxer_ = nullptr;     // in the pipeline while a file is written
  GstPad* currentPin_ = nullptr;    // owned during a build
  std::optional<media::VideoDevice> device_;
  IUnknown* rotEntry_ = nullptr;
  DWORD rotCookie_ = 0;
  int state_ = 0;
  int actualWidth_ = 0;
  int actualHeight_ = 0;
  HWND owner_ = 0;
  QPointer<media::VideoSurface> surface_;

  // The overlay's expiry, checked by a probe on the overlay's streaming thread.
  OverlayExpiry overlayExpiry_;
  gulong overlayProbe_ = 0;
};

}  // namespace strovik
