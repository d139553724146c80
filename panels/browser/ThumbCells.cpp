/*
 * Decides which files the browser lists and in what order, and turns a picture into a thumbnail
 * cell. FindType is the filter behind ListPictures, and NeighbourPicture steps through that same
 * list. For a cell, LoadCellPicture reads the file and MakeCell paints it into the rectangle
 * FitCell computes. Nothing is kept between calls, so each listing reads the folder again.
 */
#include "panels/browser/ThumbCells.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

int FindType(const QString& name) {
  const QString n = name.toLower();
  struct Ending {
    const char* text;
    int type;
  };
  // Order matters: "wbmp" is tested before "bmp".
  static const Ending endings[] = {
      {"wbmp", 9}, {"bmp", 1},  {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"png", 4},  {"ico", 5},
      {"tiff", 6}, {"tif", 6},  {"tga", 7},  {"pcx", 8},  {"wmf", 10}, {"emf", 10}, {"j2k", 11},
      {"jp2", 11}, {"j2c", 12}, {"jpc", 12}, {"pgx", 13}, {"pnm", 14}, {"pgm", 14}, {"ppm", 14},
      {"ras", 15},
  };
  for (const Ending& e : endings)
    if (n.endsWith(QLatin1String(e.text))) return e.type;
  return 0;
}

std::vector<BrowserFile> ListPictures(const QString& folder) {
  std::vector<BrowserFile> files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    if (FindType(name) != 0) files.push_back({name, name.toLower()});
  // Names that differ only in case compare equal and keep the order in which the folder delivered
  // them.
  std::stable_sort(files.begin(), files.end(), [](const BrowserFile& a, const BrowserFile& b) {
    return a.shown.toUtf8() < b.shown.toUtf8();
  });
  return files;
}

QString NeighbourPicture(const QString& path, int step) {
  const QFileInfo info(path);
  const std::vector<BrowserFile> files = ListPictures(info.path());
  const int count = static_cast<int>(files.size());
  const QString name = info.fileName();
  const auto own = std::find_if(files.begin(), files.end(), [&](const BrowserFile& f) { return f.name == name; });
  int index;
  if (own != files.end()) {
    // The list holds at least this file, so the range is valid. The last of 5 files with step 1
    // stays at index 4.
    index = std::clamp(static_cast<int>(own - files.begin()) + step, 0, count - 1);
  } else {
    const QByteArray key = name.toLower().toUtf8();
    const auto after = std::lower_bound(files.begin(), files.end(), key,
                                        [](const BrowserFile& f, const QByteArray& k) { return f.shown.toUtf8() < k; });
    // "after" is the first file sorting at or behind the missing name, so it is itself the next
    // one. With files a and c and b missing it is 1: step 1 gives c, step -1 gives a.
    index = static_cast<int>(after - files.begin()) + (step > 0 ? step - 1 : step);
    if (index < 0 || index >= count) return {};
  }
  return QDir(info.path()).filePath(files[index].name);
}

// A 400 x 300 picture has ratio 0.75 and becomes 76 x 57 at (2, 6). A 300 x 400 one has 1.33 and
// becomes 49 x 66 at (15, 2).
QRect FitCell(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const double ratio = double(height) / double(width);
  if (ratio > 66.0 / 76.0) {
    const int w = static_cast<int>(66.0 / ratio);
    return QRect((kCellWidth - w) / 2, 2, w, 66);
  }
  const int h = static_cast<int>(ratio * 76.0);
  return QRect(2, (kCellHeight - h) / 2, 76, h);
}

// A null picture gives the empty cell, which serves as placeholder.
QImage MakeCell(const QImage& picture) {
  QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
  cell.fill(QColor(150, 150, 150));
  QPainter painter(&cell);
  // Both corner points belong to the rectangle, so it is 76 x 66 and leaves a frame 2 pixels wide
  // on all sides.
  painter.fillRect(QRect(QPoint(2, 2), QPoint(77, 67)), Qt::white);
  if (!picture.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(FitCell(picture.width(), picture.height()), picture);
  }
  return cell;
}

QImage LoadCellPicture(const QString& path, int type) {
  if (type == 3) {
    // JPEG: let the decoder scale down while it decodes (far fewer pixels to make).
    QImageReader reader(path, "jpeg");
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0 && full.height() > 0) {
      // Aims at about twice the drawn size, so that the final smooth scaling has detail to work
      // with, and never enlarges. A 4000 x 3000 picture gets 0.04 and is decoded at 160 x 120.
      const double scale = std::min(1.0, 2.0 * kCellWidth / std::max(full.width(), full.height() * 76 / 66));
      reader.setScaledSize((QSizeF(full) * scale).toSize().expandedTo(QSize(1, 1)));
      QImage image = reader.read();
      if (!image.isNull()) return image;
    }
  }
  // Also the second try for a JPEG that the reader could not size or decode.
  CxImage image;
  if (!image.Load(QFile::encodeName(path).toStdString(), type)) return {};
  return ToQImage(image);
}

QString FindCompanion(const QString& folder, const QString& wanted) {
  const QDir dir(folder);
  if (QFileInfo(dir.filePath(wanted)).isFile()) return dir.filePath(wanted);
  // Sorting by name makes the choice repeatable when several entries differ only in case.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return {};
}
