#pragma once
// The acquisition dialogs: the source chooser and the capture dialog.
#include "scan/SaneDevice.h"
#include "scan/Twain.h"

#include <QDialog>

#include <string>
#include <vector>

class CTwain;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pel::scan {

// "Select Source", through the prompt service (a script answers with a
// device's name): the devices as "vendor model (name)"; chosen is preselected
// and becomes the pick. False when cancelled.
bool ChooseSource(const std::vector<DeviceInfo>& devices, std::string& chosen);

// "Capture": mode, resolution and source of the open source; Scan transfers
// with them (the dialog stays open), Cancel stops a scan under way, Close
// stops it too and closes.
class CCaptureDialog : public QDialog {
public:
  CCaptureDialog(CTwain& twain, QWidget* parent);
  // The values the controls hold, in the order of the options.
  OptionValues Values() const;
  void Scan();

protected:
  void reject() override;

private:
  void SetScanning(bool scanning);

  CTwain& m_twain;
  std::vector<std::pair<std::string, QComboBox*>> m_controls;
  QPushButton* m_scan = nullptr;
  QPushButton* m_cancel = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_state = nullptr;
  int m_pages = 0;
};

}  // namespace pel::scan
