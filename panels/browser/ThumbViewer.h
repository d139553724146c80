#pragma once
// The image-folder browser: a folder tree on the left and thumbnails of the
// chosen folder's pictures on the right. A double click opens a picture in a
// design window that can page through the folder; "Add to Hair Library"
// puts the folder's PNG hairstyles with their companion pictures into the
// hair library. The window cannot be closed and is always maximised.
#include "common/ImageFolderBrowser.h"
#include "framework/ChildFrame.h"
#include "framework/Document.h"
#include "framework/View.h"
#include "panels/browser/ThumbCells.h"
#include "panels/thumbs/ThumbLoader.h"
#include "store/SymbolInfo.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CxImage;
class CFoldersTreeCtrl;
class QListView;

// What the browser needs of the application.
class IThumbViewerHost {
public:
  virtual ~IThumbViewerHost() = default;
  virtual QString GetDataDir() const = 0;
  // Opens path in a design window that pages through browser; false when nothing opened.
  virtual bool OpenBrowsedImage(const QString& path, IImageFolderBrowser* browser) = 0;
  // Opens a dropped picture file.
  virtual void OpenImageFile(const QString& path) = 0;
  // The hair-library filter form's attributes.
  virtual CSymbolInfo GetLibraryFilter() const = 0;
  // Stores a new hairstyle with its pictures in one store operation: all of
  // it lands or none of it. thumb, side and back may be null (absent; the
  // thumbnail is then made from image). False, with the reason in error, when
  // nothing was stored.
  virtual bool StoreHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side, CxImage* back,
                              std::string& error) = 0;
  // The hair-library page runs its query again (after hairstyles were added).
  virtual void RefreshHairLibraryList() {}
  virtual bool IsFullScreen() const { return false; }
  virtual void PostFullScreen() {}
  // 32770 "2003" or 32769 "XP".
  virtual int SkinStyle() const { return 32770; }
};

class CThumbViewerView;

// The folder shown and its pictures. The process-wide browser lock guards the
// folder and the list of every browser document.
class CThumbViewerDoc : public CDocument, public IImageFolderBrowser {
public:
  explicit CThumbViewerDoc(IThumbViewerHost* host);
  bool OnNewDocument() override;

  // Shows a folder: stops the loader (waiting for it), lists the folder, starts a new loader.
  void SetFolder(const QString& path);
  QString GetFolder() const;
  // A copy of the list (under the lock).
  std::vector<BrowserFile> GetFiles() const;
  // Opens file i in a design window; the window keeps this document to page through the folder
  // of its own file.
  void OpenImage(int index);
  // The neighbours of a window's file in that file's folder, whatever folder this browser shows.
  QString GetNextImagePath(const QString& current) override;
  QString GetPrevImagePath(const QString& current) override;
  // Empties the list (the view's "clear" command).
  void ClearFiles();
  // Asks, then imports every PNG picture of the folder into the hair library.
  void OnAddToHairLibrary();
  // The import itself; the number stored, with the names that failed in failed
  // and the companion pictures left out (unreadable) in notes.
  int AddFolderToHairLibrary(QStringList* failed = nullptr, QStringList* notes = nullptr);

  IThumbViewerHost* Host() const { return m_pHost; }
  void SetThumbView(CThumbViewerView* view) { m_pThumbView = view; }

private:
  QString PathOf(int index) const;
  static std::mutex& BrowserLock();

  IThumbViewerHost* m_pHost;
  QString m_strFolder;
  std::vector<BrowserFile> m_files;
  QPointer<CThumbViewerView> m_pThumbView;
};

// The cells of the thumbnail list: names from the start, pictures as the loader makes them.
class CThumbModel : public QAbstractListModel {
public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Starts a new list: names shown, empty cells; results of older generations are dropped.
  void Reset(const QStringList& names, quint64 generation);
  void SetCell(quint64 generation, int index, const QImage& cell);
  // Cells of one hand-over, announced as one change of the rows they span.
  void SetCells(quint64 generation, const std::vector<std::pair<int, QImage>>& cells);
  quint64 Generation() const { return m_generation; }
  bool HasPicture(int index) const;

private:
  QStringList m_names;
  std::vector<QImage> m_cells;
  quint64 m_generation = 0;
};

// The tree pane.
class CThumbFormView : public QWidget {
public:
  CThumbFormView(CThumbViewerDoc* doc, QWidget* parent);
  CFoldersTreeCtrl* Tree() const { return m_pTree; }

protected:
  // Picture files dropped on the tree open as they do on the thumbnails.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  CThumbViewerDoc* m_pDoc;
  CFoldersTreeCtrl* m_pTree;
};

// The browser's view: the tree pane beside the thumbnail list (a splitter).
class CThumbViewerView : public CView {
public:
  CThumbViewerView();
  ~CThumbViewerView() override;
  CThumbViewerDoc* GetDoc() const;
  void OnInitialUpdate() override;

  // Starts a loader for the document's list (after stopping any running one).
  void StartLoadThread();
  // Asks the running loader to stop and waits for it at most 5000 ms.
  void StopLoadThread();
  bool IsLoading() const;
  // Removes every cell and empties the document's list (command 57600).
  void OnClear();
  void OnDblclk(int index);

  CThumbModel* Model() const { return m_pModel; }
  QListView* List() const { return m_pList; }
  CThumbFormView* TreePane() const { return m_pPane; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  CThumbModel* m_pModel = nullptr;
  QListView* m_pList = nullptr;
  CThumbFormView* m_pPane = nullptr;
  pel::ThumbLoader<QImage> m_loader;
  quint64 m_generation = 0;
  int m_nClicked = -1;
};

// No system menu, always maximised, titled "Image Preview", and never closed by the user.
class CThumbChildFrame : public CMDIChildWnd {
public:
  CThumbChildFrame();
  void ActivateFrame() override;

protected:
  void closeEvent(QCloseEvent* event) override;
};
