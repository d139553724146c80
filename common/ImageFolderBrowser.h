#pragma once
// The image-folder browser that opened a picture: it names the pictures
// before and after a window's own file in that file's folder, by its rule of
// what a picture is and how a folder is ordered, so the window can page
// through the folder.
#include <QString>

class IImageFolderBrowser {
public:
  virtual ~IImageFolderBrowser() = default;
  // The picture after (before) the file at current in its folder; current
  // itself at the end (start) of the folder; empty when there is none.
  virtual QString GetNextImagePath(const QString& current) = 0;
  virtual QString GetPrevImagePath(const QString& current) = 0;
};
