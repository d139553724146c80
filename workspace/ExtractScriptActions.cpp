// Test-script actions of hair extraction (see ScriptActions.h).
#include "framework/MDIFrameWnd.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"
#include "workspace/DlgColorSegment.h"
#include "workspace/ProcessDoc.h"
#include "workspace/ProcessView.h"
#include "workspace/RangeSlider.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

CHairRetrieveView* CurrentDesignView(QString& error) {
  CWinApp* app = AfxGetApp();
  auto* view = app && app->m_pMainWnd ? dynamic_cast<CHairRetrieveView*>(app->m_pMainWnd->GetActiveView()) : nullptr;
  if (!view || !view->GetDocument()) error = QStringLiteral("no design window");
  return view && view->GetDocument() ? view : nullptr;
}

// A mouse event of the left button at a picture point, sent to the canvas.
void SendMouse(CHairRetrieveView& view, QEvent::Type type, const QPoint& picture) {
  QWidget* canvas = view.GetCanvas();
  QPoint origin(0, 0);
  if (!view.GetDocument()->IsStretch()) {
    const POINT offset = view.GetImageOffset();
    origin = QPoint(int(offset.x), int(offset.y)) - view.GetScrollPosition();
  }
  const QPointF at(view.ImageToClient(picture) - origin);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &e);
}

bool ParsePoints(const QString& args, std::vector<QPoint>& points) {
  for (const QString& pair : args.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList xy = pair.split(QLatin1Char(','));
    bool okX = false, okY = false;
    if (xy.size() != 2) return false;
    points.emplace_back(xy[0].toInt(&okX), xy[1].toInt(&okY));
    if (!okX || !okY) return false;
  }
  return true;
}

}  // namespace

namespace pel {

void RegisterExtractScriptActions() {
  // "polygon x,y x,y ...": draws a free polygon through the picture points
  // (rows from the top) with the select tool, as a mouse drag does (a point
  // every 4 pixels or so); traces "polygon\t<point count>".
  AddScriptAction(QStringLiteral("polygon"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    std::vector<QPoint> points;
    if (!ParsePoints(args, points) || points.size() < 3) {
      error = QStringLiteral("polygon needs three or more points x,y");
      return false;
    }
    view->GetDocument()->SetToolMode(TOOL_SELECT);
    SendMouse(*view, QEvent::MouseButtonPress, points.front());
    // A hand's drag: a move every few pixels along each edge.
    for (size_t i = 0; i < points.size(); ++i) {
      const QPoint a = points[i], b = i + 1 < points.size() ? points[i + 1] : points[i];
      const int steps = std::max(1, std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) / 4);
      for (int k = 0; k < steps; ++k)
        SendMouse(*view, QEvent::MouseMove, a + (b - a) * k / steps);
    }
    SendMouse(*view, QEvent::MouseMove, points.back());
    SendMouse(*view, QEvent::MouseButtonRelease, points.back());
    pel::trace("polygon", std::to_string(view->GetDocument()->Selection().size()));
    return true;
  });

  // "click x,y": a left click of the current tool at the picture point (rows
  // from the top), as the mouse gives it.
  AddScriptAction(QStringLiteral("click"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    std::vector<QPoint> points;
    if (!ParsePoints(args, points) || points.size() != 1) {
      error = QStringLiteral("click needs one point x,y");
      return false;
    }
    SendMouse(*view, QEvent::MouseButtonPress, points.front());
    SendMouse(*view, QEvent::MouseButtonRelease, points.front());
    return true;
  });

  // "pickcolor x,y": the hair colour command, then a click at the picture point.
  AddScriptAction(QStringLiteral("pickcolor"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    std::vector<QPoint> points;
    if (!ParsePoints(args, points) || points.size() != 1) {
      error = QStringLiteral("pickcolor needs one point x,y");
      return false;
    }
    view->OnHairFromColor();
    SendMouse(*view, QEvent::MouseButtonPress, points.front());
    SendMouse(*view, QEvent::MouseButtonRelease, points.front());
    return true;
  });

  // "colorrange [l,u l,u l,u] ok|cancel": sets the open colour-range
  // dialog's three ranges (when given), traces them and closes the dialog.
  AddScriptAction(QStringLiteral("colorrange"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    CDlgColorSegment* dialog = view->GetDocument()->GetColorSegmentDialog();
    if (!dialog) {
      error = QStringLiteral("no colour-range dialog");
      return false;
    }
    QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString close = words.isEmpty() ? QString() : words.takeLast();
    std::vector<QPoint> ranges;
    if ((close != QLatin1String("ok") && close != QLatin1String("cancel")) ||
        !ParsePoints(words.join(QLatin1Char(' ')), ranges) || (!ranges.empty() && ranges.size() != 3)) {
      error = QStringLiteral("colorrange needs three ranges low,high (or none) and ok or cancel");
      return false;
    }
    for (size_t k = 0; k < ranges.size(); ++k) dialog->GetSlider(int(k))->SetRange(ranges[k].x(), ranges[k].y());
    if (!ranges.empty()) dialog->OnRangeChanged(2);
    std::string text;
    for (int k = 0; k < 3; ++k)
      text += (k ? "\t" : "") + std::to_string(dialog->GetLower(k)) + "," + std::to_string(dialog->GetUpper(k));
    pel::trace("colorrange", text);
    if (close == QLatin1String("ok"))
      dialog->accept();
    else
      dialog->reject();
    return true;
  });
}

}  // namespace pel
