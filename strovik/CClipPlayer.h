#pragma once
// Playback of a recording: the clip index chooses the clip that covers a
// position, and the clip file plays in its own pipeline into a window.
//
//   filesrc ! decodebin ! videoconvert ! BGRx ! appsink → VideoSurface
#include "strovik/CClipIndex.h"
#include "media/Gst.h"
#include "media/VideoSurface.h"

#include <QPointer>

#include <string>
#include <vector>

class QWidget;

namespace strovik {

class CFilePlayer {
 public:
  CFilePlayer() = default;
  virtual ~CFilePlayer();
  CFilePlayer(const CFilePlayer&) = delete;
  CFilePlayer& operator=(const CFilePlayer&) = delete;

  // Plays path with its video at the owner's full size; false when the file
  // cannot be played or has no video.
  bool Open(const std::string& path, QWidget* owner);
  // Plays path in the rectangle kept from before.
  bool Change(const std::string& path);
  void SetWindowPosition(int left, int top, int right, int bottom);
  // Moves to milliseconds into the clip, at most to its end; 1.
  int Seek(int milliseconds);
  void Close();
  bool Run();
  bool Stop();
  bool HasGraph() const { return pipeline_ != nullptr; }
  media::VideoSurface* Surface() const { return surface_.data(); }
  // Position and duration in milliseconds; -1 when unknown.
  std::int64_t PositionMs() const;
  std::int64_t DurationMs() const;

 private:
  bool Build(const std::string& path);

  GstElement* pipeline_ = nullptr;  // owned
  QPointer<media::VideoSurface> surface_;
  QPointer<QWidget> owner_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// The clip to play for a position: the last one whose start is at or before
// position, or clip 0 for a position before every start (starts need not
// ascend: the walk stops at the first start past the position).
int ChooseClip(const std::vector<int>& starts, int position);

class CClipPlayer {
 public:
  virtual ~CClipPlayer() = default;

  // Reads the index at path; false (and no clips) when it cannot be read.
  bool OpenIndex(const std::string& path);
  void PlayClip(int i);
  bool SetPos(int position);

  CFilePlayer file;
  CClipIndex index;
  std::vector<int> starts;
  QWidget* window = nullptr;  // not owned
  int left = 0, top = 0, right = 320, bottom = 240;
  std::string folder;
  bool first = true;
};

}  // namespace strovik
