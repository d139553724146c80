/*
 * Turns a picked pixel into an opening colour range, then keeps three sliders, their number
 * fields, a histogram chart and the document's segmentation in step. A slider event flows through
 * OnRangeChanged into m_nLower and m_nUpper, then through a queued flag to RunSegmentation, which
 * hands those arrays to the document. The combo takes another path, through UpdateHistogram and a
 * repaint, and leaves the bounds alone. The m_nWork fields record what the work picture was last
 * segmented with; done() compares them with the current bounds to decide whether a last full pass
 * is needed.
 */
#include "workspace/dialogs/DlgColorSegment.h"

#include "imagekit/CxImage.h"
#include "workspace/document/ProcessDoc.h"
#include "workspace/charts/RangeSlider.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The chart area of the dialog's template (hidden static 1102), in pixels.
constexpr int kChartWidth = 328;
constexpr int kChartHeight = 124;
// Sliders of 164 x 13 dialog units.
constexpr int kSliderWidth = 246;
constexpr int kSliderHeight = 21;

QString Id(int id) { return QStringLiteral("ctl%1").arg(id); }

}  // namespace

RGBQUAD CDlgColorSegment::ToColourSpace(RGBQUAD c, int space) {
  switch (space) {
    case CS_HSL: return CxImage::RGBtoHSL(c);
    case CS_YUV: return CxImage::RGBtoYUV(c);
    case CS_YIQ: return CxImage::RGBtoYIQ(c);
    case CS_XYZ: return CxImage::RGBtoXYZ(c);
    default: return c;
  }
}

// Precomputes a 0/1 table per channel, so testing a pixel costs three lookups instead of six
// comparisons. With low 180 and high 200, entries 180 to 200 hold 1 and the rest 0. Both ends are
// included, and a low above its high gives an all-zero table that rejects every colour.
CDlgColorSegment::RangeTest::RangeTest(const int low[3], const int high[3], int space)
    : m_nSpace(space), m_bConvert(space >= CS_HSL && space <= CS_XYZ) {
  for (size_t k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) m_in[k][size_t(v)] = low[k] <= v && v <= high[k] ? 1 : 0;
}

// The order matters: caption k labels slider k and curve k. An unknown space falls back to RGB, as
// in ToColourSpace.
std::array<QString, 3> CDlgColorSegment::CaptionsFor(int space) {
  switch (space) {
    case CS_HSL: return {QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("L")};
    case CS_YUV: return {QStringLiteral("Y"), QStringLiteral("U"), QStringLiteral("V")};
    case CS_YIQ: return {QStringLiteral("Y"), QStringLiteral("I"), QStringLiteral("Q")};
    case CS_XYZ: return {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    default: return {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
  }
}

long CDlgColorSegment::ComputeHistogram(const CxImage& picture, int space,
                                        std::array<std::array<float, 256>, 4>& out) {
  // The kit counts in 64-bit integers (a float stops counting single pixels
  // at 2^24); the chart takes floats.
  std::array<std::array<int64_t, 256>, 4> count{};
  picture.Histogram(count[0].data(), count[1].data(), count[2].data(), count[3].data(), space);
  int64_t top = 0;
  for (size_t k = 0; k < 4; ++k)
    for (size_t i = 0; i < 256; ++i) {
      out[k][i] = float(count[k][i]);
      // Grey (k = 3) is copied out but kept out of the maximum, which covers the three colour
      // channels alone.
      if (k < 3) top = std::max(top, count[k][i]);
    }
  // long has 32 bits on some platforms, so the count is capped before it is narrowed.
  return long(std::min<int64_t>(top, 0x7FFFFFFF));
}

CDlgColorSegment::CDlgColorSegment(CProcessDoc* doc, int x, int y, QWidget* parent)
    : CBkDialogST(parent), m_pDoc(doc), m_nX(x), m_nY(y) {
  setWindowTitle(QStringLiteral("目标着色"));
  setObjectName(QStringLiteral("dlg%1").arg(IDD));
  // The x coordinates of the curves: sample i is drawn at x = i.
  for (size_t i = 0; i < m_fX.size(); ++i) m_fX[i] = float(i);

  auto* layout = new QVBoxLayout(this);
  m_pSpace = new QComboBox(this);
  m_pSpace->setObjectName(Id(IDC_SPACE));
  auto* top = new QHBoxLayout;
  top->addWidget(m_pSpace);
  top->addStretch(1);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  for (int k = 0; k < kRanges; ++k) {
    const size_t i = size_t(k);
    m_pCaption[i] = new QLabel(this);
    m_pCaption[i]->setObjectName(Id(IDC_CAPTION1 + k));
    m_pCaption[i]->setMinimumWidth(16);
    m_pSlider[i] = new CRangeSlider(this);
    m_pSlider[i]->setObjectName(Id(IDC_SLIDER1 + k));
    m_pSlider[i]->setFixedSize(kSliderWidth, kSliderHeight);
    m_pLowEdit[i] = new QLineEdit(this);
    m_pHighEdit[i] = new QLineEdit(this);
    // Low and high ids interleave, hence the step of 2: the low fields get 1103, 1105 and 1107,
    // the high fields 1104, 1106 and 1108.
    m_pLowEdit[i]->setObjectName(Id(IDC_LOW1 + 2 * k));
    m_pHighEdit[i]->setObjectName(Id(IDC_HIGH1 + 2 * k));
    for (QLineEdit* edit : {m_pLowEdit[i], m_pHighEdit[i]}) {
      edit->setReadOnly(true);
      edit->setFocusPolicy(Qt::NoFocus);
      // Room for "255" in the dialog's font.
      edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
      edit->setMaximumWidth(edit->minimumWidth() + 8);
    }
    grid->addWidget(m_pCaption[i], k, 0);
    grid->addWidget(m_pSlider[i], k, 1);
    grid->addWidget(new QLabel(QStringLiteral("最小"), this), k, 2);
    grid->addWidget(m_pLowEdit[i], k, 3);
    grid->addWidget(new QLabel(QStringLiteral("最大"), this), k, 4);
    grid->addWidget(m_pHighEdit[i], k, 5);
  }
  layout->addLayout(grid);

  // The chart is painted by the dialog into this placeholder's rectangle.
  m_pChartArea = new QWidget(this);
  m_pChartArea->setObjectName(Id(IDC_CHART));
  m_pChartArea->setFixedSize(kChartWidth, kChartHeight);
  m_pChartArea->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(m_pChartArea, 0, Qt::AlignHCenter);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Must come last: it fills the sliders, the combo, the captions and the number fields created
  // above.
  OnInitDialog();
}

CDlgColorSegment::~CDlgColorSegment() = default;

// Runs inside the constructor, so the virtual calls below reach this class's versions and not an
// override in a derived class.
void CDlgColorSegment::OnInitDialog() {
  SetBitmapResource(251, kNoTransparency);
  if (m_pDoc) {
    // The lock ends with this block. UpdateHistogram takes the same non-recursive mutex further
    // down, so holding it until then would deadlock.
    std::lock_guard<std::mutex> hold(m_pDoc->ImageLock());
    const CxImage* photo = m_pDoc->GetImage();
    if (photo && photo->IsValid() && m_nX >= 0 && m_nY >= 0 && m_nX < long(photo->GetWidth()) &&
        m_nY < long(photo->GetHeight())) {
      // The picked y counts from the top while the picture's rows count from the bottom: in a
      // photo 100 rows high, y = 0 reads row 99.
      const RGBQUAD c = photo->GetPixelColor(m_nX, long(photo->GetHeight()) - m_nY - 1, false);
      const int v[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
      for (size_t k = 0; k < 3; ++k) {
        // The range is 40 to either side, cut to 0..255: a channel value of 20 opens as 0..60, and
        // 230 as 190..255. If there is no valid photo or the point lies outside it, the initial
        // bounds from the class definition stay.
        m_nLower[k] = std::max(0, v[k] - 40);
        m_nUpper[k] = std::min(255, v[k] + 40);
      }
    }
  }
  for (size_t k = 0; k < 3; ++k) {
    CRangeSlider* s = m_pSlider[k];
    s->SetMinMax(0, 255);
    s->SetRange(m_nLower[k], m_nUpper[k]);
    s->SetVisualMode(false);
    s->SetVisualMinMax(0, 255);
    s->update();
    // Connected after SetRange, so setting the opening bounds does not come back through
    // OnRangeChanged.
    connect(s, &CRangeSlider::rangeChanged, this, [this](int which) { OnRangeChanged(which); });
  }
  m_pSpace->addItems({QStringLiteral("RGB"), QStringLiteral("HSL"), QStringLiteral("YUV"), QStringLiteral("YIQ"),
                      QStringLiteral("XYZ")});
  m_pSpace->setCurrentIndex(0);
  // Connected once the list is filled and RGB selected; otherwise those two steps would already
  // trigger a histogram count.
  connect(m_pSpace, &QComboBox::currentIndexChanged, this, [this] { OnSelChangeColorSpace(); });
  UpdateHistogram();
  update();
  // The preview shows at once.
  OnRangeChanged(0);
  FlushSegmentation();
}

// Works through the combo's change signal, so choosing the index already selected recounts
// nothing.
void CDlgColorSegment::SetColorSpace(int space) { m_pSpace->setCurrentIndex(space); }

void CDlgColorSegment::OnSelChangeColorSpace() {
  // The combo reports -1 when nothing is selected; that counts as RGB.
  m_nColorSpace = std::max(0, m_pSpace->currentIndex());
  UpdateHistogram();
  update();
  // The bounds keep their numbers; the preview changes with the next slider move.
}

void CDlgColorSegment::UpdateHistogram() {
  if (m_pDoc) {
    std::lock_guard<std::mutex> hold(m_pDoc->ImageLock());
    const CxImage* photo = m_pDoc->GetImage();
    // Without a photo the previous counts stay, while the captions below still follow the new
    // space.
    if (photo) ComputeHistogram(*photo, m_nColorSpace, m_fHisto);
  }
  m_strCaption = CaptionsFor(m_nColorSpace);
  for (size_t k = 0; k < 3; ++k) m_pCaption[k]->setText(m_strCaption[k]);
}

// The argument is ignored: all sliders are read again whichever one moved, so the bounds always
// match the full set of thumbs.
int CDlgColorSegment::OnRangeChanged(int) {
  for (int k = 0; k < 3; ++k) {
    const size_t i = size_t(k);
    if (k >= m_nRanges) {
      m_nLower[i] = 0;
      m_nUpper[i] = 255;
      continue;
    }
    const CRangeSlider* s = m_pSlider[i];
    if (s->IsInverted()) {
      // An inverted slider reports negated positions, so the ends swap as well as change sign:
      // left -200 and right -180 become lower 180 and upper 200. Fractions are dropped towards
      // zero in both branches.
      m_nLower[i] = int(std::trunc(-s->GetRight()));
      m_nUpper[i] = int(std::trunc(-s->GetLeft()));
    } else {
      m_nLower[i] = int(std::trunc(s->GetLeft()));
      m_nUpper[i] = int(std::trunc(s->GetRight()));
    }
  }
  ShowBounds();
  if (m_pDoc) {
    // The space is captured at the slider move and not when the segmentation runs. A change in the
    // combo alone therefore affects neither a queued run nor the comparison in done().
    m_nQueuedSpace = m_nColorSpace;
    if (!m_bQueued) {
      m_bQueued = true;
      // Passing this as the context drops the callback if the dialog is destroyed before the timer
      // fires.
      QTimer::singleShot(0, this, [this] { FlushSegmentation(); });
    }
  }
  for (CRangeSlider* s : m_pSlider) s->update();
  return 0;
}

void CDlgColorSegment::ShowBounds() {
  for (size_t k = 0; k < 3; ++k) {
    m_pLowEdit[k]->setText(QString::number(m_nLower[k]));
    m_pHighEdit[k]->setText(QString::number(m_nUpper[k]));
  }
}

void CDlgColorSegment::FlushSegmentation() {
  if (!m_bQueued) return;
  // Cleared before the work starts, so a slider move arriving during the run can queue a new one.
  m_bQueued = false;
  RunSegmentation();
}

void CDlgColorSegment::RunSegmentation() {
  if (!m_pDoc) return;
  if (m_nSegmentRuns == 0) {
    // The opening preview: the whole work picture at once.
    SegmentWorkImage();
  } else {
    m_pDoc->SegmentPreview(m_nLower.data(), m_nUpper.data(), m_nQueuedSpace);
  }
  // Counts opening and preview runs alike; the final pass made by done() is not included. A count
  // of zero is what marks the opening run above.
  ++m_nSegmentRuns;
}

void CDlgColorSegment::SegmentWorkImage() {
  m_pDoc->SegmentByColor(m_nLower.data(), m_nUpper.data(), m_nQueuedSpace);
  // Recorded for the full pass only. Preview runs leave these fields alone, which is how done()
  // notices that the work picture lags behind.
  m_nWorkLower = m_nLower;
  m_nWorkUpper = m_nUpper;
  m_nWorkSpace = m_nQueuedSpace;
}

// QDialog's accept() and reject() both end here, so a queued run is flushed on Cancel too. Suppose
// the dialog opened with 0..60 and a slider now says 10..60: the previews used 10 but the work
// picture still holds 0, so OK segments it once more. With unmoved sliders the values agree and
// that pass is spared.
void CDlgColorSegment::done(int result) {
  FlushSegmentation();
  // OK keeps the work picture: it is brought up to the ranges shown.
  if (result == QDialog::Accepted && m_pDoc &&
      (m_nWorkLower != m_nLower || m_nWorkUpper != m_nUpper || m_nWorkSpace != m_nQueuedSpace))
    SegmentWorkImage();
  CBkDialogST::done(result);
}

QRect CDlgColorSegment::GetChartArea() const { return m_pChartArea->geometry(); }

float CDlgColorSegment::GetChartTop() const {
  // The floor keeps the scale from collapsing to zero height when no counts have been made.
  float m = 100.0f;
  for (size_t k = 0; k < 3; ++k) m = std::max(m, *std::max_element(m_fHisto[k].begin(), m_fHisto[k].end()));
  return m;
}

void CDlgColorSegment::paintEvent(QPaintEvent* e) {
  CBkDialogST::paintEvent(e);
  QPainter painter(this);
  DrawCurves(painter);
}

void CDlgColorSegment::DrawCurves(QPainter& painter) {
  const QRect area = GetChartArea();
  // The world is 256 wide although the last sample sits at 255, and its height follows the current
  // counts, so it is set again for each paint.
  m_chart.SetWorld(0, 0, 256, GetChartTop());
  m_chart.SetDeviceScale(painter, area);
  m_chart.BeginDraw(painter);
  m_chart.SetMargins(0, 0, 1, 1);
  m_chart.SetPlotRect(area);
  m_chart.DrawFrame(0x0000FF, 2);
  m_chart.DrawAxes();
  m_chart.DrawGrid();
  for (int k = 0; k < 3; ++k) {
    const size_t i = size_t(k);
    // Colours belong to the channel position and not to its meaning: in HSL the red curve shows H,
    // the green one S and the blue one L.
    m_chart.Lines(m_fX.data(), m_fHisto[i].data(), int(m_fX.size()), m_clrCurve[i]);
    m_chart.Legend(m_clrCurve[i], k + 1, m_strCaption[i]);
  }
  m_chart.EndDraw(painter);
}
