#pragma once
#include <gst/video/colorbalance.h>
// The component's windows: the device choice, the popup that holds the video
// of the capture and playback objects, the (hidden) settings dialog, and the
// device's property and format pages.
#include "media/Devices.h"

#include <QDialog>
#include <QWidget>

#include <comrt/Types.h>

#include <string>
#include <vector>

class QButtonGroup;
class QListWidget;

namespace strovik {

class CCaptureGraph;
class CClipPlayer;

// Re-fits the player's video to a window client size (the player's file).
void RefitPlayer(CClipPlayer* player, int width, int height);

// Dialog-unit sizes of the templates, in pixels (2 pixels a unit each way).
inline constexpr int DluToPixels(int dlu) { return dlu * 2; }

// "选择视频输入": the device names in the given order, item 0 selected.
class CDeviceSelectDlg : public QDialog {
 public:
  CDeviceSelectDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  // The selection at OK (-1 when none); 0 before.
  int ChosenIndex() const { return chosen_; }
  QListWidget* List() const { return list_; }
  void accept() override;

 private:
  QListWidget* list_;  // control 214
  int chosen_ = 0;
};

// The popup window holding the video; on a resize the video is re-fitted by
// the capture engine or the player, whichever is set.
class CVideoWindowDlg : public QWidget {
 public:
  CVideoWindowDlg();
  CCaptureGraph* engine = nullptr;  // not owned
  CClipPlayer* player = nullptr;    // not owned
  // The window id the engines take as owner.
  HWND Handle();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// "视频设置": size, quality and sound choices (nothing reads them) and the
// device's property pages behind button 216 "采集设置".
class CVideoSettingsDlg : public QDialog {
 public:
  CVideoSettingsDlg();
  CCaptureGraph* engine = nullptr;  // not owned
  int sizeChoice = 2;               // 0 352x288, 1 640x480, 2 1280x1024
  int soundChoice = 0;              // 0 record, 1 do not record
  int qualityChoice = 1;            // 0 normal, 1 better, 2 best
  void accept() override;           // takes the choices from the buttons

 private:
  QButtonGroup* size_;
  QButtonGroup* sound_;
  QButtonGroup* quality_;
};

// The device's own page: its name and properties, and the picture controls
// the running device offers (brightness, contrast, saturation, hue and the
// others its driver has) as sliders that change the live picture at once.
// Cancel puts back the values the controls had when the page opened.
// balance: the running device's colour-balance element, or NULL when the
// device has none or no picture runs (then the page says why nothing can be
// adjusted).
class CDevicePropertiesDlg : public QDialog {
 public:
  CDevicePropertiesDlg(const media::VideoDevice& device, bool running, GstColorBalance* balance,
                       QWidget* parent = nullptr);
  ~CDevicePropertiesDlg() override;
  void reject() override;

 private:
  GstColorBalance* balance_ = nullptr;  // referenced
  std::vector<std::pair<GstColorBalanceChannel*, int>> initial_;  // channels referenced
};

// The capture format page: the sizes the device offers (for a device of any
// size, the three usual ones), the current size selected.
class CFormatPropertiesDlg : public QDialog {
 public:
  CFormatPropertiesDlg(const media::VideoDevice& device, int width, int height, QWidget* parent = nullptr);
  int ChosenWidth() const;
  int ChosenHeight() const;
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
  std::vector<std::pair<int, int>> sizes_;
};

}  // namespace strovik
