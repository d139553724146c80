#pragma once
// The "Picture" page of the Tool Panel: five sliders (contrast, brightness,
// red, green, blue; -255..255) adjust a preview of the active design window's
// picture at panel size; "Apply" hands the five values to the main frame,
// which changes the document's picture; "Cancel" sets the sliders back to 0.
//
// The page never owns the picture it previews. It reads it through a source
// function that the main frame builds from a guarded reference to the design
// window: the function answers null once the window has closed or while its
// picture is being changed, and always the document's current picture object,
// so a replaced picture is never read through a stale pointer.
#include "imagekit/CxImage.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class CCustomDrawSliderCtrl;
class QPushButton;

// What the page asks of the program.
class IPictureAdjustHost {
public:
  virtual ~IPictureAdjustHost() = default;
  // Adjusts the active design window's picture (nothing without one).
  virtual void AdjustActiveImage(int brightness, int contrast, int red, int green, int blue) = 0;
  // The window look: 32769 "XP" or 32770 "2003".
  virtual int SkinStyle() const { return 32770; }
};

class CProcessFormView : public QWidget {
  Q_OBJECT
public:
  // The picture to preview, asked for at each use; null: none.
  using ImageSource = std::function<CxImage*()>;
  enum SliderIndex { kContrast = 0, kBrightness, kRed, kGreen, kBlue };

  CProcessFormView(IPictureAdjustHost* host, QWidget* parent = nullptr);

  // A new source: the preview re-samples at its next computation, the sliders
  // and the values go back to 0, and nothing is drawn until a slider moves.
  void SetImageSource(ImageSource source);
  // The same with a plain picture pointer that the caller keeps alive.
  void SetImage(CxImage* image);
  void ResetSliders();
  // The values take the slider positions (brightness, contrast, red, green, blue).
  void ReadSliders();
  // The band (5, 180)-(right - 5, bottom - 50) of the form, shrunk to the
  // picture's aspect ratio.
  QRect GetPreviewRect(const CxImage& picture) const;
  void UpdatePreview();
  void OnHScroll();
  void OnApply();
  void OnCancel();
  void OnInitialUpdate();

  CCustomDrawSliderCtrl* Slider(SliderIndex i) const { return m_sliders[i]; }
  QPushButton* ApplyButton() const { return m_btnApply; }
  QPushButton* CancelButton() const { return m_btnCancel; }
  const CxImage& PreviewPicture() const { return m_imagePreview; }
  bool NeedsResample() const { return m_bResample; }
  // brightness, contrast, red, green, blue as read at the last preview or reset.
  std::array<int, 5> Values() const { return {m_nBrightness, m_nContrast, m_nRed, m_nGreen, m_nBlue}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CxImage* Source() const { return m_source ? m_source() : nullptr; }

  IPictureAdjustHost* m_host;
  ImageSource m_source;
  bool m_bResample = true;
  CxImage m_imageWork;
  CxImage m_imagePreview;
  int m_nBrightness = 0, m_nContrast = 0, m_nRed = 0, m_nGreen = 0, m_nBlue = 0;
  std::array<CCustomDrawSliderCtrl*, 5> m_sliders{};
  QPushButton* m_btnApply;
  QPushButton* m_btnCancel;
};

class CProcessFormWnd : public QWidget {
  Q_OBJECT
public:
  explicit CProcessFormWnd(IPictureAdjustHost* host, QWidget* parent = nullptr);
  void SetImage(CxImage* image) { m_wndForm->SetImage(image); }
  void SetImageSource(CProcessFormView::ImageSource source) { m_wndForm->SetImageSource(std::move(source)); }
  CProcessFormView* Form() const { return m_wndForm; }

protected:
  // The form fills the page; "Apply" at ((w - 120) / 2, h - 30) and "Cancel"
  // 70 pixels to its right, both 50 x 20.
  void resizeEvent(QResizeEvent* event) override;

private:
  CProcessFormView* m_wndForm;
};
