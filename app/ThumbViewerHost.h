#pragma once
// The application's side of the image-folder browser.
#include "panels/browser/ThumbViewer.h"

class CAppThumbViewerHost : public IThumbViewerHost {
public:
  QString GetDataDir() const override;
  bool OpenBrowsedImage(const QString& path, IImageFolderBrowser* browser) override;
  void OpenImageFile(const QString& path) override;
  CSymbolInfo GetLibraryFilter() const override;
  bool StoreHairImage(CLibraryStoreNameSet* set, CxImage* image) override;
  bool StoreHairImageWithThumb(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb) override;
  bool StoreHairSideImage(CLibraryStoreNameSet* set, CxImage* image) override;
  bool StoreHairBackImage(CLibraryStoreNameSet* set, CxImage* image) override;
  bool IsFullScreen() const override;
  void PostFullScreen() override;
  int SkinStyle() const override;
};
