// The page-layout editor with a template of 1,000 objects:
// - a full repaint of the editor's view into a picture, against bare QPainter
//   calls drawing the same shapes into a picture of the same size (goal: within 1.5 x);
// - dragging one object with mouse events, each followed by the repaint of the
//   view: the longest frame (goal: 16 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/BenchRatio.h"
#include "ruvex/DiagramClipboardHandler.h"
#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/ReportEditor.h"
#include "ruvex/ReportEntities.h"

namespace {

constexpr int kObjects = 1000;
const QSize kPage(800, 1000);
const QSize kView(820, 1020);  // the whole page visible at zoom 1

// Boxes, ellipses, lines and labels with text spread over the page, in a
// fixed pseudo-random layout.
void FillTemplate(CDiagramEntityContainer& data) {
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int i = 0; i < kObjects; ++i) {
    const int x = next(kPage.width() - 120), y = next(kPage.height() - 40);
    const QRect r(QPoint(x, y), QPoint(x + 20 + next(100), y + 10 + next(30)));
    std::unique_ptr<CDiagramEntity> e;
    switch (i % 4) {
      case 0: {
        auto box = std::make_unique<CReportEntityBox>();
        box->SetFill(QColor(next(256), next(256), next(256)));
        e = std::move(box);
        break;
      }
      case 1: e = std::make_unique<CReportEntityEllipse>(); break;
      case 2: e = std::make_unique<CReportEntityLine>(); break;
      default: {
        auto label = std::make_unique<CReportEntityLabel>();
        label->SetText(QStringLiteral("Label %1").arg(i));
        e = std::move(label);
      }
    }
    e->SetRect(r);
    e->SetName(QStringLiteral("o%1").arg(i));
    data.Add(std::move(e));
  }
  data.SetModified(false);
}

struct Scene {
  CDiagramClipboardHandler clipboard;
  CDiagramEntityContainer data{&clipboard};
  CReportEditor editor;
  Scene() {
    FillTemplate(data);
    editor.Create(nullptr, QRect(QPoint(0, 0), kView), &data);
    editor.SetVirtualSize(kPage);
    editor.SetZoom(1.0);
    editor.ShowGrid(false);
    editor.Reset();
  }
};

void BM_EditorFullRepaint(benchmark::State& state) {
  Scene scene;
  QImage image(scene.editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    scene.editor.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_EditorFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page with plain QPainter calls: background, then each shape with
// its pen, brush and font set directly.
void BM_BareQPainter(benchmark::State& state) {
  Scene scene;  // the same objects, only read here
  QImage image(scene.editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::darkGray);
    p.fillRect(QRect(QPoint(0, 0), kPage), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < scene.data.GetSize(); ++i) {
      const CDiagramEntity* e = scene.data.GetAt(i);
      const QRect r = e->GetRect();
      const QRectF rf(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
      switch (e->GetType()) {
        case ruvex::TYPE_BOX: {
          const auto* box = static_cast<const CReportEntityBox*>(e);
          p.setPen(QPen(box->GetPen().color, box->GetPen().width));
          p.setBrush(box->GetFill());
          p.drawRect(rf);
          break;
        }
        case ruvex::TYPE_ELLIPSE:
          p.setPen(QPen(Qt::black, 1));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(rf);
          break;
        case ruvex::TYPE_LINE:
          p.setPen(QPen(Qt::black, 1));
          p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
          break;
        default: {
          const auto* label = static_cast<const CReportEntityLabel*>(e);
          QFont font(QStringLiteral("Liberation Sans"));
          font.setPixelSize(13);
          p.setFont(font);
          p.setPen(label->GetColor());
          p.drawText(rf, static_cast<int>(label->GetAlignment()), label->GetText());
        }
      }
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BareQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

double g_longestFrameMs = 0;

void SendMouse(QWidget* vp, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &event);
}

// One drag of an object across the page: the press and 60 mouse moves, each
// followed by the repaint of what it changed, as the window system would ask for it.
void BM_DragOneObject(benchmark::State& state) {
  Scene scene;
  QWidget* vp = scene.editor.viewport();
  QImage image(vp->size(), QImage::Format_ARGB32_Premultiplied);
  // Press on the middle of a box near the top-left of the page.
  int target = -1;
  for (int i = 0; i < scene.data.GetSize() && target < 0; ++i)
    if (scene.data.GetAt(i)->GetType() == ruvex::TYPE_BOX) target = i;
  // The window's first full paint is no frame of a drag.
  QCoreApplication::processEvents();
  double longest = 0;
  for (auto _ : state) {
    const QPoint start = scene.data.GetAt(target)->GetRect().center();
    for (int step = 0; step <= 60; ++step) {
      QElapsedTimer timer;
      timer.start();
      if (step == 0)
        SendMouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
      else
        SendMouse(vp, QEvent::MouseMove, start + QPoint(step * 5, step * 7), Qt::NoButton, Qt::LeftButton);
      // The pending update region, painted as the window system would.
      QCoreApplication::processEvents();
      longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    SendMouse(vp, QEvent::MouseButtonRelease, start + QPoint(300, 420), Qt::LeftButton, Qt::NoButton);
    scene.editor.Undo();
    QCoreApplication::processEvents();
  }
  state.counters["longest_frame_ms"] = longest;
  g_longestFrameMs = std::max(g_longestFrameMs, longest);
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_DragOneObject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "editor full repaint / bare QPainter, 1000 objects", "BM_EditorFullRepaint/real_time",
                         "BM_BareQPainter/real_time", 1.5);
  if (g_longestFrameMs > 0) {
    const double ratio = g_longestFrameMs / 16.0;
    std::printf("longest drag frame / 16 ms: %.2f x (%.2f ms, goal within 1 x) %s\n", ratio, g_longestFrameMs,
                ratio <= 1.0 ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}
