#pragma once
// CDlgColorSegment: the colour-range dialog "目标着色". The operator picks a
// colour space and, per channel, a range with a two-thumb slider; the
// document paints the live result on its work picture (pixels outside the
// ranges white), which the design view shows while the dialog is open. The
// chart shows the photo's three channel histograms in the chosen space.
//
// The opening ranges segment the whole work picture at once. Later slider
// moves segment the document's preview (the photo at the size the view draws
// it, CProcessDoc::SegmentPreview), so a step costs the pixels shown rather
// than the photo's; OK brings the work picture up to the final ranges before
// the document commits it, so OK always keeps the ranges the edits show.
//
// Live segmentation is coalesced: however many slider events arrive in one
// turn of the event loop, at most one segmentation is queued, and it runs
// with the latest ranges. Closing the dialog runs a queued one first.
//
// The dialog does not end the document's colour-range mode itself: the
// document opens it and acts on its result (CProcessDoc::ShowColorSegmentDialog).
#include "workspace/charts/BkDialogST.h"
#include "workspace/charts/Graphics.h"
#include "base/WinTypes.h"

#include <QString>

#include <array>

class CProcessDoc;
class CxImage;
class CRangeSlider;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class CDlgColorSegment : public CBkDialogST {
public:
  // Control ids of the dialog's template (object names "ctl<id>").
  enum : int {
    IDD = 209,
    IDC_CAPTION1 = 1093,
    IDC_SLIDER1 = 1096,
    IDC_CHART = 1102,
    IDC_SPACE = 1101,
    IDC_LOW1 = 1103,
    IDC_HIGH1 = 1104,
  };
  static constexpr int kRanges = 3;

  // doc may be null (then nothing is segmented); (x, y) is the picked pixel,
  // rows from the top. The dialog is ready (and the first preview made) when
  // the constructor returns.
  CDlgColorSegment(CProcessDoc* doc, int x, int y, QWidget* parent = nullptr);
  ~CDlgColorSegment() override;

  // A slider moved: reads the sliders into the bounds, shows them and queues
  // a segmentation. Returns 0.
  virtual int OnRangeChanged(int which);
  // The chart of the three histograms into the chart area.
  virtual void DrawCurves(QPainter& painter);
  // The photo's histograms in the current colour space, and the channel captions.
  virtual void UpdateHistogram();

  // Colour space: 0 RGB, 1 HSL, 2 YUV, 3 YIQ, 4 XYZ.
  int GetColorSpace() const { return m_nColorSpace; }
  void SetColorSpace(int space);  // as picking it in the combo
  int GetLower(int channel) const { return m_nLower[size_t(channel)]; }
  int GetUpper(int channel) const { return m_nUpper[size_t(channel)]; }
  CRangeSlider* GetSlider(int channel) const { return m_pSlider[size_t(channel)]; }
  QLineEdit* GetLowEdit(int channel) const { return m_pLowEdit[size_t(channel)]; }
  QLineEdit* GetHighEdit(int channel) const { return m_pHighEdit[size_t(channel)]; }
  QString GetCaption(int channel) const { return m_strCaption[size_t(channel)]; }
  const std::array<float, 256>& GetHistogram(int channel) const { return m_fHisto[size_t(channel)]; }
  // The chart area in dialog coordinates.
  QRect GetChartArea() const;
  // The y range the chart is drawn against: the largest count, at least 100.
  float GetChartTop() const;
  // Segmentations run so far, and whether one is queued.
  int GetSegmentationRuns() const { return m_nSegmentRuns; }
  bool IsSegmentationQueued() const { return m_bQueued; }
  // Runs a queued segmentation now.
  void FlushSegmentation();

  // A colour in a colour space (1 HSL, 2 YUV, 3 YIQ, 4 XYZ, else RGB),
  // packed in red, green and blue as the picture kit converts it.
  static RGBQUAD ToColourSpace(RGBQUAD c, int space);
  // Whether a colour lies in the per-channel ranges [low, high] of a colour
  // space (as ToColourSpace numbers them): the one test the segmentation of
  // the work picture and its preview share.
  class RangeTest {
  public:
    RangeTest(const int low[3], const int high[3], int space);
    bool operator()(BYTE blue, BYTE green, BYTE red) const {
      if (m_bConvert) {
        const RGBQUAD c = ToColourSpace(RGBQUAD{blue, green, red, 0}, m_nSpace);
        blue = c.rgbBlue;
        green = c.rgbGreen;
        red = c.rgbRed;
      }
      return (m_in[0][red] & m_in[1][green] & m_in[2][blue]) != 0;
    }

  private:
    std::array<std::array<BYTE, 256>, 3> m_in{};  // per channel, which values lie in its range
    int m_nSpace = 0;
    bool m_bConvert = false;
  };
  // The channel captions of a colour space.
  static std::array<QString, 3> CaptionsFor(int space);
  // The histograms of a picture in a colour space (counts of the three
  // converted channels and of grey); returns the largest count of the three
  // channels. Pixels are read through the palette of palette pictures.
  static long ComputeHistogram(const CxImage& picture, int space, std::array<std::array<float, 256>, 4>& out);

  void done(int result) override;

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  void OnInitDialog();
  void OnSelChangeColorSpace();
  void RunSegmentation();
  // SegmentByColor with the current ranges; remembers what the work picture holds.
  void SegmentWorkImage();
  void ShowBounds();

  int m_nColorSpace = 0;
  std::array<CRangeSlider*, 3> m_pSlider{};
  CLinear<float> m_chart;
  std::array<std::array<float, 256>, 4> m_fHisto{};
  std::array<float, 256> m_fX{};
  std::array<QString, 3> m_strCaption;
  std::array<COLORREF, 3> m_clrCurve{0x0000FF, 0x00FF00, 0xFF0000};
  CProcessDoc* m_pDoc = nullptr;
  std::array<int, 3> m_nLower{180, 0, 0};
  std::array<int, 3> m_nUpper{200, 255, 255};
  int m_nRanges = kRanges;
  int m_nX = 0, m_nY = 0;

  QComboBox* m_pSpace = nullptr;
  std::array<QLabel*, 3> m_pCaption{};
  std::array<QLineEdit*, 3> m_pLowEdit{};
  std::array<QLineEdit*, 3> m_pHighEdit{};
  QWidget* m_pChartArea = nullptr;
  bool m_bQueued = false;
  int m_nQueuedSpace = 0;
  int m_nSegmentRuns = 0;
  // The ranges and space the work picture was last segmented with.
  std::array<int, 3> m_nWorkLower{-1, -1, -1};
  std::array<int, 3> m_nWorkUpper{-1, -1, -1};
  int m_nWorkSpace = -1;
};
