/*
 * Builds the dialogs that collect parameters for combining channels, running an FFT, mixing two
 * pictures and choosing JPEG compression, and reads their controls back. The first three keep a
 * list of document pointers and show the titles in combo boxes; a choice comes back as an index
 * into that list, with -1 for no document, so the list's order must not change while such an index
 * is in use. Constructors create the controls and finish with AddButtons, and Exchange later
 * copies the controls into the members that the caller reads. The mix dialog also dereferences its
 * documents while it is open, to draw a reduced preview through newdoc::MixPreview, so they must
 * outlive it.
 */
#include "workspace/dialogs/NewDocDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "imagekit/CxImageQt.h"
#include "workspace/document/ProcessDoc.h"

// DlgMix shows the name and stores the code as the entry's item data, so its list does not depend
// on the order of this table.
const MixOperation kMixOperations[10] = {{"OpAdd", OpAdd},         {"OpAnd", OpAnd},       {"OpXor", OpXor},
                                         {"OpOr", OpOr},           {"OpScreen", OpScreen}, {"OpMask", OpMask},
                                         {"OpSrcCopy", OpSrcCopy}, {"OpDstCopy", OpDstCopy}, {"OpSub", OpSub},
                                         {"OpSrcBlend", OpSrcBlend}};

namespace {
const QString kNone = QStringLiteral("(None)");

// A list of the documents' titles, after "(None)" when withNone.
QComboBox* DocumentCombo(const std::vector<CProcessDoc*>& docs, bool withNone, QWidget* parent) {
  // Rows follow the order of docs, which is what lets DocumentIndex turn a row back into an index.
  // Titles are never looked up, so two documents with the same title stay distinct.
  auto* box = new QComboBox(parent);
  if (withNone) box->addItem(kNone);
  for (CProcessDoc* doc : docs) box->addItem(doc->GetTitle());
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

// The document index of a list's entry (-1 for "(None)" or an empty list).
int DocumentIndex(const QComboBox* box, bool withNone) {
  // With a "(None)" row, row 0 gives -1 and row 3 gives document 2. An empty list has current
  // index -1, which may become -2 here, and both end as -1. withNone must match the value the list
  // was built with, or the result is off by one.
  const int i = box->currentIndex() - (withNone ? 1 : 0);
  return i >= 0 ? i : -1;
}

// The label gets its parent when the grid joins the dialog's layout. Without b the third column of
// the row stays empty.
void AddRow(QGridLayout* grid, int row, const QString& label, QWidget* a, QWidget* b = nullptr) {
  grid->addWidget(new QLabel(label), row, 0);
  grid->addWidget(a, row, 1);
  if (b) grid->addWidget(b, row, 2);
}
}  // namespace

// ---------------------------------------------------------------- combine

DlgCombine::DlgCombine(std::vector<CProcessDoc*> docs, QWidget* parent)
    : CImageParamDialog(QStringLiteral("Combine"), parent), m_docs(std::move(docs)) {
  const char* labels[4] = {"Red / H /  Y /  X channel source:", "Green / S / U /  I /  Y channel source:",
                           "Blue / L /  V / Q /  Z channel source:", "Alpha channel source:"};
  const QStringList selectors = {QStringLiteral("Gray scale"), QStringLiteral("Channel 1 (red)"),
                                 QStringLiteral("Channel 2 (green)"), QStringLiteral("Channel 3 (blue)")};
  auto* grid = new QGridLayout;
  for (int k = 0; k < 4; ++k) {
    // Only the alpha source may be left out, so only its list starts with "(None)"; Exchange
    // repeats the same k == 3 test.
    const bool alpha = k == 3;
    m_pSource[k] = DocumentCombo(m_docs, alpha, this);
    m_pSelector[k] = new QComboBox(this);
    m_pSelector[k]->addItems(selectors);
    m_pSelector[k]->setCurrentIndex(m_selector[k]);
    AddRow(grid, k, QString::fromLatin1(labels[k]), m_pSource[k], m_pSelector[k]);
  }
  m_pSpace = new QComboBox(this);
  m_pSpace->addItems({QStringLiteral("RGB"), QStringLiteral("HSL"), QStringLiteral("YUV"), QStringLiteral("YIQ"),
                      QStringLiteral("XYZ")});
  AddRow(grid, 4, QStringLiteral("Color Space"), m_pSpace);
  // The cast relies on the base constructor having installed a QVBoxLayout, since QLayout itself
  // has no addLayout.
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
  AddButtons();
}

bool DlgCombine::Exchange() {
  for (int k = 0; k < 4; ++k) {
    m_source[k] = DocumentIndex(m_pSource[k], k == 3);
    m_selector[k] = m_pSelector[k]->currentIndex();
  }
  m_colourSpace = m_pSpace->currentIndex();
  return true;
}

// ---------------------------------------------------------------- FFT

DlgFFT::DlgFFT(std::vector<CProcessDoc*> docs, QWidget* parent)
    : CImageParamDialog(QStringLiteral("FFT"), parent), m_docs(std::move(docs)) {
  auto* grid = new QGridLayout;
  m_pReal = DocumentCombo(m_docs, true, this);
  m_pImag = DocumentCombo(m_docs, true, this);
  AddRow(grid, 0, QStringLiteral("Real"), m_pReal);
  AddRow(grid, 1, QStringLiteral("Imaginary"), m_pImag);
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
  m_pInverse = new QCheckBox(QStringLiteral("Inverse"), this);
  m_pMagnitude = new QCheckBox(QStringLiteral("Compute magnitude"), this);
  m_pForce = new QCheckBox(QStringLiteral("Force FFT"), this);
  m_pForce->setChecked(true);
  for (QCheckBox* box : {m_pInverse, m_pMagnitude, m_pForce}) layout()->addWidget(box);
  AddButtons();
}

bool DlgFFT::Exchange() {
  m_real = DocumentIndex(m_pReal, true);
  m_imag = DocumentIndex(m_pImag, true);
  m_direction = m_pInverse->isChecked() ? -1 : 1;
  m_magnitude = m_pMagnitude->isChecked();
  m_force = m_pForce->isChecked();
  // One part is enough, real or imaginary; with both at "(None)" the values are not accepted.
  return m_real >= 0 || m_imag >= 0;
}

// ---------------------------------------------------------------- mix

namespace newdoc {
// Mixes reduced copies, leaving dst and src untouched. On false, out may already hold a partial
// result and should not be used.
bool MixPreview(const CxImage& dst, const CxImage& src, int op, long x, long y, bool mixAlpha, CxImage& out) {
  if (!dst.IsValid() || !src.IsValid()) return false;
  const double larger = double(std::max(dst.GetWidth(), dst.GetHeight()));
  // The scale comes from dst alone and also applies to src and the offsets, so the proportions
  // hold. A dst of 800 x 400 gives 0.25 and becomes 200 x 100; a 100 x 100 src becomes 25 x 25,
  // and an offset of 10 becomes 2. Small pictures are not enlarged.
  const double s = std::min(1.0, 200.0 / larger);
  // A thin picture keeps at least one pixel a side.
  const auto scaled = [s](DWORD v) { return std::max(1L, long(std::trunc(s * double(v)))); };
  CxImage small;
  if (!out.Copy(dst, true, false, true) || !small.Copy(src, true, false, true)) return false;
  if (!out.Resample(scaled(dst.GetWidth()), scaled(dst.GetHeight()), 1) ||
      !small.Resample(scaled(src.GetWidth()), scaled(src.GetHeight()), 1))
    return false;
  if (!out.Mix(small, op, long(std::trunc(double(x) * s)), long(std::trunc(double(y) * s)), mixAlpha)) return false;
  // AlphaStrip blends the picture against the transparent colour, so white has to be set before
  // it.
  if (mixAlpha) {
    out.SetTransColor(RGBQUAD{255, 255, 255, 0});
    out.AlphaStrip();
  }
  return true;
}
}  // namespace newdoc

DlgMix::DlgMix(std::vector<CProcessDoc*> docs, QWidget* parent)
    : CImageParamDialog(QStringLiteral("Mix"), parent), m_docs(std::move(docs)) {
  // With two or more documents the source is the first and the destination the second; a single
  // one serves as both, and none leaves both at -1.
  m_src = m_docs.empty() ? -1 : 0;
  m_dst = m_docs.size() >= 2 ? 1 : m_src;
  auto* grid = new QGridLayout;
  m_pDst = DocumentCombo(m_docs, false, this);
  m_pSrc = DocumentCombo(m_docs, false, this);
  m_pDst->setCurrentIndex(m_dst);
  m_pSrc->setCurrentIndex(m_src);
  m_pOp = new QComboBox(this);
  for (const MixOperation& op : kMixOperations) m_pOp->addItem(QString::fromLatin1(op.name), op.code);
  m_pOp->setCurrentIndex(m_pOp->findData(m_op));
  AddRow(grid, 0, QStringLiteral("Dst :"), m_pDst);
  AddRow(grid, 1, QStringLiteral("Src :"), m_pSrc);
  AddRow(grid, 2, QStringLiteral("OpType :"), m_pOp);
  auto* options = new QGroupBox(QStringLiteral("Source options"), this);
  auto* form = new QFormLayout(options);
  form->addRow(QStringLiteral("x offset"), m_pX = NewEdit(QStringLiteral("0"), options));
  form->addRow(QStringLiteral("y offset"), m_pY = NewEdit(QStringLiteral("0"), options));
  form->addRow(m_pAlpha = new QCheckBox(QStringLiteral("Mix alpha channel"), options));
  m_pPreview = new QLabel(this);
  // Room for the 200 pixel limit of MixPreview plus a one pixel frame on each side.
  m_pPreview->setFixedSize(202, 202);
  m_pPreview->setAlignment(Qt::AlignCenter);
  m_pPreview->setFrameShape(QFrame::Box);
  auto* refresh = new QPushButton(QStringLiteral("Refresh Preview"), this);
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addLayout(grid);
  left->addWidget(options);
  left->addWidget(refresh);
  left->addStretch();
  row->addLayout(left);
  row->addWidget(m_pPreview);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  AddButtons();
  // Connected only after the lists have their initial choices and the label exists, because
  // setting an index would otherwise run UpdatePreview too early. Offsets and the alpha box are
  // not connected; they take effect on refresh or OK.
  for (QComboBox* box : {m_pDst, m_pSrc, m_pOp})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
  connect(refresh, &QPushButton::clicked, this, [this] { UpdatePreview(); });
  UpdatePreview();
}

bool DlgMix::Exchange() {
  long x = 0, y = 0;
  // A low bound above the high one means no range, so negative offsets pass. Reading into locals
  // keeps the members unchanged when either field is refused.
  if (!ReadLong(m_pX, x, 1, 0) || !ReadLong(m_pY, y, 1, 0)) return false;
  m_x = x;
  m_y = y;
  m_src = DocumentIndex(m_pSrc, false);
  m_dst = DocumentIndex(m_pDst, false);
  m_op = m_pOp->currentData().toInt();
  m_alpha = m_pAlpha->isChecked();
  return true;
}

void DlgMix::accept() {
  if (!Exchange()) return;
  // Renders again so that m_preview matches the accepted values, including offsets typed since the
  // last refresh.
  UpdatePreview();
  QDialog::accept();
}

void DlgMix::UpdatePreview() {
  // Cleared first, so each early return below leaves an empty preview instead of an outdated one.
  // Offset text that is not a number counts as 0 here, whereas Exchange refuses it.
  m_preview.Destroy();
  m_pPreview->clear();
  const int src = DocumentIndex(m_pSrc, false), dst = DocumentIndex(m_pDst, false);
  if (src < 0 || dst < 0 || size_t(src) >= m_docs.size() || size_t(dst) >= m_docs.size()) return;
  // The offsets as far as they read; the preview does not complain about text.
  const long x = m_pX->text().trimmed().toLong(), y = m_pY->text().trimmed().toLong();
  CxImage srcPhoto, dstPhoto, preview;
  // Mixing works on copies of the documents' images; if either copy cannot be had, the preview
  // stays empty.
  if (!m_docs[size_t(src)]->CopyImageIfIdle(srcPhoto) || !m_docs[size_t(dst)]->CopyImageIfIdle(dstPhoto)) return;
  if (!newdoc::MixPreview(dstPhoto, srcPhoto, m_pOp->currentData().toInt(), x, y, m_pAlpha->isChecked(), preview))
    return;
  m_preview.Swap(preview);
  m_pPreview->setPixmap(QPixmap::fromImage(ToQImage(m_preview)));
}

// ---------------------------------------------------------------- JPEG

DlgJpeg::DlgJpeg(QWidget* parent) : CImageParamDialog(QStringLiteral("JPEG compression"), parent) {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Level [0 ... 255]"), m_pQuality = NewEdit(QString::number(m_quality), this));
  static_cast<QVBoxLayout*>(layout())->addLayout(form);
  auto* format = new QGroupBox(QStringLiteral("Format"), this);
  auto* box = new QVBoxLayout(format);
  box->addWidget(m_pJpeg = new QRadioButton(QStringLiteral("Jpeg standard (JPG)"), format));
  box->addWidget(m_pJpeg2000 = new QRadioButton(QStringLiteral("Jpeg 2000 (JPC, JP2)"), format));
  m_pJpeg->setChecked(true);
  layout()->addWidget(format);
  AddButtons();
}

bool DlgJpeg::Exchange() {
  // A refused level returns before m_format is touched, so the earlier format stays.
  if (!ReadLong(m_pQuality, m_quality, 0, 255)) return false;
  m_format = m_pJpeg2000->isChecked() ? 1 : 0;
  return true;
}
