#include "strovik/CRecordGraph.h"

#include "strovik/Filters.h"

#include <cstdio>
#include <filesystem>

namespace strovik {
namespace {

// Whether path can be created or written; a file made by the check goes again.
bool CanWriteFile(const std::string& path) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  std::FILE* f = std::fopen(path.c_str(), "ab");  // never truncates an existing file
  if (!f) return false;
  std::fclose(f);
  if (!existed) std::filesystem::remove(path, ec);
  return true;
}

}  // namespace

int CRecordGraph::BuildRecordGraph(int device, HWND owner, int width, int height, const std::string& path) {
  Teardown();
  if (!CanWriteFile(path)) return kRecordFileNotWritable;
  owner_ = owner;
  if (!CreateGraph()) return E_FAIL;
  GstElement* split = nullptr;
  int r = BuildFront(device, width, height, &split, /*requireOverlay=*/true);
  if (r != S_OK) return r;
  AddVideoRenderer(owner);

  HRESULT hr = AddSmartTee(split, /*viaQueue=*/true);
  if (FAILED(hr)) return hr;
  // Output 0 is the capture output, output 1 the preview output.
  GstElement* codec = AddEncoderBranch("Capture Queue", EncoderFeed::File);
  if (!codec) return E_FAIL;
  if (FAILED(hr = BranchTo(tee_, renderer_, true))) return hr;

  muxer_ = AddElement("avimux", "AVI Mux");
  GstElement* writer = AddElement("filesink", "File Writer");
  if (!muxer_ || !writer) return E_FAIL;
  g_object_set(writer, "location", path.c_str(), nullptr);
  GstPad* video = gst_element_request_pad_simple(muxer_, "video_%u");
  if (!video) return E_FAIL;
  gst_object_unref(video);
  if (FAILED(hr = ConnectFilters(codec, muxer_, 0, 0)) || FAILED(hr = ConnectFilters(muxer_, writer, 0, 0))) return hr;

  GetPin(tee_, &currentPin_, kPinOutput, 1);
  SetFormatAndWindow(owner, width, height);
  // A file that cannot be created stops the writer here: the build fails.
  // The writer may have created the file before another element failed to
  // start: a file this build made and never recorded into goes again.
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  if (FAILED(hr = StartAndWait())) {
    if (!existed && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return hr;
  }
  ReadActualSize();
  if (currentPin_) gst_object_unref(currentPin_);
  currentPin_ = nullptr;
  return 0;
}

}  // namespace strovik
