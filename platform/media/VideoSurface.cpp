/*
 * Carries video frames from an appsink to a widget. For each sample the sink's callback wraps the
 * mapped buffer in a QImage and hands it to FrameTarget, which stores it under its mutex and
 * queues a Flush to the surface's thread. Flush passes the newest frame to SetFrame, and the
 * repaint that requests draws it. The target is shared by the surface and the sink, so it can
 * outlive the widget.
 */
#include "media/VideoSurface.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QMetaObject>
#include <QPainter>

namespace media {

void FrameTarget::Deliver(QImage frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++delivered_;
  pending_ = std::move(frame);
  // At most one Flush is queued at a time: three deliveries before it runs raise delivered_ by 3
  // but post one call, which shows the third frame.
  if (!surface_ || posted_) return;
  posted_ = true;
  // Posted while the lock is held, so the surface cannot be destroyed in
  // between; a surface destroyed later drops the queued call with itself.
  QMetaObject::invokeMethod(
      surface_, [self = shared_from_this()] { self->Flush(); }, Qt::QueuedConnection);
}

// Clearing posted_ and taking the frame under one lock means a later Deliver posts a new call, so
// no frame is left waiting. SetFrame runs after the lock is released, so the streaming thread is
// not held up by it; the surface stays valid because its destructor runs on this same thread.
void FrameTarget::Flush() {
  QImage frame;
  VideoSurface* surface = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_ = false;
    frame = std::move(pending_);
    pending_ = QImage();
    surface = surface_;
  }
  if (surface && !frame.isNull()) surface->SetFrame(std::move(frame));
}

void FrameTarget::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  surface_ = nullptr;
}

int FrameTarget::Delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), target_(std::make_shared<FrameTarget>()) {
  target_->surface_ = this;
  // Qt does not erase the widget before painting, so paintEvent must cover the whole rectangle,
  // with black or with the stretched frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

VideoSurface::~VideoSurface() { target_->Detach(); }

void VideoSurface::SetFrame(QImage frame) {
  frame_ = std::move(frame);
  update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  p.drawImage(rect(), frame_);
}

namespace {

// Keeps a buffer mapped while an image uses its pixels. The buffer, not the
// sample, is held: an appsink reuses its sample object for the next frame.
struct MappedBuffer {
  GstBuffer* buffer;
  GstMapInfo map;
};

void ReleaseMapped(void* p) {
  auto* m = static_cast<MappedBuffer*>(p);
  gst_buffer_unmap(m->buffer, &m->map);
  gst_buffer_unref(m->buffer);
  delete m;
}

}  // namespace

QImage SampleToImage(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
  if (format != GST_VIDEO_FORMAT_BGRx && format != GST_VIDEO_FORMAT_BGR) return {};
  auto* m = new MappedBuffer{gst_buffer_ref(buffer), {}};
  // Nothing is mapped here, so only the reference is dropped; ReleaseMapped would also unmap.
  if (!gst_buffer_map(buffer, &m->map, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    delete m;
    return {};
  }
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  // Guards the image against reading past the buffer: 640 x 480 BGRx with stride 2560 needs
  // 1,228,800 bytes.
  if (m->map.size < gsize(stride) * gsize(h)) {
    ReleaseMapped(m);
    return {};
  }
  return QImage(m->map.data, w, h, stride,
                format == GST_VIDEO_FORMAT_BGRx ? QImage::Format_RGB32 : QImage::Format_BGR888, &ReleaseMapped, m);
}

namespace {

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  QImage image = SampleToImage(sample);
  gst_sample_unref(sample);
  // A sample that gives no image is skipped and the stream goes on.
  if (!image.isNull()) static_cast<std::shared_ptr<FrameTarget>*>(data)->get()->Deliver(std::move(image));
  return GST_FLOW_OK;
}

void FreeTarget(gpointer data) { delete static_cast<std::shared_ptr<FrameTarget>*>(data); }

}  // namespace

// The sink owns a heap copy of the shared pointer and frees it through FreeTarget when it drops
// the callbacks, so OnNewSample has a live target even after the surface is gone.
void ConnectAppSink(GstElement* appsink, std::shared_ptr<FrameTarget> target) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &OnNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<FrameTarget>(std::move(target)),
                             &FreeTarget);
}

}  // namespace media
