#pragma once
// CMainFrame: the program's main window. Menu bar per document template, the
// two toolbars, the status bar, the window tabs with their context menu, the
// docking bars (Tool Panel, Hair Designed Result, Setup), the bar looks, the
// frame's own commands, and the hub between the panels and the design
// windows: the panels call the forwarders below, which reach the current
// design view only (see DesignViewTarget.h).
//
// The class is split by aspect: MainFrm.cpp (creation, layout profile),
// MainFrm_Bars.cpp (toolbars, status bar, docks, looks), MainFrm_Commands.cpp
// (command handlers, paste and new pictures), MainFrm_Forward.cpp (forwarders
// to the design view), MainFrm_Icons.cpp (toolbar images, drawn in code).
#include "common/BackgroudMainWnd.h"
#include "workspace/DesignViewTarget.h"
#include "framework/MDIFrameWnd.h"
#include "common/Resource.h"
#include "scan/Twain.h"

#include <QString>

#include <map>
#include <memory>
#include <span>

class CGuiSolExplorer;
class CHairResultBar;
class CHairResultExplorer;
class CMainFrameResultHost;
class IResultBarHost;
class CToolSetupBar;
class DlgHisto;
class CxImage;
class QIcon;
class QImage;
class QLabel;
class QMenu;
class QToolBar;
struct ToolBarSpec;

class CMainFrame : public CMDIFrameWnd, public CTwain {
public:
  CMainFrame();
  ~CMainFrame() override;

  // Builds the window from resource nIDResource (menus, bars, keys, title) and
  // restores the saved bar layout; false on failure.
  bool LoadFrame(UINT nIDResource);

  // --- forwarders to the current design view (nothing happens without one)
  // True when the active design window's hair layer took the picture.
  bool ApplyHairStyle(CxImage* hair, tagHAIR_IMAGE_INFOR placement);
  bool SetActiveHairImage(CxImage* hair);
  void AddActiveImageLayer(CxImage* picture);
  void SetActiveHairColor(COLORREF tint);
  // The hair page's colour controls show the active design window's hair tint
  // ("Original" without one).
  void ShowActiveHairColor();
  void AdjustActiveImage(int brightness, int contrast, int red, int green, int blue);
  void PrintImageList(tagPRINT_IMAGE_LIST* list);
  void PreviewImageList(tagPRINT_IMAGE_LIST* list);
  // The current child's design view, or null when the current child is not a
  // design window (also while another top-level window, the floating Setup
  // bar for one, has the focus, the current child stays what it was).
  IDesignViewTarget* GetActiveDesignView() const;
  // Whether child is a design window (a frame of the design template).
  static bool IsDesignFrame(const CMDIChildWnd* child);

  // --- panels
  // Shows the result bar and the Tool Panel (a design window became current).
  void ShowPanels();
  // The result bar's content (null before LoadFrame).
  CHairResultExplorer* GetResultExplorer() const;
  // What the result bar asks of the program, answered by this frame (null before LoadFrame).
  IResultBarHost* GetResultBarHost() const;
  // Keeps a copy of the picture as a new result (a BMP in the results folder)
  // and lists it; false (nothing kept) for a null or empty picture or when it
  // cannot be written (the bar then shows the error).
  bool AddToHairStyleResult(CxImage* pImage);
  // The side and back pictures of the hairstyle last tried on, shown in the
  // result bar's strip; null shows an empty frame.
  void SetSideImage(CxImage* pImage);
  void SetBackImage(CxImage* pImage);
  void SetSideBackImages(CxImage* pSide, CxImage* pBack);
  void ActivateImagePreview();
  void ActivateCustomerWindow();

  // --- customers and the hair library (MainFrm_Customer.cpp)
  // The picture goes to the pictures (history) of the customer selected in the
  // customer page; without one "Please select a customer first". A GIF
  // picture is refused as a customer picture.
  void AddCustomerPicture(CxImage* pImage);
  void AddCustomerHistory(CxImage* pImage);
  // Command 33080: a new customer from the customer dialog.
  void OnCustomerAdd();
  // The hair-library filter form's current values.
  void GetLibraryFilter(CSymbolInfo& info) const;
  // The hair-library page runs its query again.
  void RefreshHairLibraryList();
  // A new design window with image as its photo, titled title, without a file
  // name; false (and nothing left open) when the picture cannot be taken.
  // unsaved: the picture is in no file yet (closing its window asks to save it).
  bool OpenImageWindow(std::unique_ptr<CxImage> image, const QString& title, bool unsaved = false);
  // The picture page previews the picture of child when it is a design window.
  void UpdatePicturePage(CMDIChildWnd* child);

  // --- new pictures (paste and capture share theApp.m_nNewImageCount)
  // A captured picture in a new design window titled "Captured Image <n>".
  bool CopyImage(const QImage& picture);
  // [base CTwain] A scanned picture, the same way.
  void CopyImage(const QImage& picture, const pel::scan::ImageInfo& info) override;

  // --- status bar: pane 0 is the message pane, 1..4 the panes 59142..59145,
  // 5..7 the lock-key indicators.
  void SetPaneText(int pane, const QString& text);
  QString GetPaneText(int pane) const;
  static constexpr int kPaneCount = 8;

  // --- bar layout (profile group "Pelmont")
  void SaveBarState() const;
  bool LoadBarState();

  // --- looks: kLook2003 or kLookXP for the bars (the MDI background keeps m_nSkinStyle).
  void SetLook(int look);
  int GetLook() const { return m_nLook; }

  QToolBar* GetMainToolBar() const { return m_pToolBar; }
  QToolBar* GetSecondToolBar() const { return m_wndToolBar2; }
  // The tabs' context menu (menu 244); the caller owns it.
  QMenu* CreateTabContextMenu();
  // Posts "Full Screen" (32872), as Esc in the hair and result lists does in full screen.
  void PostFullScreenCommand();
  // A toolbar or menu image of command id drawn at size x size pixels (null icon when it has none).
  static QIcon CommandIcon(UINT id, int size);
  // Shows the Setup bar where it floats (the paint tools ask for it).
  void ShowSetupBar();

  CGuiSolExplorer* m_wndToolPanel = nullptr;
  CHairResultBar* m_wndResultBar = nullptr;
  CToolSetupBar* m_wndSetupBar = nullptr;
  // The histogram bar and the top bar that holds it (hidden at start; 32876 toggles it).
  DlgHisto* m_wndHisto = nullptr;
  QToolBar* m_wndHistoBar = nullptr;
  CBackgroudMainWnd m_wndBackground;
  QToolBar* m_wndToolBar2 = nullptr;
  // ASSUMPTION: 32770 from construction on; the look commands change the bars
  // only, so panels and the MDI background always see 32770.
  int m_nSkinStyle = kLook2003;
  BOOL m_bAutoHair = FALSE;
  // Haircut-procedure file of the last applied hairstyle (written by the hair thumbnails).
  QString m_strProcessFile;
  QString m_strProcessRefused;  // why the hairstyle's procedure file is not followed, or empty

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void OnChildActivated(CMDIChildWnd* child) override;

private:
  // MainFrm_Bars.cpp
  QToolBar* CreateToolBar(const QString& title, const QString& name, const ToolBarSpec& buttons, int button);
  void CreateStatusBar();
  void CreateDockingBars();
  void ApplyLook();
  void AddMenuIcons();
  // MainFrm_Commands.cpp
  void RegisterFrameCommands();
  void OnEditPaste();
  void OnHairModel(UINT id);
  void OnProcessFile();
  void SelectToolPanelTab(int tab, bool show);
  bool OpenNewImage(const QImage& picture, const QString& titlePrefix);
  void AddScriptActions();
  // MainFrm_Scan.cpp
  void RegisterScanCommands();
  // MainFrm_Result.cpp
  void RegisterResultCommands();
  // MainFrm_Customer.cpp
  void RegisterCustomerCommands();
  // MainFrm_Forward.cpp
  template <class Fn>
  void ForwardToDesignView(Fn&& fn) const;

  // What the result bar asks of the program; outlives the bar (see ~CMainFrame).
  std::unique_ptr<CMainFrameResultHost> m_pResultHost;
  QToolBar* m_pToolBar = nullptr;
  QLabel* m_panes[kPaneCount] = {};
  int m_nLook = kLook2003;
};

// The program's main window, or null (before start-up, in tools and tests without one).
CMainFrame* GetMainFrame();
