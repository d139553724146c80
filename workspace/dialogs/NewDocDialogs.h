#pragma once
// The parameter dialogs of the commands that make new pictures from open
// design documents: Combine, FFT, Mix (with its preview) and JPEG compression.
// Their document lists offer the open design documents that can be read now
// (a photo and no command running); each entry carries its document.
#include <QString>

#include <vector>

#include "imagekit/CxImage.h"
#include "workspace/dialogs/ImageDialogs.h"

class CProcessDoc;
class QLabel;

// The entries of the Mix dialog's operation list, in list order, with the
// kit's operation codes.
struct MixOperation {
  const char* name;
  int code;
};
extern const MixOperation kMixOperations[10];

class DlgCombine : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgCombine(std::vector<CProcessDoc*> docs, QWidget* parent = nullptr);
  bool Exchange() override;

  std::vector<CProcessDoc*> m_docs;
  // Per channel (red, green, blue, alpha): the source's index in m_docs (-1:
  // none, only alpha may have none) and the selector (0 grey, 1 red, 2 green,
  // 3 blue).
  int m_source[4] = {0, 0, 0, -1};
  int m_selector[4] = {1, 2, 3, 0};
  int m_colourSpace = 0;

  QComboBox* m_pSource[4];
  QComboBox* m_pSelector[4];
  QComboBox* m_pSpace;
};

class DlgFFT : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgFFT(std::vector<CProcessDoc*> docs, QWidget* parent = nullptr);
  // False, silently, while both lists are at "(None)": the dialog stays open.
  bool Exchange() override;

  std::vector<CProcessDoc*> m_docs;
  int m_real = -1, m_imag = -1;  // indexes in m_docs, -1 for "(None)"
  long m_direction = 1;          // -1 with "Inverse"
  bool m_force = true;
  bool m_magnitude = false;

  QComboBox* m_pReal;
  QComboBox* m_pImag;
  QCheckBox* m_pInverse;
  QCheckBox* m_pMagnitude;
  QCheckBox* m_pForce;
};

class DlgMix : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgMix(std::vector<CProcessDoc*> docs, QWidget* parent = nullptr);
  bool Exchange() override;
  void accept() override;
  // Remakes the preview from the controls (nothing shown while source or
  // destination is missing or cannot be read now).
  void UpdatePreview();
  // The preview of the controls' mix, or an empty picture.
  const CxImage& GetPreview() const { return m_preview; }

  std::vector<CProcessDoc*> m_docs;
  int m_src = 0, m_dst = 0;  // indexes in m_docs, -1 for none
  int m_op = OpAnd;          // the kit's operation code
  long m_x = 0, m_y = 0;
  bool m_alpha = false;

  QComboBox* m_pDst;
  QComboBox* m_pSrc;
  QComboBox* m_pOp;
  QLineEdit* m_pX;
  QLineEdit* m_pY;
  QCheckBox* m_pAlpha;
  QLabel* m_pPreview;

private:
  CxImage m_preview;
};

class DlgJpeg : public CImageParamDialog {
  Q_OBJECT
public:
  explicit DlgJpeg(QWidget* parent = nullptr);
  bool Exchange() override;

  long m_quality = 50;  // 0..255
  int m_format = 0;     // 0 JPEG, 1 JPEG 2000

  QLineEdit* m_pQuality;
  QRadioButton* m_pJpeg;
  QRadioButton* m_pJpeg2000;
};

namespace newdoc {
// The Mix preview: s = 200 / the destination's larger side (at most 1); both
// pictures resampled (nearest) to s x their size, at least one pixel a side;
// the scaled destination mixed with the scaled source at the offsets x s; with
// mixAlpha the result is flattened over white. False when a picture is empty.
bool MixPreview(const CxImage& dst, const CxImage& src, int op, long x, long y, bool mixAlpha, CxImage& out);
}  // namespace newdoc
