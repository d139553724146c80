#pragma once
// A control that shows a picture fitted into itself, on white, without
// distortion. The dialog that owns the control owns the picture.
#include <QWidget>

class CxImage;

class CPicStatic : public QWidget {
public:
  explicit CPicStatic(QWidget* parent = nullptr);

  // The picture to show (not owned; null: nothing drawn). Redraws.
  void SetImage(CxImage* image);

  CxImage* m_pImage = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
};
