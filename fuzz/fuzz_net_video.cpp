// The network video's messages as the session's event object receives them.
// The input is a list of messages, each a sender byte, a 2-byte length and
// that many bytes (fewer when the input ends). The event object hands media
// data and usable formats to a receiver, which checks what it gets and passes
// it on to the client's real receiver (an appsrc that is not playing). A
// usable format must give caps a decoder takes, and those caps must describe
// the same picture again. The same bytes then drive the format-request limiter
// on a clock taken from the input.
#include <cstdlib>
#include <map>
#include <vector>

#include <gst/gst.h>

#include "fuzz/FuzzTarget.h"
#include "media/Gst.h"
#include "strovik/CNetVideo.h"
#include "strovik/NetSession.h"

namespace {

GstElement* g_appsrc = nullptr;

class CheckingReceiver : public strovik::INetReceiver {
 public:
  const std::uint8_t* expected = nullptr;  // the payload of the message being received
  std::size_t expectedSize = 0;
  strovik::NetReceiver* real = nullptr;

  void Deliver(const std::uint8_t* data, int size) override {
    if (data != expected || size < 0 || std::size_t(size) != expectedSize)
      FuzzFailure("media data that is not the message's payload");
    if (const auto sample = strovik::ParseSamplePayload(data, std::size_t(size)))
      if (sample->data + sample->size != data + size) FuzzFailure("a sample outside its message");
    real->Deliver(data, size);
  }
  void SetFormat(const strovik::NetMediaFormat& format) override {
    const auto params = strovik::ParseNetMediaFormat(format);
    if (!params) FuzzFailure("an unusable format reached the receiver");
    const auto caps = strovik::CapsForFormat(format);
    if (!caps) FuzzFailure("a usable format without caps");
    GstCaps* parsed = gst_caps_from_string(caps->c_str());
    if (!parsed) FuzzFailure("caps of a usable format a decoder cannot read");
    gst_caps_unref(parsed);
    const auto again = strovik::FormatForCaps(*caps);
    if (!again) FuzzFailure("caps of a usable format describe no format");
    const auto p2 = strovik::ParseNetMediaFormat(*again);
    if (!p2 || p2->width != params->width || p2->height != std::abs(params->height))
      FuzzFailure("the caps describe another picture");
    real->SetFormat(format);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!media::EnsureGstreamer()) FuzzFailure("no GStreamer");
  g_appsrc = gst_element_factory_make("appsrc", "Net Receiver");
  if (!g_appsrc) FuzzFailure("no appsrc element");
  gst_object_ref_sink(g_appsrc);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  strovik::NetReceiver real(g_appsrc);
  CheckingReceiver receiver;
  receiver.real = &real;
  int answered = 0, requests = 0;
  auto* sink = new strovik::CNetEventSink([&answered] { ++answered; });
  sink->SetReceiver(&receiver);

  std::vector<std::uint8_t> message;
  for (std::size_t at = 0; at + 3 <= size;) {
    const DPNID sender = data[at];
    std::size_t length = data[at + 1] | (std::size_t(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    // A copy of its own, as the session hands each message in a buffer of its size.
    message.assign(data + at, data + at + length);
    at += length;
    const strovik::NetMessage m = strovik::ClassifyNetMessage(message.data(), message.size());
    receiver.expected = message.size() >= 4 ? message.data() + 4 : nullptr;
    receiver.expectedSize = message.size() >= 4 ? message.size() - 4 : 0;
    if (m.kind == strovik::NetMessage::Kind::FormatRequest) ++requests;
    sink->OnReceive(sender, message.empty() ? nullptr : message.data(), DWORD(message.size()));
  }
  if (answered > requests) FuzzFailure("more format answers than requests");
  sink->SetReceiver(nullptr);
  sink->Release();

  // The limiter on a clock from the input: a sender is answered at most once an interval.
  using Clock = strovik::RequestLimiter::Clock;
  strovik::RequestLimiter limiter(std::chrono::milliseconds(500));
  std::map<DPNID, Clock::time_point> last;
  Clock::time_point now{};
  for (std::size_t at = 0; at + 2 <= size; at += 2) {
    now += std::chrono::milliseconds(data[at] * 4);
    const DPNID sender = data[at + 1];
    if (limiter.Allow(sender, now)) {
      auto it = last.find(sender);
      if (it != last.end() && now - it->second < std::chrono::milliseconds(500))
        FuzzFailure("a sender answered twice within the interval");
      last[sender] = now;
    }
  }
  return 0;
}
