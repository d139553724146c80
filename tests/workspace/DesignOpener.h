#pragma once
// A photo file opened as File > Open does it: the design template makes the
// document and its window from the file, and the window's first frame is
// painted. Shared by the benchmarks that start from an opened photo.
#include "tests/workspace/WorkspaceTestSupport.h"

#include <QImage>
#include <QPainter>

namespace wstest {

struct Opener {
  DesignTemplate design;
  QImage frame;
  CProcessDoc* Open(const QString& path) {
    CProcessDoc* doc = design.Open(path);
    if (!doc) return nullptr;
    auto* view = dynamic_cast<CProcessView*>(doc->GetViews().front());
    const QSize size = view->GetCanvas()->size();
    if (frame.size() != size) frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    view->DrawPhoto(painter);
    return doc;
  }
};

}  // namespace wstest
