#include "strovik/CRecordGraph.h"

#include "strovik/Filters.h"

#include <filesystem>

namespace strovik {

int CRecordGraph::BuildRecordGraph(int device, HWND owner, int width, int height, const std::string& path) {
  Teardown();
  owner_ = owner;
  if (!CreateGraph()) return E_FAIL;
  GstElement* split = nullptr;
  int r = BuildFront(device, width, height, &split, /*requireOverlay=*/true);
  if (r != S_OK) return r;
  AddVideoRenderer(owner);

  GstElement* tee = nullptr;
  HRESULT hr = FindFilterByName("Smart Tee", &tee);
  if (FAILED(hr)) return hr;
  if (!tee) return E_FAIL;
  gst_element_set_name(tee, "Smart Tee");
  const bool added = gst_bin_add(GST_BIN(pipeline_), tee);
  gst_object_unref(tee);
  if (!added) return E_FAIL;
  tee_ = tee;
  if (FAILED(hr = BranchTo(split, tee_, false))) return hr;

  // Output 0 is the capture output, output 1 the preview output.
  GstElement* capture = AddElement("queue", "Capture Queue");
  if (!capture) return E_FAIL;
  g_object_set(capture, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", 2 * GST_SECOND, nullptr);
  GstPad* out0 = gst_element_request_pad_simple(tee_, "src_%u");
  GstPad* in = gst_element_get_static_pad(capture, "sink");
  const bool linked = out0 && gst_pad_link(out0, in) == GST_PAD_LINK_OK;
  if (out0) gst_object_unref(out0);
  gst_object_unref(in);
  if (!linked) return E_FAIL;
  if (FAILED(hr = BranchTo(tee_, renderer_, true))) return hr;

  GstElement* codec = nullptr;
  if (FAILED(hr = FindCompressor(&codec, "DivX Codec", 0))) return hr;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(codec), "gop-size"))
    g_object_set(codec, "gop-size", 30, nullptr);
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(codec), "bitrate"))
    g_object_set(codec, "bitrate", 1500000L, nullptr);
  gst_object_unref(codec);
  GstElement* convert = AddElement("videoconvert", nullptr);
  GstElement* rate = AddElement("videorate", nullptr);
  if (!convert || !rate) return E_FAIL;
  if (FAILED(hr = ConnectFilters(capture, convert, 0, 0)) || FAILED(hr = ConnectFilters(convert, rate, 0, 0)) ||
      FAILED(hr = ConnectFilters(rate, codec, 0, 0)))
    return hr;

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
