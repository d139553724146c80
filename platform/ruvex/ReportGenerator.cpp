/*
 * Holds one page template in m_container and turns it into printed pages. A load fills the
 * container, callers then set texts, grid rows and pictures on its objects, and Print draws page
 * after page through PrintPage. A page shows what the objects hold at the moment it is drawn.
 * PrintImageList relies on this and refills the picture objects just before each page.
 */
#include "ruvex/ReportGenerator.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

bool CReportGenerator::Load(const QString& path) {
  // The old objects and error go before the load starts, and m_loaded turns true only after
  // success. GetPageCount therefore gives 0 after a failed load, and PrintPage then draws nothing.
  m_container.Clear();
  m_loaded = false;
  m_error.clear();
  if (!m_container.LoadFile(path, &m_error)) return false;
  m_loaded = true;
  return true;
}

bool CReportGenerator::LoadFromBytes(const QByteArray& bytes) {
  m_container.Clear();
  m_loaded = false;
  m_error.clear();
  if (!m_container.LoadFromBytes(bytes, &m_error)) return false;
  m_loaded = true;
  return true;
}

QString CReportGenerator::GetObjectName(int index) const {
  const CDiagramEntity* e = m_container.GetAt(index);
  return e ? e->GetName() : QString();
}

int CReportGenerator::GetObjectType(int index) const {
  const CDiagramEntity* e = m_container.GetAt(index);
  return e ? e->GetType() : 0;
}

namespace {
// Calls fn for every object of type T with that name; returns how many.
template <typename T, typename Fn>
int ForEachNamed(const CDiagramEntityContainer& container, const QString& name, Fn fn) {
  int count = 0;
  for (int i = 0; i < container.GetSize(); ++i) {
    // The cast also accepts classes derived from T. Names need not be unique: each match is
    // changed and counted, and 0 tells the caller that nothing matched.
    auto* object = dynamic_cast<T*>(container.GetAt(i));
    if (object && object->GetName() == name) {
      fn(*object);
      ++count;
    }
  }
  return count;
}
}  // namespace

int CReportGenerator::SetFieldText(const QString& name, const QString& text) {
  return ForEachNamed<CReportEntityLabel>(m_container, name, [&](CReportEntityLabel& l) { l.SetText(text); });
}

int CReportGenerator::GetGridColumnCount(int index) const {
  const auto* grid = dynamic_cast<const CReportEntityGrid*>(m_container.GetAt(index));
  return grid ? grid->GetColumnCount() : 0;
}

int CReportGenerator::SetGridRows(const QString& name, const QStringList& rows) {
  return ForEachNamed<CReportEntityGrid>(m_container, name, [&](CReportEntityGrid& g) { g.SetRows(rows); });
}

int CReportGenerator::GetPictureCount() const {
  int count = 0;
  for (int i = 0; i < m_container.GetSize(); ++i)
    if (m_container.GetAt(i)->GetType() == ruvex::TYPE_PICTURE) ++count;
  return count;
}

void CReportGenerator::SetAllPictures(const QImage& image) {
  for (int i = 0; i < m_container.GetSize(); ++i)
    if (auto* picture = dynamic_cast<CReportEntityPicture*>(m_container.GetAt(i))) picture->SetImage(image);
}

int CReportGenerator::FillPicturesFromList(int page, const QStringList& paths) {
  const qsizetype k = GetPictureCount();
  // Index of the page's first file: with k = 2, page 3 starts at file 4 and takes files 4 and 5. A
  // page below 1 counts as page 1.
  qsizetype next = std::max(0, page - 1) * k;
  int failed = 0;
  for (int i = 0; i < m_container.GetSize(); ++i) {
    auto* picture = dynamic_cast<CReportEntityPicture*>(m_container.GetAt(i));
    if (!picture) continue;
    // Cleared first, so a field without a file of its own does not keep the picture of the page
    // before.
    picture->ClearImage();
    // Read no larger than the field needs at 600 dots per inch.
    const QRect r = picture->GetRect();
    // A field whose longer side is 30 pixels in a 96 dpi template gives 30 * 600 / 96 = 187, which
    // is raised to 256.
    const int maxSide = std::clamp(std::max(r.width(), r.height()) * 600 / m_container.GetHeader().dpi, 256,
                                   CReportEntityPicture::kDefaultMaxSide);
    if (next < paths.size() && !picture->SetImageFile(paths[next], maxSide)) ++failed;
    ++next;
  }
  return failed;
}

int CReportGenerator::GetListPageCount(int files, int picturesPerPage) {
  if (picturesPerPage <= 0) return 0;
  // Rounds up: 7 files at 3 per page give (7 + 2) / 3 = 3 pages. An empty list still gives one
  // page.
  return std::max(1, (std::max(0, files) + picturesPerPage - 1) / picturesPerPage);
}

void CReportGenerator::PrintPage(int page, QPainter& painter, const QRectF& paper, double dotsPerInch) const {
  const int pages = GetPageCount();
  if (pages <= 0 || page < 1 || dotsPerInch <= 0) return;
  ruvex::CDrawContext ctx;
  ctx.origin = paper.topLeft();
  ctx.templateDpi = m_container.GetHeader().dpi;
  // Device pixels per template pixel, such as 600 / 96 = 6.25.
  ctx.scale = dotsPerInch / ctx.templateDpi;
  m_container.DrawPage(painter, ctx, (page - 1) % pages + 1);
}

bool CReportGenerator::Print(QPrinter& printer, int fromPage, int toPage, const std::function<void(int)>& preparePage,
                             QString* error) const {
  if (!m_loaded) {
    *error = QStringLiteral("no template is loaded");
    return false;
  }
  if (fromPage < 1 || toPage < fromPage) {
    *error = QStringLiteral("no pages to print (%1 to %2)").arg(fromPage).arg(toPage);
    return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    *error = QStringLiteral("the printer could not be started");
    return false;
  }
  const int dpi = printer.resolution();
  const QPageLayout layout = printer.pageLayout();
  const QRect full = layout.fullRectPixels(dpi);
  // Template coordinates run from the paper's edge; without full-page mode the
  // painter's origin is the printable area's corner.
  QPointF paperCorner(0, 0);
  // If the printable area starts at (100, 100) on the paper, the paper's corner is at (-100, -100)
  // for the painter.
  if (!printer.fullPage()) paperCorner = QPointF(full.topLeft() - layout.paintRectPixels(dpi).topLeft());
  const QRectF paper(paperCorner, QSizeF(full.size()));
  for (int page = fromPage; page <= toPage; ++page) {
    // begin() has already opened the first page, so newPage is needed only from the second one on.
    if (page > fromPage && !printer.newPage()) {
      *error = QStringLiteral("the printer refused page %1").arg(page);
      return false;  // the painter ends the job on the way out
    }
    if (preparePage) preparePage(page);
    PrintPage(page, painter, paper, dpi);
  }
  if (!painter.end()) {
    *error = QStringLiteral("the print job could not be finished");
    return false;
  }
  return true;
}

bool CReportGenerator::PrintImageList(QPrinter& printer, const QStringList& paths, QString* error) {
  const int perPage = GetPictureCount();
  // The count is also 0 when nothing is loaded, hence the two messages. Past this check perPage is
  // positive, so at least one page is printed.
  if (perPage == 0) {
    *error = m_loaded ? QStringLiteral("the template has no picture field") : QStringLiteral("no template is loaded");
    return false;
  }
  const int pages = GetListPageCount(static_cast<int>(paths.size()), perPage);
  return Print(printer, 1, pages, [&](int page) { FillPicturesFromList(page, paths); }, error);
}
