// EMF reading for the kit: libemf2svg turns the records into SVG, Qt SVG draws
// it on a white picture.
#include <QByteArray>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include "imagekit/CodecUtil.h"
#include "imagekit/CxImageQt.h"

namespace {

bool DecodeEmf(const BYTE* data, size_t size, CxImage& img) {
  // Qt draws text (fonts) only inside a running GUI application.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return cxcodec::Fail(img, "EMF: metafiles can only be drawn inside the program");
  // Header: bounds (device units) at 8, frame (0.01 mm) at 24; size at 48.
  cxcodec::Reader r(data, size);
  r.seek(4);
  const DWORD headerSize = r.u32le();
  r.seek(48);
  const DWORD total = r.u32le();
  if (!r.ok() || headerSize < 88 || headerSize > size || total < headerSize)
    return cxcodec::Fail(img, "EMF: invalid header");
  // The converter walks the records; give it only the bytes the file has.
  std::vector<char> copy(data, data + size);
  generatorOptions options{};
  char ns[] = "";
  options.nameSpace = ns;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  char* svg = nullptr;
  size_t svgLength = 0;
  const int ok = emf2svg(copy.data(), copy.size(), &svg, &svgLength, &options);
  const QByteArray text = (svg && svgLength) ? QByteArray(svg, qsizetype(svgLength)) : QByteArray();
  std::free(svg);
  if (!ok || text.isEmpty()) return cxcodec::Fail(img, "EMF: cannot convert the metafile");
  QSvgRenderer renderer(text);
  if (!renderer.isValid()) return cxcodec::Fail(img, "EMF: cannot draw the metafile");
  QSize s = renderer.defaultSize();
  if (s.isEmpty()) return cxcodec::Fail(img, "EMF: the metafile has no size");
  // As a WMF: at most 4096 pixels a side, and a raster the file's size allows.
  unsigned w = unsigned(s.width()), h = unsigned(s.height());
  cxcodec::FitMetafileRaster(w, h, size);
  s = QSize(int(w), int(h));
  QImage canvas(s, QImage::Format_RGB32);
  if (canvas.isNull()) return cxcodec::Fail(img, "EMF: not enough memory");
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    renderer.render(&painter);
  }
  if (!FromQImage(img, canvas)) return false;
  img.SetType(CXIMAGE_TYPE_WMF);
  return true;
}

}  // namespace

void InstallQtImageCodecs() { cxcodec::SetEmfDecoder(DecodeEmf); }
