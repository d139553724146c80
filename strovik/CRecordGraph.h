#pragma once
// The record graph: the preview's source, overlay and grabber, then the
// "Smart Tee" whose preview output goes to the video window and whose capture
// output is compressed to MPEG-4 (FourCC MP42) and written as an AVI file:
//
//   ... "Grab Split" ! queue ! "Smart Tee" (tee)
//   Smart Tee. (output 1) ! queue leaky ! appsink "Video Render"
//   Smart Tee. (output 0) ! queue ! videoconvert ! videorate
//       ! "DivX Codec" (avenc_msmpeg4v2) ! avimux "AVI Mux" ! filesink "File Writer"
//
// The file is complete after the next teardown, which sends end-of-stream
// through the graph first (an AVI gets its frame count and index only then).
#include "strovik/CCaptureGraph.h"

namespace strovik {

// BuildRecordGraph's result when the output file cannot be created or
// written (a folder that does not exist, no permission, a folder's name).
inline constexpr int kRecordFileNotWritable = E_ACCESSDENIED;

class CRecordGraph : public CCaptureGraph {
 public:
  // 0 when the graph runs; 1 when no device could be bound;
  // kRecordFileNotWritable when path cannot be written; else a failure code.
  int BuildRecordGraph(int device, HWND owner, int width, int height, const std::string& path);
};

}  // namespace strovik
