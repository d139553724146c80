/*
 * Shows a panel-size copy of a picture and recolours it as five sliders move. A slider's
 * valueChanged runs OnHScroll, then UpdatePreview, which resamples the source into m_imageWork
 * when m_bResample is set, copies that to m_imagePreview and adjusts the copy; paintEvent draws
 * the result. While m_bResample is set, paintEvent draws the background alone. Slider positions
 * and the m_n values are separate state, so code that resets the sliders must also call
 * ReadSliders, or OnApply would hand over old values.
 */
#include "panels/customer/ProcessFormView.h"

#include "common/FreeFunctions.h"
#include "common/ImageFunctions.h"
#include "common/Resource.h"
#include "imagekit/CxImageQt.h"
#include "panels/customer/FormLook.h"
#include "panels/hairlib/ColorWidgets.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {
using pel::customer::Dlu;
using pel::customer::kPanelColour;

// Positions are in dialog units and pass through Dlu. There is no x for the slider because all
// five share one, worked out in the constructor from the caption widths.
struct SliderRow {
  const char* label;
  const char* name;
  int labelX, labelY, sliderY;
  COLORREF base;
};
// In the order of CProcessFormView::SliderIndex.
constexpr SliderRow kSliders[] = {
    {"Contrast", "Contrast", 2, 8, 4, RGB(192, 192, 192)},
    {"Brightness", "Brightness", 3, 23, 20, RGB(255, 255, 255)},
    {"Red", "Red", 3, 39, 36, RGB(227, 91, 91)},
    {"Green", "Green", 3, 55, 52, RGB(91, 227, 91)},
    {"Blue", "Blue", 3, 71, 68, RGB(91, 91, 227)},
};
}  // namespace

CProcessFormView::CProcessFormView(IPictureAdjustHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
  setObjectName(QStringLiteral("ProcessFormView"));
  // The sliders begin right of the widest caption (the form's units are for
  // a smaller font than ours) and end where the form puts their right edge.
  int sliderLeft = Dlu(33, 0, 0, 0).left();
  // Captions come first, in a loop of their own: the common left edge of the sliders is known only
  // after all five have been measured.
  for (int i = 0; i < 5; ++i) {
    const SliderRow& row = kSliders[i];
    auto* label = new QLabel(QString::fromLatin1(row.label), this);
    label->setObjectName(QLatin1String(row.name) + QLatin1String("Label"));
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, kPanelColour);
    label->setPalette(p);
    label->move(Dlu(row.labelX, row.labelY, 0, 0).topLeft());
    label->adjustSize();
    // The label must have its final size here, hence adjustSize before it. A caption ending at
    // pixel 60 puts the sliders at 64; if all end at 45 or less, the start stays at 33 * 3 / 2 =
    // 49.
    sliderLeft = std::max(sliderLeft, label->geometry().right() + 4);
  }
  for (int i = 0; i < 5; ++i) {
    const SliderRow& row = kSliders[i];
    auto* slider = new CCustomDrawSliderCtrl(Qt::Horizontal, this);
    slider->setObjectName(QLatin1String(row.name));
    QRect area = Dlu(33, row.sliderY, 131, 15);
    // setLeft moves the left edge alone and so changes the width; the right edge stays at 49 + 196
    // - 1 = 244.
    area.setLeft(sliderLeft);
    slider->setGeometry(area);
    slider->setTickPosition(QSlider::NoTicks);
    slider->SetValueTips(true);
    connect(slider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
    m_sliders[i] = slider;
  }
  m_btnApply = new QPushButton(QStringLiteral("Apply"), this);
  m_btnApply->setObjectName(QStringLiteral("Apply"));
  m_btnApply->setDefault(true);
  m_btnApply->setGeometry(Dlu(17, 106, 50, 14));
  m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_btnCancel->setObjectName(QStringLiteral("Cancel"));
  m_btnCancel->setGeometry(Dlu(83, 105, 50, 14));
  connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  OnInitialUpdate();
}

// Uses all five slider pointers, so the constructor calls it after filling m_sliders. Signals are
// blocked because the sliders are already connected to OnHScroll.
void CProcessFormView::OnInitialUpdate() {
  for (int i = 0; i < 5; ++i) {
    const QSignalBlocker block(m_sliders[i]);
    m_sliders[i]->setRange(-255, 255);
    m_sliders[i]->setValue(0);
    m_sliders[i]->SetBaseColor(kSliders[i].base);
    m_sliders[i]->setTickInterval(16);
    m_sliders[i]->setPageStep(32);
  }
}

void CProcessFormView::SetImageSource(ImageSource source) {
  m_source = std::move(source);
  m_bResample = true;
  // Blanks the previous picture's pixels but keeps the images allocated; the next UpdatePreview
  // with a valid source replaces them.
  if (m_imageWork.IsValid()) m_imageWork.Clear(0);
  if (m_imagePreview.IsValid()) m_imagePreview.Clear(0);
  ResetSliders();
  // The values follow the sliders: an Apply for this picture never carries
  // the adjustments made for the previous one.
  ReadSliders();
  update();
}

void CProcessFormView::SetImage(CxImage* image) {
  SetImageSource(image ? ImageSource([image] { return image; }) : ImageSource());
}

// Blocked signals keep five setValue calls from starting up to five previews with half-reset
// values. The m_n values stay as they were until ReadSliders.
void CProcessFormView::ResetSliders() {
  for (CCustomDrawSliderCtrl* slider : m_sliders) {
    const QSignalBlocker block(slider);
    slider->setValue(0);
    slider->update();
  }
}

void CProcessFormView::ReadSliders() {
  m_nBrightness = m_sliders[kBrightness]->value();
  m_nContrast = m_sliders[kContrast]->value();
  m_nRed = m_sliders[kRed]->value();
  m_nGreen = m_sliders[kGreen]->value();
  m_nBlue = m_sliders[kBlue]->value();
}

// In a form of 260 x 500 the band before the fit is 250 wide and 270 high. A form no higher than
// 230 leaves no height at all, which UpdatePreview has to check.
QRect CProcessFormView::GetPreviewRect(const CxImage& picture) const {
  RECT r;
  r.left = 5;
  r.top = 180;
  r.right = width() - 5;
  r.bottom = height() - 50;
  FitRectToAspect(&r, static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight()));
  // The right and bottom of a RECT lie just outside it, so the size is the plain difference,
  // without adding 1.
  return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
               static_cast<int>(r.bottom - r.top));
}

void CProcessFormView::UpdatePreview() {
  if (m_bResample) {
    if (CxImage* source = Source(); source && source->IsValid()) {
      const QRect box = GetPreviewRect(*source);
      CxImage work;
      // Copying and resampling happen in a local image, so the source is never altered and a
      // failed step leaves no half-made picture: m_imageWork becomes empty and paintEvent draws
      // only the background.
      if (box.width() > 0 && box.height() > 0 && work.Copy(*source) &&
          work.Resample2(box.width(), box.height(), IM_BILINEAR, OM_REPEAT, nullptr, false))
        m_imageWork = std::move(work);
      else
        m_imageWork = CxImage();
    }
  }
  m_bResample = false;
  // Each adjustment starts from the unadjusted copy, so values do not add up: moving red from 50
  // to 60 shifts by 60, not by 110.
  m_imagePreview = m_imageWork;
  ReadSliders();
  AdjustLightAndShiftRGB(&m_imagePreview, m_nBrightness, m_nContrast, m_nRed, m_nGreen, m_nBlue);
}

void CProcessFormView::OnHScroll() {
  UpdatePreview();
  // Only the picture's area is repainted, as nothing else on the form depends on the values.
  if (CxImage* source = Source(); source && source->IsValid()) update(GetPreviewRect(*source));
}

void CProcessFormView::OnApply() {
  // The values must go out before the reset below sets them to 0. They are those read at the last
  // preview or reset.
  if (m_host) m_host->AdjustActiveImage(m_nBrightness, m_nContrast, m_nRed, m_nGreen, m_nBlue);
  ResetSliders();
  ReadSliders();
  // The preview was made from the picture before the adjustment. Setting the flag hides it and
  // makes the next slider move sample the source again.
  m_bResample = true;
  update();
}

// Unlike OnApply, this computes the preview at once with all values at 0, so the picture stays in
// view.
void CProcessFormView::OnCancel() {
  ResetSliders();
  ReadSliders();
  UpdatePreview();
  update();
}

void CProcessFormView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), !m_host || m_host->SkinStyle() == kLook2003 ? kPanelColour : QColor(50, 50, 50));
  if (m_bResample || !m_imagePreview.IsValid()) return;
  // The rectangle is computed anew at each paint, so after a resize the existing preview is
  // stretched to the new area until it is sampled again.
  DrawCxImage(p, m_imagePreview, GetPreviewRect(m_imagePreview), false);
}

CProcessFormWnd::CProcessFormWnd(IPictureAdjustHost* host, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProcessFormWnd"));
  m_wndForm = new CProcessFormView(host, this);
}

void CProcessFormWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  m_wndForm->setGeometry(0, 0, w, h);
  // 120 is two buttons of 50 and a gap of 20: at w = 244, Apply starts at 62 and Cancel at 132.
  // The buttons are children of the form, whose origin is the page's, so page coordinates serve
  // for both. This replaces the positions given in the form's constructor.
  const int x = (w - 120) / 2;
  m_wndForm->ApplyButton()->setGeometry(x, h - 30, 50, 20);
  m_wndForm->CancelButton()->setGeometry(x + 70, h - 30, 50, 20);
}
