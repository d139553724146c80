#pragma once
// The network video engines.
//
// Server send graph (element names are the graph's filter names), without
// the capture graphs' text overlay and still grabber:
//   "Video Capture" [! capsfilter] [! jpegdec] ! videoconvert ! "Smart Tee" (tee)
//   Smart Tee. ! queue leaky ! appsink "Video Render"        (local preview)
//   Smart Tee. ! queue ! videoconvert ! "DivX Codec" (avenc_msmpeg4v2)
//       ! appsink "Net Sender"   (each sample -> a media-data message to all peers,
//                                 its caps -> the kept format)
// Client receive graph:
//   appsrc "Net Receiver" ! avdec_msmpeg4v2 ! videoconvert ! appsink "Video Render"
#include "strovik/CCaptureGraph.h"
#include "strovik/NetSession.h"

#include <mutex>

namespace strovik {

inline constexpr const char* kMsgNetworkError = "网络连接出错";
inline constexpr const char* kMsgNoServer = "未能连接服务器";
inline constexpr const char* kMsgServerFull = "服务器用户满，加入失败";
inline constexpr const char* kMsgJoinFailed = "加入失败";
inline constexpr HRESULT kEPending = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT kSessionFull = static_cast<HRESULT>(0x80158610);

// The message a failed join shows; nullptr for E_PENDING (not a failure).
const char* JoinFailureMessage(HRESULT hr);

// Feeds received samples into an appsrc. Samples before the first key frame,
// and after a format change until the next key frame, are dropped, so the
// decoder starts on a whole picture. The appsrc's queue is bounded (bytes and
// samples) and drops its oldest samples when a sender outruns the decoder;
// after that, samples up to the next key frame are dropped too. Safe to call
// from the network thread.
class NetReceiver final : public INetReceiver {
 public:
  static constexpr guint64 kMaxQueuedBytes = 4u << 20;
  static constexpr guint64 kMaxQueuedSamples = 90;  // 3 s at 30 frames per second
  explicit NetReceiver(GstElement* appsrc);  // takes a reference; sets the queue's limits
  ~NetReceiver();
  NetReceiver(const NetReceiver&) = delete;
  NetReceiver& operator=(const NetReceiver&) = delete;
  void Deliver(const std::uint8_t* data, int size) override;
  void SetFormat(const NetMediaFormat& format) override;

 private:
  std::mutex mutex_;
  GstElement* src_;
  std::string caps_;
  bool waitKey_ = true;
};

class CNetVideoServer : public CCaptureGraph {
 public:
  ~CNetVideoServer() override;
  // 1 when the send graph runs and the session is hosted; 0 otherwise.
  int Start(int device, HWND owner, int port);
  int BuildSendGraph();
  void Teardown() override;  // also the server's own elements

 private:
  static GstFlowReturn OnSample(GstElement* sink, gpointer self);
  int device_ = 0;
  int port_ = 0;  // kept; the session always uses the default port
  GstElement* sender_ = nullptr;
  GstCaps* sentCaps_ = nullptr;  // streaming thread only
};

class CNetVideoClient : public CCaptureGraph {
 public:
  ~CNetVideoClient() override;
  void Connect(const char16_t* hostName, HWND owner);
  int BuildReceiveGraph();
  void Clear();  // client teardown, which also stops the shared network
  NetReceiver* Receiver() const { return receiver_.get(); }

 private:
  std::unique_ptr<NetReceiver> receiver_;
};

}  // namespace strovik
