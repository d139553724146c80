// Test-script actions of hair extraction and of the paint tools (see ScriptActions.h).
#include "framework/MDIFrameWnd.h"
#include "imagekit/CxImage.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/WinApp.h"
#include "workspace/dialogs/DlgColorSegment.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "workspace/charts/RangeSlider.h"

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

  // "drag x,y x,y ...": a left-button drag through the picture points (rows
  // from the top) in the current tool mode, a move every 4 pixels or so, as a
  // hand's drag on the design view does.
  AddScriptAction(QStringLiteral("drag"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    std::vector<QPoint> points;
    if (!ParsePoints(args, points) || points.empty()) {
      error = QStringLiteral("drag needs one or more points x,y");
      return false;
    }
    SendMouse(*view, QEvent::MouseButtonPress, points.front());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const QPoint a = points[i], b = points[i + 1];
      const int steps = std::max(1, std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) / 4);
      for (int k = 1; k <= steps; ++k) SendMouse(*view, QEvent::MouseMove, a + (b - a) * k / steps);
    }
    SendMouse(*view, QEvent::MouseButtonRelease, points.back());
    return true;
  });

  // "pixel x,y": traces "pixel\t<x>\t<y>\t<red>\t<green>\t<blue>" of the
  // current design window's photo at the picture point (rows from the top).
  AddScriptAction(QStringLiteral("pixel"), [](const QString& args, QString& error) {
    CHairRetrieveView* view = CurrentDesignView(error);
    if (!view) return false;
    std::vector<QPoint> points;
    if (view->GetDocument()->IsBusy()) {
      error = QStringLiteral("pixel: a command is running");
      return false;
    }
    CxImage* photo = view->GetDocument()->GetImage();
    if (!ParsePoints(args, points) || points.size() != 1 || !photo ||
        !photo->IsInside(points[0].x(), long(photo->GetHeight()) - 1 - points[0].y())) {
      error = QStringLiteral("pixel needs one point x,y of the photo");
      return false;
    }
    const RGBQUAD c = photo->GetPixelColor(points[0].x(), long(photo->GetHeight()) - 1 - points[0].y(), false);
    pel::trace("pixel", std::to_string(points[0].x()) + "\t" + std::to_string(points[0].y()) + "\t" +
                            std::to_string(c.rgbRed) + "\t" + std::to_string(c.rgbGreen) + "\t" +
                            std::to_string(c.rgbBlue));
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
