/*
 * Plays a recording's clips as one timeline, one file at a time. OpenIndex reads the clip names
 * and start times, SetPos turns a position in the recording into a clip and an offset, PlayClip
 * opens that clip's file, and Seek moves to the offset. Each file gets a pipeline and a surface of
 * its own, built after Close has disposed of the previous pair. Open has to come before Change,
 * because it supplies the owner widget that later builds reuse.
 */
#include "strovik/CClipPlayer.h"

#include "strovik/VideoDialogs.h"

#include <gst/video/video.h>

#include <QWidget>

#include <sys/stat.h>

namespace strovik {

// ---- one file ----

CFilePlayer::~CFilePlayer() { Close(); }

// Leaves a paused pipeline with its first picture decoded, or nothing at all: each failure after
// the pipeline is made goes through Close. The caller starts playback with Run.
bool CFilePlayer::Build(const std::string& path) {
  Close();
  if (!media::EnsureGstreamer()) return false;
  pipeline_ = gst_pipeline_new("Player");
  gst_object_ref_sink(pipeline_);
  GstElement* src = gst_element_factory_make("filesrc", nullptr);
  GstElement* decode = gst_element_factory_make("decodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", "Video Render");
  if (!src || !decode || !convert || !sink) {
    // These elements are not in the bin yet, so the pipeline would not free them; sinking the
    // floating reference and dropping it does.
    for (GstElement* e : {src, decode, convert, sink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    Close();
    return false;
  }
  g_object_set(src, "location", path.c_str(), nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, media::kSurfaceFormat, nullptr);
  // With at most two buffers and drop on, a slow consumer loses the oldest frames instead of
  // holding up the decoder.
  g_object_set(sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "qos", FALSE, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(pipeline_), src, decode, convert, sink, nullptr);
  gst_element_link(src, decode);
  gst_element_link(convert, sink);
  // The decoder's video pad appears once the file's streams are known.
  g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer target) {
                     GstCaps* c = gst_pad_get_current_caps(pad);
                     if (!c) c = gst_pad_query_caps(pad, nullptr);
                     const bool video = c && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(c, 0)), "video/");
                     if (c) gst_caps_unref(c);
                     GstPad* in = gst_element_get_static_pad(GST_ELEMENT(target), "sink");
                     // The first video pad takes the converter's only input; sound and further
                     // video streams stay unlinked.
                     if (video && !gst_pad_is_linked(in)) gst_pad_link(pad, in);
                     gst_object_unref(in);
                   }),
                   convert);
  surface_ = new media::VideoSurface(owner_.data());
  media::ConnectAppSink(sink, surface_->Target());
  if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    Close();
    return false;
  }
  GstState state = GST_STATE_NULL;
  // Going to PAUSED finishes in the background, once a frame has reached the sink. A file that has
  // not got there within 5 seconds counts as failed.
  if (gst_element_get_state(pipeline_, &state, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_FAILURE ||
      state != GST_STATE_PAUSED) {
    Close();
    return false;
  }
  GstPad* in = gst_element_get_static_pad(convert, "sink");
  const bool hasVideo = gst_pad_is_linked(in);
  gst_object_unref(in);
  if (!hasVideo) {
    Close();
    return false;
  }
  return true;
}

bool CFilePlayer::Open(const std::string& path, QWidget* owner) {
  // Set before Build, which makes the surface a child of this widget. It stays set when Build
  // fails, so a later Change still has its owner.
  owner_ = owner;
  if (!Build(path)) return false;
  left_ = top_ = 0;
  right_ = owner ? owner->width() : 320;
  bottom_ = owner ? owner->height() : 240;
  SetWindowPosition(left_, top_, right_, bottom_);
  return Run();
}

bool CFilePlayer::Change(const std::string& path) {
  if (!Build(path)) return false;
  if (owner_) SetWindowPosition(left_, top_, right_, bottom_);
  return Run();
}

void CFilePlayer::SetWindowPosition(int left, int top, int right, int bottom) {
  // Stored even without a surface, so that Change can place the next one. Left 100 and right 420
  // give a width of 320, still drawn at 0.
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  if (!surface_) return;
  // Always at the owner's top-left corner, with that size.
  surface_->setGeometry(0, 0, right - left, bottom - top);
  surface_->show();
}

void CFilePlayer::Close() {
  if (pipeline_) {
    // Going to NULL stops the streaming threads, so it has to come before the surface they deliver
    // frames to is deleted.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
  delete surface_.data();
  surface_ = nullptr;
}

bool CFilePlayer::Run() {
  return pipeline_ && gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool CFilePlayer::Stop() {
  // PAUSED rather than NULL keeps the pipeline and its position, so Run carries on from the same
  // picture.
  return pipeline_ && gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

int CFilePlayer::Seek(int milliseconds) {
  if (!pipeline_) return 1;
  gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);  // until prerolled
  gint64 duration = -1;
  if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) || duration < 0) return 1;
  // 64-bit all the way: five minutes do not wrap. A position at or past the
  // end lands a millisecond before it, so the clip's last picture shows
  // instead of an empty window.
  const gint64 target = std::min<gint64>(gint64(milliseconds) * GST_MSECOND, std::max<gint64>(0, duration - GST_MSECOND));
  // In a clip of 10000 ms, a request for 12000 lands on 9999. The flush discards frames already
  // queued, and the accurate flag goes to the exact time instead of a nearby key frame; the wait
  // that follows lasts until the new picture is there, 5 seconds at most.
  gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                   GST_SEEK_TYPE_SET, target, GST_SEEK_TYPE_SET, duration);
  gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
  return 1;
}

std::int64_t CFilePlayer::PositionMs() const {
  gint64 pos = -1;
  if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos) || pos < 0) return -1;
  return pos / GST_MSECOND;
}

std::int64_t CFilePlayer::DurationMs() const {
  gint64 d = -1;
  if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &d) || d < 0) return -1;
  return d / GST_MSECOND;
}

// ---- the recording ----

int ChooseClip(const std::vector<int>& starts, int position) {
  // Expects ascending starts, as the scan ends at the first later one. With starts 0, 5000 and
  // 9000, position 7000 stops at i = 2 and gives clip 1. A position before the first start gives
  // 0, and so does an empty list, which SetPos rules out beforehand.
  std::size_t i = 0;
  while (i < starts.size() && starts[i] <= position) ++i;
  return i == 0 ? 0 : static_cast<int>(i - 1);
}

namespace {
// Only a regular file is opened: a FIFO, a device or a folder named by a
// recording would block the reader or make no sense as a clip.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool CClipPlayer::OpenIndex(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) folder = path.substr(0, slash);
  if (!IsRegularFile(path) || !index.Load(path)) {
    // Load keeps the clips it read before a bad entry; clearing them means a damaged index yields
    // no clip names.
    index.Clear();
    return false;
  }
  index.GetStartTimes(starts);
  return true;
}

void CClipPlayer::PlayClip(int i) {
  const std::string name = index.GetClipName(i);
  // Names come from a file: only plain file names inside the folder play.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    file.Close();
    return;
  }
  const std::string path = folder + "/" + name;
  if (!IsRegularFile(path)) {
    file.Close();
    return;
  }
  if (first) {
    file.Open(path, window);
    first = false;
  } else {
    file.Change(path);
  }
  // Open sizes the picture to the whole owner, so the player's own rectangle is applied
  // afterwards.
  file.SetWindowPosition(left, top, right, bottom);
}

bool CClipPlayer::SetPos(int position) {
  if (starts.empty()) return false;
  const int chosen = ChooseClip(starts, position);
  PlayClip(chosen);
  // Position 7000 in a clip that starts at 5000 seeks to 2000. At 0 or below no seek is needed,
  // since PlayClip has just started the file from its beginning.
  const std::int64_t offset = std::int64_t(position) - starts[static_cast<std::size_t>(chosen)];
  if (offset > 0) file.Seek(static_cast<int>(std::min<std::int64_t>(offset, INT32_MAX)));
  return true;
}

void RefitPlayer(CClipPlayer* player, int width, int height) {
  // The player's rectangle is updated along with the file's, because PlayClip applies it again at
  // the next clip.
  player->left = player->top = 0;
  player->right = width;
  player->bottom = height;
  player->file.SetWindowPosition(0, 0, width, height);
}

}  // namespace strovik
