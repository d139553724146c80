/*
 * Registers the workspace's script actions, each a function that returns true or fills in an error
 * text and returns false. "wait" pumps the event loop while the active document is busy, and
 * "tryon" passes a list position to the hair library list as a double click. Both process pending
 * events before they report success.
 */
#include "ScriptActions.h"

#include "DesignPrinting.h"
#include "MDIFrameWnd.h"
#include "HairThumbView.h"
#include "ProcessDoc.h"
#include "Script.h"
#include "WinApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace pel {

void RegisterWorkspaceScriptActions() {
  designprint::RegisterScriptActions();
  AddScriptAction(QStringLiteral("wait"), [](const QString&, QString& error) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd) {
      error = QStringLiteral("no main window");
      return false;
    }
    // With no active CProcessDoc there is nothing to wait for, and the action succeeds.
    auto* doc = dynamic_cast<CProcessDoc*>(app->m_pMainWnd->GetActiveDocument());
    const QDeadlineTimer deadline(60000);
    while (doc && doc->IsBusy() && !deadline.hasExpired()) {
      // Events must keep running here so that queued updates from the command can arrive; the
      // short sleep keeps the loop from spinning.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(5);
    }
    if (doc && doc->IsBusy()) {
      error = QStringLiteral("the command did not finish");
      return false;
    }
    // Deliver the finished command's queued updates.
    QCoreApplication::processEvents();
    return true;
  });

  AddScriptAction(QStringLiteral("tryon"), [](const QString& args, QString& error) {
    bool ok = false;
    const int index = args.trimmed().toInt(&ok);
    if (!ok || index < 0) {
      error = QStringLiteral("tryon needs a hairstyle's position in the list");
      return false;
    }
    // The first hair list found among the widgets decides the outcome, even if the index is past
    // its end.
    for (QWidget* w : QApplication::allWidgets()) {
      auto* list = dynamic_cast<CHairThumbViewerView*>(w);
      if (!list) continue;
      if (index >= static_cast<int>(list->Shown().size())) {
        error = QStringLiteral("no hairstyle at %1").arg(index);
        return false;
      }
      list->OnDblclk(index);
      QCoreApplication::processEvents();
      return true;
    }
    error = QStringLiteral("no hair library list");
    return false;
  });
}

}  // namespace pel
