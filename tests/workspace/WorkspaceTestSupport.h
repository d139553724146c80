#pragma once
// Fixtures for the design-window tests: pictures and files made by code, a
// design template without a main window, and a scratch folder.
#include "imagekit/CxImage.h"
#include "framework/DocTemplate.h"
#include "framework/FrameworkIds.h"
#include "workspace/view/ProcessChildFrame.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/view/ProcessView.h"
#include "framework/ScriptedPrompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wstest {

// w x h, 24 bits, every pixel a different colour.
inline CxImage Gradient(DWORD w, DWORD h, BYTE seed = 0) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 7 + y + seed), BYTE(y * 13 + 5), BYTE(x * 3 + y * 5), 0});
  return img;
}

// The pixel at (x, y) counted from the top row.
inline RGBQUAD TopDown(const CxImage& img, long x, long y) {
  return img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false);
}

inline bool Same(RGBQUAD a, RGBQUAD b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

constexpr RGBQUAD kHair{30, 40, 200, 0};  // blue, green, red
constexpr int kBorder = 2;                // transparent edge of the hair picture

// w x h of kHair with a transparent border of kBorder pixels.
inline CxImage HairPicture(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  img.AlphaCreate();
  for (long y = 0; y < long(h); ++y)
    for (long x = 0; x < long(w); ++x) {
      img.SetPixelColor(x, y, kHair);
      const bool edge = x < kBorder || y < kBorder || x >= long(w) - kBorder || y >= long(h) - kBorder;
      img.AlphaSet(x, y, edge ? 0 : 255);
    }
  return img;
}

inline bool SamePixels(const CxImage& a, const CxImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (long y = 0; y < long(a.GetHeight()); ++y)
    for (long x = 0; x < long(a.GetWidth()); ++x) {
      const RGBQUAD p = a.GetPixelColor(x, y, false), q = b.GetPixelColor(x, y, false);
      if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
    }
  return true;
}

// A GIF file with `frames` frames of w x h; frame i is filled with palette entry i.
inline bool WriteMultiFrameGif(const std::string& path, int w, int h, int frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  GifColorType colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = GifColorType{GifByteType(i * 30), GifByteType(200 - i * 20), GifByteType(i * 10)};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int f = 0; ok && f < frames; ++f) {
    ok = EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    std::fill(line.begin(), line.end(), GifPixelType(f % 8));
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, line.data(), w) != GIF_ERROR;
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return ok;
}

// What the view shows of its picture: the view's drawing (layers, marks and
// progress included), cut to the picture's rectangle, in 32-bit RGB.
inline QImage Shown(CProcessView* view) {
  QImage canvas(view->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    view->DrawPhoto(p);
  }
  return canvas.copy(view->GetPhotoRect()).convertToFormat(QImage::Format_RGB32);
}

inline QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The design template without a main window; closes its documents when it goes.
struct DesignTemplate {
  CMultiDocTemplate tmpl{246, [] { return new CProcessDoc; }, [] { return new CProcessChildFrame; },
                         [] { return new CHairRetrieveView; }};

  CProcessDoc* Open(const QString& path) { return dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(path, false)); }
  CProcessDoc* New() { return dynamic_cast<CProcessDoc*>(tmpl.OpenDocumentFile(QString(), false)); }
  // A new document whose photo is a copy of image.
  CProcessDoc* NewWith(const CxImage& image) {
    CProcessDoc* doc = New();
    if (doc) doc->SetImage(std::make_unique<CxImage>(image));
    return doc;
  }
};

// A design window on a 160 x 120 gradient photo, its view, and recorded prompts.
class DesignViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    pel::setPrompts(&prompts);
    photo = Gradient(160, 120);
    doc = design.NewWith(photo);
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->GetViews().empty());
    view = dynamic_cast<CHairRetrieveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    ASSERT_EQ(view->GetPhotoSize(), QSize(160, 120));
  }
  void TearDown() override {
    design.tmpl.CloseAllDocuments(false);
    pel::setPrompts(nullptr);
  }

  pel::ScriptedPrompts prompts;
  DesignTemplate design;
  CxImage photo;
  CProcessDoc* doc = nullptr;
  CHairRetrieveView* view = nullptr;
};

}  // namespace wstest
