#pragma once
// The application's side of the video-capture window: its folders and the
// opening of captured pictures in design windows.
#include "panels/videocap/VideoCapView.h"

class CAppVideoCapHost : public IVideoCapHost {
public:
  QString GetVideoDir() const override;
  void SetVideoDir(const QString& folder) override;
  QString GetDataDir() const override;
  void OpenImageFile(const QString& path) override;
};
