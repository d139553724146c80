/*
 * Paints a document's cached channel counts as four curves over a fixed grid and axis frame. The
 * toggles and the log box feed OnCommand, which copies their states into m_bShow and m_bLog and
 * asks for a repaint; painting reads those flags and not the controls. Bars enter a shared set
 * when constructed and leave it when destroyed, which is how RepaintAll reaches them without
 * knowing their owners.
 */
#include "workspace/dialogs/DlgHisto.h"

#include "common/AppIcons.h"
#include "common/TargetButton.h"
#include "framework/MDIFrameWnd.h"
#include "framework/WinApp.h"
#include "imagekit/CxImage.h"
#include "workspace/document/ProcessDoc.h"

#include <QCheckBox>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <set>

namespace {
std::set<DlgHisto*>& Bars() {
  static std::set<DlgHisto*> bars;
  return bars;
}
}  // namespace

DlgHisto::DlgHisto(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DlgHisto"));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  Bars().insert(this);

  // The four toggles, each a flat push-like check button with its icon at the left.
  const char* texts[4] = {"R", "G", "B", "gray"};
  const UINT icons[4] = {IDI_CANCEL, IDI_OK, IDI_COLOR, IDI_GRAY};
  for (int i = 0; i < 4; ++i) {
    auto* b = new CxTargetButton(QString::fromLatin1(texts[i]), this);
    b->setObjectName(QStringLiteral("histo%1").arg(QString::fromLatin1(texts[i])));
    // The QRect constructor takes an inclusive bottom-right corner, hence the -1: the first button
    // covers x 10 to 58 and y 8 to 34.
    b->setGeometry(QRect(QPoint(10 + 50 * i, 8), QPoint(59 + 50 * i - 1, 35 - 1)));
    b->SetButtonStyle(CxTargetButton::kCheck, true, true);
    b->DrawCorners(false);
    b->SetIcon(icons[i], CxTargetButton::kIconLeft);
    b->SetCheck(TRUE);
    b->setEnabled(true);
    connect(b, &QAbstractButton::clicked, this, [this] { OnCommand(); });
    m_buttons[i] = b;
  }
  m_pLog = new QCheckBox(QStringLiteral("log"), this);
  m_pLog->setObjectName(QStringLiteral("histoLog"));
  m_pLog->setGeometry(214, 12, 60, 20);
  m_pLog->setChecked(true);
  // Set by hand because the box is checked before its signal is connected and the member starts as
  // FALSE.
  m_bLog = TRUE;
  connect(m_pLog, &QCheckBox::toggled, this, [this] { OnCommand(); });
}

DlgHisto::~DlgHisto() { Bars().erase(this); }

void DlgHisto::RepaintAll() {
  for (DlgHisto* bar : Bars()) bar->update();
}

CProcessDoc* DlgHisto::GetDocument() const {
  // An installed source has the last word: if it returns null, the main window is not asked.
  if (m_source) return m_source();
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? dynamic_cast<CProcessDoc*>(app->m_pMainWnd->GetActiveDocument()) : nullptr;
}

void DlgHisto::OnCommand() {
  for (int i = 0; i < 4; ++i) m_bShow[i] = m_buttons[i]->GetCheck();
  m_bLog = m_pLog->isChecked() ? TRUE : FALSE;
  update();
}

// With bottom 187 and top 0, the baseline is 177 and the usable height 137. On the linear scale,
// count 500 of 1000 takes off 68 and gives 109. On the log scale, 99 of 9999 is log 100 over log
// 10000, one half, giving 108. Adding 1 keeps a zero count defined and on the baseline.
int DlgHisto::CurveY(int64_t count, int64_t max, int bottom, int top, bool log) {
  const int y0 = bottom - 10, height = bottom - top - 50;
  if (max <= 0) return y0;
  if (log)
    return int(double(y0) - std::log10(double(count) + 1.0) * double(height) / std::log10(double(max) + 1.0));
  // count x height needs more than 64 bits for the largest photos.
  return y0 - int(static_cast<__int128>(count) * height / max);
}

QColor DlgHisto::CurveColor(int curve) {
  switch (curve) {
    case kRed: return QColor(222, 0, 0);
    case kGreen: return QColor(0, 222, 0);
    case kBlue: return QColor(0, 0, 222);
    default: return QColor(64, 64, 64);
  }
}

void DlgHisto::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The client rectangle as the drawing rules count it: bottom is one past the last row.
  const int b = height(), t = 0;

  QPen grid(palette().color(QPalette::Mid), 1, Qt::DotLine);
  p.setPen(grid);
  for (int x = 41; x < 265; x += 32) p.drawLine(x, 40, x, b - 6 - 1);
  // The test for d > 0 guards the loop, which would never advance with a zero step. At height 187
  // the step is 14.
  if (const int d = (b - 40) / 10; d > 0)
    for (int s = 0; s < b - 40; s += d) p.drawLine(8, b - s - 9, 268 - 1, b - s - 9);

  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.drawPolyline(QPolygon({QPoint(9, 38), QPoint(9, b - 9), QPoint(266, b - 9), QPoint(266, 38)}));

  CProcessDoc* doc = GetDocument();
  if (!doc || !doc->GetImage() || !doc->GetImage()->IsValid()) return;
  if (doc->GetHistogramMax() == 0) {
    // Stale: counted now (when the document is idle), drawn on the next paint.
    if (doc->UpdateHistogram() != 0) update();
    return;
  }
  const CProcessDoc::Histogram& h = doc->GetHistogram();
  const int64_t max = doc->GetHistogramMax();
  for (int c = 0; c < 4; ++c) {
    if (!m_bShow[c]) continue;
    QPolygon line(256);
    // Value 0 lands at x 10 and value 255 at 265, just inside the frame lines at 9 and 266.
    for (int i = 0; i < 256; ++i) line[i] = QPoint(10 + i, CurveY(h[size_t(c)][size_t(i)], max, b, t, m_bLog));
    p.setPen(QPen(CurveColor(c), 1));
    p.drawPolyline(line);
  }
}
