#pragma once
// Files dragged onto a window that opens them (the design view, the hair
// list): file URLs are taken, a drag out of a thumbnail view is refused.
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace pel {

// The drag format (a MIME type) that marks data dragged out of a thumbnail view.
inline constexpr const char* kThumbnailDragFormat = "application/x-Fennacord_3BCFE9D1_6D61_4cb6_9D0B_3BB3F643CA82";

// True when the data names at least one local file and does not come from a
// thumbnail view.
inline bool IsFileDrop(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->hasFormat(QString::fromLatin1(kThumbnailDragFormat))) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// Answers a drag entering, moving over or dropped on such a window: a copy of files, or
// refused. Returns whether it was accepted.
inline bool AnswerFileDrag(QDropEvent* event) {
  if (!IsFileDrop(event->mimeData())) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace pel
