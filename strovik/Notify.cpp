/*
 * Picks one output for each message, in a fixed order: the log file, a modal box, then standard
 * error.
 */
#include "strovik/Notify.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace strovik {

void ShowMessage(const std::string& text) {
  if (const char* log = std::getenv("STROVIK_MESSAGE_LOG"); log && *log) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", text.c_str());
      std::fclose(f);
    }
    // Reached even when the file did not open, so a set variable keeps a modal box from blocking
    // the run.
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace strovik
