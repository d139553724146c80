#pragma once
// DlgHisto: the histogram bar. Draws the red, green, blue and grey histograms
// of the active design document's photo, on a linear or a logarithmic scale;
// four toggle buttons choose the curves and check box "log" the scale.
//
// The counts are the document's cache (CProcessDoc::UpdateHistogram): a paint
// that finds the cache stale fills it, when the document is idle, and
// repaints, so the curves show on the next paint. A busy document is not read
// and shows no curves.
#include "base/WinTypes.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class CProcessDoc;
class CxTargetButton;
class QCheckBox;

class DlgHisto : public QWidget {
public:
  // The bar's client size (its template of 186 x 115 dialog units).
  static constexpr int kWidth = 280, kHeight = 187;
  enum Curve : int { kRed = 0, kGreen = 1, kBlue = 2, kGrey = 3 };

  explicit DlgHisto(QWidget* parent = nullptr);
  ~DlgHisto() override;

  // Where the bar finds its document. Default: the main window's active
  // document when that is a design document.
  using DocumentSource = std::function<CProcessDoc*()>;
  void SetDocumentSource(DocumentSource source) { m_source = std::move(source); }
  CProcessDoc* GetDocument() const;

  CxTargetButton* GetButton(int curve) const { return m_buttons[curve]; }
  QCheckBox* GetLogBox() const { return m_pLog; }

  // Repaints every histogram bar (a design view calls it when it is
  // activated, destroyed or its photo changed).
  static void RepaintAll();

  // The y of a curve point of count on a bar whose client rectangle has this
  // bottom and top; max is the largest count (above 0).
  static int CurveY(int64_t count, int64_t max, int bottom, int top, bool log);
  static QColor CurveColor(int curve);

  BOOL m_bShow[4] = {TRUE, TRUE, TRUE, TRUE};
  BOOL m_bLog = FALSE;

protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override { return QSize(kWidth, kHeight); }

private:
  // Any button or the check box: the flags are read back and the bar repainted.
  void OnCommand();

  CxTargetButton* m_buttons[4] = {};
  QCheckBox* m_pLog = nullptr;
  DocumentSource m_source;
};
