#pragma once
// The component's message boxes.
//
// With STROVIK_MESSAGE_LOG set to a file name, each message is appended to
// that file as one line instead of being shown (scripted runs and tests).
// Otherwise a modal box with an OK button is shown when the host process has
// a QApplication, else the text goes to standard error.
#include <string>

namespace strovik {

void ShowMessage(const std::string& text);

// The fixed texts.
inline constexpr const char* kMsgCaptureFailed = "视频采集失败，可能被其他应用程序占用";
inline constexpr const char* kMsgBadRecordFolder = "视频保存的路径设置不正确";
// Followed by the file's path.
inline constexpr const char* kMsgFileNotWritable = "无法写入影像文件：";
inline constexpr const char* kMsgStillFailed = "抓图失败，图片没有保存";
inline constexpr const char* kMsgNoOverlay = "ERROR - Can not add add string filter to graph!";
inline constexpr const char* kMsgWrongDeviceEnum = "Wrong SysDevEnum";

}  // namespace strovik
