#pragma once
// The image-folder browser that opened a picture: it names the pictures
// before and after the current one in its folder, so a design window can page
// through the folder.
#include <QString>

class IImageFolderBrowser {
public:
  virtual ~IImageFolderBrowser() = default;
  virtual QString GetNextImagePath() = 0;  // empty: none
  virtual QString GetPrevImagePath() = 0;
};
