/*
 * Lets a test script press a result bar button: the registered handler parses the command number,
 * finds the bar among the application's widgets and triggers the action whose data holds that
 * number.
 */
#include "panels/result/ResultBarScriptActions.h"

#include "framework/Script.h"
#include "panels/result/HairResultExplorer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace pel {

void RegisterResultBarScriptActions() {
  AddScriptAction(QStringLiteral("resultbar"), [](const QString& arg, QString& error) {
    bool ok = false;
    const int command = arg.toInt(&ok);
    if (!ok) {
      error = QStringLiteral("resultbar needs a button's command number");
      return false;
    }
    // Only the first bar found is searched; if it lacks the command, no other bar is tried.
    for (QWidget* w : QApplication::allWidgets()) {
      auto* bar = dynamic_cast<CHairResultExplorer*>(w);
      if (!bar) continue;
      for (QAction* action : bar->findChildren<QAction*>()) {
        if (action->data().toInt() != command) continue;
        action->trigger();
        // Runs the events the trigger queued before the script gets its result.
        QCoreApplication::processEvents();
        return true;
      }
      error = QStringLiteral("the result bar has no button %1").arg(command);
      return false;
    }
    error = QStringLiteral("no result bar");
    return false;
  });
}

}  // namespace pel
