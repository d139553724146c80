#pragma once
// Shared pieces of the result bar tests: solid pictures and a fake host.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <vector>

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "panels/result/IResultBarHost.h"

namespace resulttest {

inline CxImage SolidPicture(const QColor& color, int w = 120, int h = 90) {
  QImage q(w, h, QImage::Format_RGB32);
  q.fill(color);
  CxImage picture;
  FromQImage(picture, q);
  return picture;
}

// Renders the next colour of its list; records what the bar asked for.
class FakeHost : public IResultBarHost {
public:
  std::vector<QColor> colors;
  size_t rendered = 0;
  std::vector<tagPRINT_IMAGE_LIST> printed, previewed;
  QStringList opened, openedImages;
  QString savePath;
  int saveType = CXIMAGE_TYPE_BMP;
  int previews = 0;
  int escapes = 0;
  int skin = 0;
  bool waitCursorAtPrompt = false;  // the wait cursor was up while the save dialog asked

  bool RenderActiveComposition(CxImage& image) override {
    if (colors.empty()) return false;
    image = SolidPicture(colors[rendered++ % colors.size()]);
    return true;
  }
  void PrintImageList(const tagPRINT_IMAGE_LIST& list) override { printed.push_back(list); }
  void PreviewImageList(const tagPRINT_IMAGE_LIST& list) override { previewed.push_back(list); }
  void OpenResultFile(const QString& path) override { opened << path; }
  void OpenImageFile(const QString& path) override { openedImages << path; }
  bool PromptForImageFileName(QString& path, int& type) override {
    waitCursorAtPrompt = QGuiApplication::overrideCursor() != nullptr;
    if (savePath.isEmpty()) return false;
    path = savePath;
    type = saveType;
    return true;
  }
  void ShowImagePreview(const CxImage&) override { ++previews; }
  void OnEscapeKey() override { ++escapes; }
  int GetSkinStyle() const override { return skin; }
};

}  // namespace resulttest
