/*
 * Implements IThumbViewerHost, the abstract interface through which the browser panel asks for
 * folders, opens pictures, stores hairstyles in the library and handles full screen, so the panel
 * needs no application class of its own.
 */
#pragma once
// The application's side of the image-folder browser.
#include "panels/browser/ThumbViewer.h"

class CAppThumbViewerHost : public IThumbViewerHost {
public:
  QString GetDataDir() const override;
  bool OpenBrowsedImage(const QString& path, IImageFolderBrowser* browser) override;
  void OpenImageFile(const QString& path) override;
  CSymbolInfo GetLibraryFilter() const override;
  bool StoreHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side, CxImage* back,
                      std::string& error) override;
  void RefreshHairLibraryList() override;
  bool IsFullScreen() const override;
  void PostFullScreen() override;
  int SkinStyle() const override;
};
