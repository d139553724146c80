#pragma once
// The widget that shows video frames, and the bridge that brings frames to it
// from a GStreamer streaming thread.
//
// CONTRACT: frames arrive on any thread through FrameTarget::Deliver; they are
// painted on the GUI thread. Only the newest frame is kept, so a slow GUI
// drops frames instead of queuing them. A surface that is deleted (also by
// its parent) detaches itself, after which deliveries are dropped.
#include <gst/gst.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>

namespace media {

class VideoSurface;

class FrameTarget : public std::enable_shared_from_this<FrameTarget> {
 public:
  void Deliver(QImage frame);  // any thread
  void Detach();               // GUI thread, by the surface's destructor
  int Delivered() const;       // number of frames delivered so far

 private:
  friend class VideoSurface;
  void Flush();  // GUI thread
  mutable std::mutex mutex_;
  VideoSurface* surface_ = nullptr;
  QImage pending_;
  bool posted_ = false;
  int delivered_ = 0;
};

class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent = nullptr);
  ~VideoSurface() override;

  const std::shared_ptr<FrameTarget>& Target() const { return target_; }
  // The frame shown now (null before the first).
  const QImage& Frame() const { return frame_; }
  void SetFrame(QImage frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<FrameTarget> target_;
  QImage frame_;
};

// The pixel format of frames for the surface: BGRx in memory is Qt's RGB32,
// which paints without conversion.
inline constexpr const char* kSurfaceFormat = "BGRx";

// Makes appsink (caps video/x-raw,format=BGRx) hand every sample to target.
void ConnectAppSink(GstElement* appsink, std::shared_ptr<FrameTarget> target);

// A BGRx or BGR sample as an image over the sample's own memory (no copy);
// the image keeps the sample's buffer until the image and its copies are gone. Null
// for other formats.
QImage SampleToImage(GstSample* sample);

}  // namespace media
