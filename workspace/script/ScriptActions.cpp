/*
 * Adds the workspace's test-script actions: the print, extract and settings groups through their
 * own registrars, and wait directly. The wait action fails when there is no main window or when
 * the document's command outlasts the limit.
 */
#include "workspace/script/ScriptActions.h"

#include "workspace/view/DesignPrinting.h"
#include "framework/MDIFrameWnd.h"
#include "framework/Trace.h"
#include "workspace/document/ProcessDoc.h"
#include "framework/Script.h"
#include "framework/WinApp.h"

#include <QApplication>
#include <QCoreApplication>

namespace pel {

void RegisterWorkspaceScriptActions() {
  designprint::RegisterScriptActions();
  RegisterExtractScriptActions();
  RegisterSettingsScriptActions();
  AddScriptAction(QStringLiteral("wait"), [](const QString&, QString& error) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd) {
      error = QStringLiteral("no main window");
      return false;
    }
    // With no active document, or one of another type, the cast gives null and wait succeeds
    // without waiting.
    auto* doc = dynamic_cast<CProcessDoc*>(app->m_pMainWnd->GetActiveDocument());
    if (doc && !doc->WaitUntilIdle(60000)) {
      error = QStringLiteral("the command did not finish");
      return false;
    }
    // Deliver the finished command's queued updates.
    QCoreApplication::processEvents();
    return true;
  });
}

}  // namespace pel
