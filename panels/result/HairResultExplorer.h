#pragma once
// The result bar: the widget the main frame puts into its "Hair Designed
// Result" dock. CHairResultExplorer = mini toolbar over CHairResultWnd, the
// page with the result thumbnails over the side/back strip.
#include <QWidget>

#include "common/ImageFunctions.h"
#include "imagekit/CxImage.h"

class CHairResultThumbView;
class IResultBarHost;
class QToolBar;

// The strip under the thumbnails: the side picture of the hairstyle last tried
// on in the left half, its back picture in the right half.
class COtherHairThumbView : public QWidget {
  Q_OBJECT
public:
  COtherHairThumbView(IResultBarHost* host, QWidget* parent = nullptr);

  // Copies the picture and shows it in frame 0 without repainting.
  void SetSideImage(const CxImage& image);
  // Copies the picture, shows it in frame 1 and repaints.
  void SetBackImage(const CxImage& image);
  const CxImage& GetSideImage() const { return m_side; }
  const CxImage& GetBackImage() const { return m_back; }
  // Frame i (0 side, 1 back) in client coordinates.
  QRect GetFrameRect(int i) const;
  // The frame whose valid picture lies under the point (0 or 1), else -1.
  int HitTest(const QPoint& point) const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void LayoutFrames();

  IResultBarHost* m_host;
  CxImage m_side;
  CxImage m_back;
  IMAGE_FRAME m_frames[2];
};

class CHairResultWnd : public QWidget {
  Q_OBJECT
public:
  // The strip's height at the bottom of the page.
  static constexpr int kStripHeight = 90;
  CHairResultWnd(IResultBarHost* host, const QString& resultFolder, QWidget* parent = nullptr);
  CHairResultThumbView* GetThumbView() const { return m_list; }
  COtherHairThumbView* GetOtherView() const { return m_strip; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  CHairResultThumbView* m_list;
  COtherHairThumbView* m_strip;
};

class CHairResultExplorer : public QWidget {
  Q_OBJECT
public:
  // The bar's width in the dock.
  static constexpr int kBarWidth = 140;
  // resultFolder: the program folder's "HairResult" (g_appConfig.GetHairResultDir()).
  // The first thumbnails load at once, on this thread.
  CHairResultExplorer(IResultBarHost* host, const QString& resultFolder, QWidget* parent = nullptr);

  CHairResultThumbView* GetThumbView() const { return m_page->GetThumbView(); }
  COtherHairThumbView* GetOtherView() const { return m_page->GetOtherView(); }
  QToolBar* GetToolBar() const { return m_toolBar; }

  // Keeps the picture as a new result (BMP in the results folder) and reloads
  // the thumbnails. A picture that cannot be written shows an error and is
  // not listed. True when it was kept.
  bool AddToHairStyleResult(const CxImage& image);
  // "Add to hair style result": the active design view's rendered picture.
  bool AddActiveComposition();
  void SetSideImage(const CxImage& image);
  void SetBackImage(const CxImage& image);
  // Both at once (null: an empty picture); one repaint.
  void SetSideBackImages(const CxImage* side, const CxImage* back);

  void OnOpenResult();
  void OnSaveResult();
  void OnPrintResults();
  void OnPrintPreviewResults();
  // Asks first; on Yes deletes every result and reloads the list.
  void OnClearAllResults();

  QSize sizeHint() const override;

private:
  // Tells of a result that could not be kept and reloads the thumbnails.
  bool AfterAdding(bool kept, const QString& error);

  IResultBarHost* m_host;
  QToolBar* m_toolBar;
  CHairResultWnd* m_page;
};
