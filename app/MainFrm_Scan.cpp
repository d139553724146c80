// CMainFrame: the scanner and camera commands, on the frame's CTwain base.
#include "app/MainFrm.h"

#include "framework/Prompt.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/Wait.h"

#include <QStringList>

#include <memory>

// [base CTwain] One scanned picture: a new design window "Captured Image <n>".
void CMainFrame::CopyImage(const QImage& picture, const pel::scan::ImageInfo&) { CopyImage(picture); }

// private: Select Source (32824), Capture (32825) and the script action "scan".
void CMainFrame::RegisterScanCommands() {
  // The scanner library starts with the first scanner command, not with the
  // program: looking for devices can take a while on a network.
  OnCommand(ID_SELECT_SOURCE, [this] {
    if (InitTwain(this)) SelectSource();
  });
  OnCommand(ID_CAPTURE, [this] { Acquire(-1); });

  // "scan [device;]name=value;...": a capture without the dialog from the
  // device named (else the selected or first one), with the options given,
  // waiting until its pictures are open. Traces "scan\t<status text>".
  // "scanstart ..." starts the same capture and returns once its first
  // picture has its window, the scan going on; its end is traced the same way.
  const auto scan = [this](const QString& arg, bool wait) {
    pel::scan::OptionValues options;
    std::string device;
    for (const QString& part : arg.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const int eq = part.indexOf(QLatin1Char('='));
      if (eq < 0)
        device = part.trimmed().toStdString();
      else
        options.emplace_back(part.left(eq).trimmed().toStdString(), part.mid(eq + 1).trimmed().toStdString());
    }
    if (!InitTwain(this) || !OpenSource(device.empty() ? nullptr : &device)) {
      pel::MessageBox(pel::scan::kNoDeviceMessage, pel::MB_OK);
      pel::trace("scan", "no device");
    } else if (wait) {
      Transfer(options);
      pel::trace("scan", GetStatusText());
    } else {
      auto ended = std::make_shared<bool>(false);
      const size_t windows = GetChildFrames().size();
      StartTransfer(options, [this, ended](bool) {
        *ended = true;
        pel::trace("scan", GetStatusText());
      });
      pel::WaitUntil([&] { return *ended || GetChildFrames().size() != windows; }, pel::kWaitForever);
    }
    return true;
  };
  pel::AddScriptAction(QStringLiteral("scan"), [scan](const QString& arg, QString&) { return scan(arg, true); });
  pel::AddScriptAction(QStringLiteral("scanstart"), [scan](const QString& arg, QString&) { return scan(arg, false); });
}
