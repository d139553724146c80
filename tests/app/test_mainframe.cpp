// The main window: menus per window type, bars and their saved layout,
// forwarders to the design view, paste and capture titles, the Tool Panel
// commands and the frame's other commands. The design template is replaced by
// one whose document and view record what reaches them.
#include "app/AppConfig.h"
#include "tests/app/AppTest.h"
#include "framework/ChildFrame.h"
#include "imagekit/CxImage.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "app/MainFrm.h"
#include "workspace/DesignHost.h"
#include "app/MainFrmDocks.h"
#include "app/Menus.h"
#include "workspace/commands/ImageMenus.h"
#include "common/Resource.h"
#include "framework/MdiTabStrip.h"
#include "framework/Script.h"
#include "framework/Trace.h"
#include "framework/View.h"
#include "panels/result/HairResultExplorer.h"
#include "app/AboutDlg.h"
#include "app/LockKeys.h"
#include "panels/hairlib/ColorWidgets.h"
#include "panels/hairlib/HairThumbView.h"
#include "panels/result/HairResultThumbView.h"

#include <QKeyEvent>
#include "printing/PrinterSetup.h"

#include <QDialogButtonBox>
#include <QPrinter>
#include <QPrinterInfo>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QWindow>
#include <QTest>
#include <QTabBar>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

#include "workspace/dialogs/DlgHisto.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// A design document that keeps the picture it is given and the path it opened.
class FakeDesignDoc : public CDocument, public IDesignDocumentTarget {
public:
  // "Full Screen" as the design window serves it: it toggles the main window.
  FakeDesignDoc() {
    // Registered on the document, so the command is served while a window of this document is
    // current. The main window is looked up when the command runs, not when the document is built.
    // The test for Esc in the lists depends on this handler.
    OnCommand(ID_VIEW_FULL_SCREEN, [] {
      QWidget* main = AfxGetApp()->m_pMainWnd;
      if (main->isFullScreen()) main->showNormal();
      else main->showFullScreen();
    });
  }
  // Takes ownership of the picture; a second call frees the first one. Returning true reports the
  // picture as accepted.
  bool SetNewImage(std::unique_ptr<CxImage> picture) override {
    m_picture = std::move(picture);
    return true;
  }
  // Notes the path without opening it, so tests may pass paths of files that do not exist. An
  // empty m_opened means that this function was not called with a path.
  bool OnOpenDocument(const QString& path) override {
    m_opened = path;
    return true;
  }
  // Reports success without writing anything.
  bool OnSaveDocument(const QString&) override { return true; }
  // This is what lets the frame offer Save As for a design window; the test of the save commands
  // relies on it.
  bool CanSaveDocument() const override { return true; }
  std::unique_ptr<CxImage> m_picture;
  QString m_opened;
};

// A design view that counts the calls of the main frame.
class FakeDesignView : public CView, public IDesignViewTarget {
public:
  // Keeps the placement but not the picture, which in callEveryForwarder is a local variable of
  // the caller.
  bool SetHairImageWithPlacement(CxImage*, tagHAIR_IMAGE_INFOR p) override {
    record("placement"), m_place = p;
    return true;
  }
  bool SetHairImage(CxImage*) override {
    record("hair");
    return true;
  }
  void AddImageLayer(CxImage*) override { record("layer"); }
  void SetHairColor(COLORREF tint) override {
    record("color");
    m_tint = tint;
  }
  // Notes the first of the five values alone; callEveryForwarder passes 7 there and 0 for the
  // rest.
  int AdjustLightAndColor(int b, int, int, int, int) override {
    record("adjust");
    m_brightness = b;
    return 1;
  }
  void PrintImageList(tagPRINT_IMAGE_LIST*) override { record("print"); }
  void PreviewImageList(tagPRINT_IMAGE_LIST*) override { record("preview"); }

  // Appends the name, so m_calls shows the order as well as the number of calls. Tests compare the
  // whole list at once.
  void record(const char* call) { m_calls.push_back(call); }
  std::vector<std::string> m_calls;
  tagHAIR_IMAGE_INFOR m_place;
  // RGB() leaves the top byte zero, so no tint command can send this value. It marks "no call
  // yet", apart from the tint 0 of ID_HAIR_ORIGINAL.
  COLORREF m_tint = 0xFFFFFFFF;
  int m_brightness = 0;
};

// Shares one application and one main window among its tests, so a test puts back what it changes
// on the frame: docking, look, current tab, procedure file. Design windows are closed after every
// test; browser and video windows stay open and may still be there in the next one.
class MainFrameTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    StartTheApp();
    // The design template of these tests: recording document and view.
    static CMultiDocTemplate* fake = nullptr;
    // The suite's set-up can run more than once in a process, for example with --gtest_repeat. The
    // static pointer keeps a second template from being added.
    if (!fake) {
      // Uses the resource id of the design window, because texts and prompts of the menu items are
      // chosen by that id.
      fake = new CMultiDocTemplate(
          IDR_PROCESSTYPE, [] { return new FakeDesignDoc; }, [] { return new CMDIChildWnd; },
          [] { return new FakeDesignView; });
      fake->SetMenu(ProcessMenu());
      theApp.AddDocTemplate(fake);
      // From here on, whatever opens a design window through this pointer, test or command, gets
      // the recording document and view.
      theApp.m_pProcessTemplate = fake;
    }
  }
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
    // frame() without checking it.
    ASSERT_NE(frame(), nullptr);
    // Prompts and clipboard outlive a test. Several tests require an empty prompt list, and the
    // paste test begins with an empty clipboard.
    g_testPrompts->clear();
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    theApp.m_pProcessTemplate->CloseAllDocuments(false);
    // Objects released with deleteLater wait for an event loop, and none runs between tests.
    // Sending the events here destroys the closed windows before the next test looks at the
    // frame's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static CMainFrame* frame() { return GetMainFrame(); }

  // An empty path opens a new document. The events are processed so that the window is current,
  // with its menu bar in place, on return. Gives null when nothing opened or when the document is
  // not the recording one, so callers check the result.
  FakeDesignDoc* openDesign(const QString& path = {}) {
    auto* doc = dynamic_cast<FakeDesignDoc*>(theApp.m_pProcessTemplate->OpenDocumentFile(path));
    QCoreApplication::processEvents();
    return doc;
  }
  // The main window at 1024 x 768 with a first design window (maximised or
  // not), the panels shown and the Setup bar floating, as at the first design
  // window of a session.
  CMDIChildWnd* firstDesignIn1024Window(bool maximised) {
    CMainFrame* f = frame();
    // Leaves a maximised or full-screen state first; the size set next would otherwise not be the
    // one in force.
    f->showNormal();
    f->resize(1024, 768);
    QCoreApplication::processEvents();
    // A null result stands for a failed set-up; callers check it with ASSERT_NE before they
    // measure anything.
    if (!openDesign()) return nullptr;
    CMDIChildWnd* design = f->MDIGetActive();
    if (!design) return nullptr;
    if (maximised)
      design->showMaximized();
    else
      design->showNormal();  // as when the browser window before it was not maximised
    f->ShowPanels();
    return design;
  }
  static FakeDesignView* viewOf(CDocument* doc) {
    // Takes the first view of the document. The document itself must not be null; one without
    // views gives null.
    return doc->GetViews().empty() ? nullptr : dynamic_cast<FakeDesignView*>(doc->GetViews().front());
  }
  static CMDIChildWnd* windowTitled(const QString& title) {
    // Compares whole titles and returns the first match, or null when no window has the title.
    for (CMDIChildWnd* c : frame()->GetChildFrames())
      if (c->windowTitle() == title) return c;
    return nullptr;
  }
  static void activateExplorer() {
    // Makes the image browser current. Its template is not the design template, so this is how
    // tests take the focus away from the design window.
    frame()->ExecuteCommand(ID_EXPLORE);
    QCoreApplication::processEvents();
  }
  static QStringList menuTitles() {
    QStringList out;
    for (QAction* a : frame()->menuBar()->actions()) out << a->text();
    return out;
  }
  // Asks the frame the way a menu does before it shows an item: the id travels through the update
  // handlers, which set the state in ui.
  static bool enabled(UINT id) {
    CCmdUI ui(id);
    frame()->UpdateCmdUI(ui);
    return ui.IsEnabled();
  }
  // Gives the check mark state of a command, 1 when set and 0 when not, by the same route as
  // enabled.
  static int checked(UINT id) {
    CCmdUI ui(id);
    frame()->UpdateCmdUI(ui);
    return ui.GetCheck();
  }
  static std::vector<std::string> shellOpens() {
    // Filters the recorded prompts down to files handed to the shell, in the order of the calls.
    // Messages and other prompts are left out.
    std::vector<std::string> out;
    for (const auto& r : g_testPrompts->records())
      if (r.kind == "shell") out.push_back(r.text);
    return out;
  }
};

QStringList titlesOf(const MenuSpec& menuSpec) {
  // Takes the titles of the top level alone; items inside the popups are compared by the test of
  // all menu items.
  QStringList out;
  for (const MenuItemDef& m : menuSpec) out << QString::fromStdString(m.text);
  return out;
}

// Clicking a tab of the Tool Panel while the keyboard focus is in its page
// (a search field, a list) leaves the current design window current: the
// focus never wanders into another window of the window area.
TEST_F(MainFrameTest, ClickingAToolPanelTabKeepsTheCurrentDesignWindow) {
  CMainFrame* f = frame();
  f->show();
  // Qt gives the keyboard focus to widgets of the active window, so hasFocus below needs the main
  // window to be active.
  QApplication::setActiveWindow(f);
  activateExplorer();  // "Image Preview", the first window of the area
  CMDIChildWnd* preview = f->MDIGetActive();
  ASSERT_NE(preview, nullptr);
  // A field of the "Image Preview" window: in the program the widget that
  // follows the panel's last field in the main window's focus chain lies there.
  auto* previewField = new QLineEdit(preview->widget());
  previewField->show();
  FakeDesignDoc* doc = openDesign();
  ASSERT_NE(doc, nullptr);
  CMDIChildWnd* design = f->MDIGetActive();
  ASSERT_NE(design, nullptr);
  f->ShowPanels();
  QCoreApplication::processEvents();
  QTabWidget* tabs = f->m_wndToolPanel->GetTabs();
  // A field in every page, as the panels have.
  std::vector<QLineEdit*> fields;
  for (int tab = 0; tab < 3; ++tab) {
    auto* field = new QLineEdit(f->m_wndToolPanel->GetPage(tab));
    field->show();
    // setTabOrder moves its second argument, so after the loop previewField follows the field of
    // the last page. Focus that walks on when a page is hidden then has a way into the other
    // window.
    QWidget::setTabOrder(field, previewField);
    fields.push_back(field);
  }
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Runs through 0 to 1, 1 to 2 and 2 to 0. Eight rounds take each of these changes at least
    // twice, so a state left by an earlier round shows up too.
    const int from = round % 3, to = (round + 1) % 3;
    tabs->setCurrentIndex(from);
    QCoreApplication::processEvents();
    QTest::mouseClick(fields[size_t(from)], Qt::LeftButton);
    // The click is followed by an explicit request for the focus, so the round begins with the
    // focus in the field on the page about to be hidden.
    fields[size_t(from)]->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // These two conditions must hold before the tab is clicked; without them the checks after the
    // click would prove nothing about the focus.
    ASSERT_TRUE(fields[size_t(from)]->hasFocus());
    ASSERT_EQ(f->MDIGetActive(), design);
    QTabBar* bar = tabs->tabBar();
    // Clicks the middle of the tab, so the tab bar's own mouse and focus handling runs;
    // setCurrentIndex would pass it by.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(to).center());
    QCoreApplication::processEvents();

    EXPECT_EQ(tabs->currentIndex(), to);
    EXPECT_EQ(f->MDIGetActive(), design);
    EXPECT_EQ(f->GetActiveDocument(), doc);
  }
  // Panel and browser window outlive the test, so the added fields have to be removed by hand.
  for (QLineEdit* field : fields) delete field;
  delete previewField;
}

TEST_F(MainFrameTest, MenuBarFollowsTheCurrentChildsTemplate) {
  // Starts from the browser window, so the menu bar has to change twice by opening or activating a
  // window of another kind, and once more by plain activation.
  activateExplorer();
  EXPECT_EQ(menuTitles(), titlesOf(ThumbMenu()));
  FakeDesignDoc* doc = openDesign();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(menuTitles(), titlesOf(ProcessMenu()));
  EXPECT_TRUE(menuTitles().contains(QStringLiteral("&Hair")));
  activateExplorer();
  EXPECT_EQ(menuTitles(), titlesOf(ThumbMenu()));
  // Goes back to the existing design window instead of opening another: the menu must follow
  // activation, not just creation.
  frame()->MDIActivate(frame()->GetChildFrames().back());
  QCoreApplication::processEvents();
  EXPECT_EQ(menuTitles(), titlesOf(ProcessMenu()));
}

// One menu item as it shows: the popups above it, its id, text and status prompt.
struct ShownItem {
  // Popup titles joined by '/', such as "&Hair/Hair Color"; empty for an item that lies directly
  // in a context menu.
  std::string path;
  UINT id;
  std::string text;
  std::string prompt;
};

// Walks the menu depth first and appends to out. Separators are skipped, and a popup adds its
// title to the path instead of a row of its own: "Yellow" under "Hair Color" under "&Hair" gets
// the path "&Hair/Hair Color".
void CollectItems(QMenu* menu, const std::string& path, std::vector<ShownItem>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) {
      CollectItems(a->menu(), path + "/" + a->text().toStdString(), out);
      continue;
    }
    // The command id travels as a dynamic property of the action. An action without it would give
    // 0 and then turn up as an unexpected item.
    out.push_back({path, a->property("pelCommandId").toUInt(), a->text().toStdString(), a->statusTip().toStdString()});
  }
}

// A window of a template with this resource id and menu, whose menu bar the
// main window then shows.
class PlainDoc : public CDocument {};
// A view and a document without behaviour are enough here; the window exists just to bring its
// template's menu into the menu bar.
class PlainView : public CView {};

// Builds a template on the stack, opens one window of it, reads the menu bar and closes the window
// again before the template goes out of scope. The rows are copies of the texts, so they outlive
// the menu. If no window opens, the result is empty and the caller's count check fails.
std::vector<ShownItem> MenuBarOfATemplate(CMainFrame& frame, UINT kind, const MenuSpec& spec) {
  CMultiDocTemplate tmpl(kind, [] { return new PlainDoc; }, [] { return new CMDIChildWnd; },
                         [] { return new PlainView; });
  tmpl.SetMenu(spec);
  std::vector<ShownItem> out;
  if (!tmpl.OpenDocumentFile(QString())) return out;
  // Activation of the new window, and with it the change of the menu bar, is finished by the
  // pending events.
  QCoreApplication::processEvents();
  for (QAction* top : frame.menuBar()->actions())
    if (top->menu()) CollectItems(top->menu(), top->text().toStdString(), out);
  // Must come before the return: the window belongs to a template that is destroyed at the end of
  // this function.
  tmpl.CloseAllDocuments(false);
  QCoreApplication::processEvents();
  return out;
}

// A menu built by the main window with the rows of a window kind, as it builds
// its default menu and the design view's context menu.
std::vector<ShownItem> MenuBuiltFor(CMainFrame& frame, UINT kind, const MenuSpec& spec) {
  std::vector<ShownItem> out;
  QMenu root;
  // The third argument selects the window kind whose texts and prompts the items get. The menu and
  // its popups die with root, so the rows are copied out before the return.
  frame.BuildMenu(&root, spec, kind);
  for (QAction* a : root.actions()) {
    // Popups are walked with their title as the path; items that lie directly in the menu get an
    // empty path.
    if (a->menu()) CollectItems(a->menu(), a->text().toStdString(), out);
    else if (!a->isSeparator())
      out.push_back({"", a->property("pelCommandId").toUInt(), a->text().toStdString(), a->statusTip().toStdString()});
  }
  return out;
}

// What an item should show: its popup path, id, text and status prompt.
using Expected = std::vector<ShownItem>;

// The rows under another popup path (the context menu's "CxImage" popups).
Expected Under(const std::string& prefix, Expected rows) {
  // The prefix brings its own slash: "CxImage/" before "Process" gives "CxImage/Process".
  for (ShownItem& r : rows) r.path = prefix + r.path;
  return rows;
}
// Strings the parts together in the given order. The comparison looks rows up by path and id, so
// the order has no influence on the result.
Expected Join(std::initializer_list<Expected> parts) {
  Expected out;
  for (const Expected& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The File, View and Help popups of the windows without a File menu of their own.
const Expected kShortFile = {
    {"&File", ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing picture"},
    {"&File", ID_FILE_MRU_FILE1, "Recent File", "Open this document"},
    {"&File", ID_APP_EXIT, "Quit", "Quit the application"},
};
// Part of every window menu checked below. The design window adds further rows to the same "&View"
// popup through designView, and the page designer through report.
const Expected kShortView = {
    {"&View", ID_VIEW_TOOLBAR, "&ToolBar", "Show or hide the toolbar"},
    {"&View", ID_VIEW_STATUS_BAR, "&StatusBar", "Show or hide the status bar"},
};
const Expected kHelp = {{"&Help", ID_APP_ABOUT, "&About Hair Style Software...", "Show the program's version"}};
// The design window has one more item in this popup, listed apart as designWindow.
const Expected kWindow = {
    {"&Window", ID_EXPLORE, "Explore", "Browse the pictures of a folder"},
    {"&Window", ID_NEW_VIDEO_CAPTURE, "New Video Capture", "Open a video capture window"},
    {"&Window", ID_CLOSE_ALL, "Close all", "Close every design window"},
};

// The design window's image popups as its menu bar shows them; the context
// menu words a few items differently.
Expected ImagePopups(bool context) {
  // Picks the second wording for the context menu. ID_IMAGE_GRAYSCALE, for example, reads
  // "Grayscale" in the menu bar and "Gray Scale" in the context menu. Rows without word() read the
  // same in both places. The texts are compared letter by letter, so a change of wording in the
  // menus needs the same change here.
  const auto word = [context](const char* menu, const char* contextMenu) { return context ? contextMenu : menu; };
  return {
      {"Process", ID_IMAGE_NEGATIVE, word("Negtive", "Negative"), "Invert the colours"},
      {"Process", ID_IMAGE_GRAYSCALE, word("Grayscale", "Gray Scale"), "Make the picture grey"},
      {"Process", ID_IMAGE_PSEUDOCOLOR, word("Pseudo Color", "_Pseudo Color"), "Show the grey levels in colours"},
      {"Process", ID_IMAGE_COLORIZE, "Colorize...", "Colour the picture"},
      {"Process", ID_IMAGE_LIGHTEN, "Lighten", "Lighten the picture"},
      {"Process", ID_IMAGE_DARKEN, "Darken", "Darken the picture"},
      {"Process", ID_IMAGE_CONTRAST, "Contrast+", "Increase the contrast"},
      {"Process", ID_IMAGE_LESSCONTRAST, "Contrast-", "Decrease the contrast"},
      {"Process", ID_IMAGE_GAMMA, "Gamma...", "Correct the gamma"},
      {"Process", ID_IMAGE_THRESHOLD, "Threshhold...", "Make the picture black and white at a level"},
      {"Process", ID_IMAGE_DITHER, "Dither...", "Make the picture black and white by dithering"},
      {"Process", ID_IMAGE_DECREASEBPP, "Decrease Bpp...", "Reduce the number of colours"},
      {"Process", ID_IMAGE_INCREASEBPP, "Increase Bpp...", "Increase the colour depth"},
      {"Process/Alpha Channel", ID_ALPHA_REMOVE, "Remove", "Delete the alpha channel"},
      {"Process/Alpha Channel", ID_ALPHA_OPACITY, "Opacity...", "Set the picture's opacity"},
      {"Process/Alpha Channel", ID_ALPHA_INVERT, "Invert", "Invert the alpha channel"},
      {"Process/Alpha Channel", ID_ALPHA_PALETTETOGGLE, "Toggle Alpha Palette ", "Switch the palette's transparency"},
      {"Process/Alpha Channel", ID_ALPHA_STRIP, "Strip", "Flatten the picture over white"},
      {"Process/Alpha Channel", ID_ALPHA_FROM_LIGHTNESS, "Create from lightness",
       "Make the alpha channel from the lightness"},
      {"Process/Alpha Channel", ID_ALPHA_SPLIT, "Split", "Show the alpha channel as a new picture"},
      {"Process", ID_IMAGE_SETTRANSPARENCY, "Set Transparency... (click)",
       "Click a colour of the picture to make it transparent"},
      {"Process", ID_IMAGE_REMOVETRANSPARENCY, "Remove Transparency", "Make the transparent colour opaque"},
      {"Process", ID_IMAGE_OPTIONS, "Options...", "Set the picture's saving options"},
      {"Process", ID_SPLIT_RGB, "Split to RGB", "Split the picture into its red, green and blue channels"},
      {"Process", ID_SPLIT_YUV, "Split to YUV", "Split the picture into its Y, U and V channels"},
      {"Process", ID_SPLIT_HSL, "Split to HSL", "Split the picture into its hue, saturation and lightness"},
      {"Process", ID_SPLIT_YIQ, "Split to YIQ", "Split the picture into its Y, I and Q channels"},
      {"Process", ID_SPLIT_XYZ, "Split to XYZ", "Split the picture into its X, Y and Z channels"},
      {"Process", ID_SPLIT_CMYK, "Split to CMYK", "Split the picture into its C, M, Y and K channels"},
      {"Process", ID_IMAGE_COMBINE, word("Combine ...", "Picture Combine..."),
       "Make a picture from channels of open pictures"},
      {"Process", ID_IMAGE_FFT, "FFT...", "Fourier transform of open pictures"},
      {"Image Filter", ID_IMAGE_BLUR, "Blur", "Blur the picture"},
      {"Image Filter", ID_IMAGE_SOFTEN, "Soften", "Soften the picture"},
      {"Image Filter", ID_IMAGE_GAUSSIAN3, "Gaussian3X3", "Gaussian blur 3 x 3"},
      {"Image Filter", ID_IMAGE_GAUSSIAN5, "Gaussian5X5", "Gaussian blur 5 x 5"},
      {"Image Filter", ID_IMAGE_SHARPEN, "Sharpen", "Sharpen the picture"},
      {"Image Filter", ID_IMAGE_EMBOSS, "Emboss", "Emboss the picture"},
      {"Image Filter", ID_IMAGE_EDGE, "Edge", "Show the edges"},
      {"Image Filter", ID_IMAGE_CONTOUR, "Contour", "Draw the contours"},
      {"Image Filter", ID_IMAGE_ERODE, "Erode", "Erode the picture"},
      {"Image Filter", ID_IMAGE_DILATE, "Dilate", "Dilate the picture"},
      {"Image Filter", ID_IMAGE_MEDIAN, word("Media", "Median"), "Median filter"},
      {"Image Filter", ID_IMAGE_NOISE, "Add Noise", "Add noise"},
      {"Image Filter", ID_IMAGE_JITTER, "Jitter", "Scatter the pixels"},
      {"Image Filter", ID_IMAGE_REPAIR, "Repair...", "Smooth the picture, keeping its edges"},
      {"Image Filter/Histogram", ID_HISTOGRAM_STRETCH, "Stretch", "Stretch the histogram"},
      {"Image Filter/Histogram", ID_HISTOGRAM_EQUALIZE, "Equalize", "Equalize the histogram"},
      {"Image Filter/Histogram", ID_HISTOGRAM_NORMALIZE, "Normalize", "Normalize the histogram"},
      {"Image Filter/Histogram", ID_HISTOGRAM_LOG, "Log", "Logarithmic tone curve"},
      {"Image Filter/Histogram", ID_HISTOGRAM_ROOT, "Root", "Square-root tone curve"},
      {"Transform", ID_IMAGE_MIRROR, "Mirror", "Mirror the picture left to right"},
      {"Transform", ID_IMAGE_FLIP, "Flip", "Flip the picture upside down"},
      {"Transform", ID_IMAGE_ROTATEL, "Rotate Left", "Rotate the picture a quarter turn left"},
      {"Transform", ID_IMAGE_ROTATER, "Rotate Right", "Rotate the picture a quarter turn right"},
      {"Transform", ID_IMAGE_ROTATE, word("Rotate", "Rotate..."), "Rotate the picture by an angle"},
      {"Transform", ID_IMAGE_RESAMPLE, word("Resample", "Resample..."), "Change the picture's size"},
      {"Transform", ID_IMAGE_CROP, "Crop", "Crop the picture to the selection"},
      {"Transform", ID_IMAGE_PINCH, "Pinch", "Pinch the middle"},
      {"Transform", ID_IMAGE_PUNCH, "Punch", "Bulge the middle"},
      {"Transform", ID_IMAGE_TWIRL, "Twirl", "Twirl the middle"},
      {"Transform", ID_IMAGE_CYLINDER, "Cylinder", "Wrap the picture round a cylinder"},
      {"Transform", ID_IMAGE_BATHROOM, "Bathroom", "Look through reeded glass"},
  };
}

// Every item of every menu shows the text and status prompt of its own window
// kind: an id that means one command in a design window and another in the
// video window (32850, 32887, 32890, 32891) reads right in each, and no text
// carries a mnemonic of its own where the menus give none.
TEST_F(MainFrameTest, EveryMenuItemShowsItsWindowKindsTextAndPrompt) {
  // The design window has a long File popup of its own, so kShortFile is not joined for it. The
  // tab and the shortcut after it are part of an item's text.
  const Expected designFile = {
      {"&File", ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing picture"},
      {"&File", ID_FILE_CLOSE, "Close", "Close the active window"},
      {"&File", ID_FILE_SAVE_AS, "Save As...", "Save the active document with a new name"},
      {"&File", ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document"},
      {"&File", ID_FILE_PRINT_DIRECT, "Print &Directly", "Print the picture on the default printer"},
      {"&File", ID_FILE_PRINT_PREVIEW, "Print Preview", "Show the printed pages"},
      {"&File", ID_FILE_PRINT_SETUP, "Print Setup...", "Change the printer and printing options"},
      {"&File", 32964, "&Import Print Template...", "Replace the print template with a template file"},
      {"&File", 32963, "&Export Print Template...", "Save the print template to a file"},
      {"&File", ID_OPEN_TEMPLATE_DESIGNER, "编辑打印模板...", "Open the print template in the page designer"},
      {"&File", ID_FILE_MRU_FILE1, "Recent File", "Open this document"},
      {"&File", ID_APP_EXIT, "Quit", "Quit the application"},
      {"&Edit", ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action"},
      {"&Edit", ID_EDIT_REDO, "Redo\tCtrl+Y", "Redo the last undone action"},
      {"&Edit", ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection to the clipboard"},
      {"&Edit", ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert the clipboard's picture in a new window"},
  };
  // Joined behind kShortView, since both lists describe the same "&View" popup.
  const Expected designView = {
      {"&View", ID_VIEW_TOOL_PANEL, "Tool Panel", "Show or hide the Tool Panel"},
      {"&View", ID_CUSTOMER_PANEL, "Customer Panel", "Show the customer page of the Tool Panel"},
      {"&View", ID_IMAGE_PALETTE, "Pallet", "Edit the palette"},
      {"&View", ID_VIEW_HISTOGRAM, "Histogram", "Show or hide the histogram bar"},
      {"&View", ID_LOOK_2003, "Window 2003", "Draw the bars in the 2003 look"},
      {"&View", ID_LOOK_XP, "Window XP", "Draw the bars in the XP look"},
  };
  // Two popups lie inside "&Hair", which is why the paths have two parts. The last rows carry
  // plain numbers as ids, and these must match the menu's ids exactly.
  const Expected hair = {
      {"&Hair/Hair Color", ID_HAIR_YELLOW, "Yellow", "Tint the hair yellow"},
      {"&Hair/Hair Color", ID_HAIR_BROWN, "Brown", "Tint the hair brown"},
      {"&Hair/Hair Color", ID_HAIR_RED, "Red", "Tint the hair red"},
      {"&Hair/Hair Color", ID_HAIR_BLACK, "Black", "Tint the hair black"},
      {"&Hair/Hair Color", ID_HAIR_ORIGINAL, "Original", "Show the hair in its own colour"},
      {"&Hair/Hair Retreive", ID_HAIR_FROM_CONTOUR, "From Contour",
       "Keep the inside of the selection outline, whiten the rest"},
      {"&Hair/Hair Retreive", ID_HAIR_RECOVER_FROM_CONTOUR, "Recover From Contour",
       "Restore the inside of the selection outline from the opened picture"},
      {"&Hair/Hair Retreive", ID_HAIR_CONTOUR_REFINE, "Contour Refine",
       "Move the selection outline onto the edges of the picture"},
      {"&Hair/Hair Retreive", ID_HAIR_FROM_COLOR, "From Color", "Click the hair to pick its colour range"},
      {"&Hair", ID_HAIR_REMOVE, "Remove Hair", "Whiten the hair inside the selection outline"},
      {"&Hair", ID_HAIR_MODEL, "Hair Model", "Open a demonstration portrait"},
      {"&Hair", ID_AUTO_HAIR, "Auto Hair", "Browse the hairstyles automatically"},
      {"&Hair", 32980, "Add to Hair Libary", "Add the picture to the hair library"},
      {"&Hair", 33036, "Add Hair", "Add a hairstyle from its pictures"},
      {"&Hair", 33032, "Import Hair Library", "Add the hairstyles of another hair library"},
      {"&Hair", 33048, "Backup Hair Library", "Copy the hair library to a file"},
      {"&Hair", 33049, "Restore Hair Library", "Replace the hair library by a backup"},
  };
  // Two popups in one list; the path in each row tells them apart.
  const Expected scannerCustomer = {
      {"&Scanner", ID_SELECT_SOURCE, "Select Source...", "Choose the scanner or camera"},
      {"&Scanner", ID_CAPTURE, "Capture...", "Take pictures from the scanner or camera"},
      {"&Customer", ID_CUSTOMER_ADD, "Add", "Add a customer"},
      {"&Customer", 33074, "Add Picture", "Add the picture to the customer's pictures"},
      {"&Customer", 33079, "Add to History", "Add the picture to the customer's history"},
      {"&Customer", 33082, "Delete", "Delete the selected customer"},
      {"&Customer", 33071, "Backup Database", "Copy the customer database to a file"},
      {"&Customer", 33072, "Restore Database", "Replace the customer database by a backup"},
  };
  // Some ids here have other texts in the design window, so the rows pass only if the items were
  // built with IDR_VIDEOTYPE.
  const Expected video = {
      {"&Video", ID_START_CAPTURE, "Start Capture", "Start the video capture"},
      {"&Video", ID_CAPTURE_TO_VIDEO, "Capture to Video", "Record the video into an AVI file"},
      {"&Video", ID_CAPTURE_TO_BMP, "Capture to BMP", "Save the video picture as a BMP file"},
      {"&Video", ID_VIDEO_INPUT_DEVICE, "Input Device", "Choose the video input device"},
      {"&Video", ID_VIDEO_CONTROL, "Video Control", "Show the device's settings"},
      {"&Video", ID_VIDEO_FORMAT, "Video Format", "Choose the capture format"},
      {"&Video", ID_VIDEO_SIZE_ORIGINAL, "Original Size", "Show the video at its own size"},
      {"&Video", ID_VIDEO_SIZE_DOUBLE, "Double Size", "Show the video at double size"},
      {"&Video", ID_VIDEO_SIZE_FIT, "Full Screen", "Fit the video into the window"},
      {"&Video", ID_VIDEO_TASKS, "Timed Tasks...", "Take pictures, clips and labels at set times"},
      {"&Video", ID_VIDEO_ADD_LABEL, "Add Label", "Show a label over the video for 30 seconds"},
      {"&Video", ID_EXPLORE_CAPTURED, "Explore Captured", "Open the folder of captured files"},
      {"&Video", ID_VIDEO_SAVE_DIRECTORY, "Save Directory", "Choose the folder of captured files"},
  };
  // The page designer brings its own File and Edit popups and orders Save, Save As and Close
  // differently; the order is not checked. Its "&View" rows stand beside those of kShortView.
  const Expected report = {
      {"&File", ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing picture"},
      {"&File", ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active document"},
      {"&File", ID_FILE_SAVE_AS, "Save As...", "Save the active document with a new name"},
      {"&File", ID_FILE_CLOSE, "Close", "Close the active window"},
      {"&File", ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document"},
      {"&File", ID_FILE_PRINT_PREVIEW, "Print Preview", "Show the printed pages"},
      {"&File", ID_FILE_PRINT_SETUP, "Print Setup...", "Change the printer and printing options"},
      {"&File", ID_APP_EXIT, "Quit", "Quit the application"},
      {"&Edit", ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action"},
      {"&Edit", ID_EDIT_CUT, "Cut\tCtrl+X", "Cut the selection to the clipboard"},
      {"&Edit", ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection to the clipboard"},
      {"&Edit", ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert the clipboard's picture in a new window"},
      {"&Edit", ID_REPORT_DUPLICATE, "Duplicate", "Copy the selected objects beside them"},
      {"&Edit", ID_REPORT_PROPERTIES, "&Object Property...", "Change the selected object"},
      {"&Add", ID_REPORT_ADD_BOX, "Add Box\tCtrl+B", "Add a box to the page"},
      {"&Add", ID_REPORT_ADD_ELLIPSE, "Add Ellipse\tCtrl+E", "Add an ellipse to the page"},
      {"&Add", ID_REPORT_ADD_LINE, "Add Line\tCtrl+L", "Add a line to the page"},
      {"&Add", ID_REPORT_ADD_LABEL, "Add Label\tCtrl+T", "Add a fixed text to the page"},
      {"&Add", ID_REPORT_ADD_FIELD, "Add Field", "Add a text field that printing fills"},
      {"&Add", ID_REPORT_ADD_PICTURE, "Add Picture", "Add a picture field that printing fills"},
      {"&Add", ID_REPORT_ADD_GRID, "Add Grid", "Add a table that printing fills"},
      {"A&lign", ID_REPORT_ALIGN_LEFT, "Left", "Align the selected objects on the left"},
      {"A&lign", ID_REPORT_ALIGN_RIGHT, "Right", "Align the selected objects on the right"},
      {"A&lign", ID_REPORT_ALIGN_TOP, "Top", "Align the selected objects at the top"},
      {"A&lign", ID_REPORT_ALIGN_BOTTOM, "Bottom", "Align the selected objects at the bottom"},
      {"&View", ID_REPORT_ZOOM_TO_FIT, "Zoom to fit", "Show the whole page"},
      {"&View", ID_REPORT_ZOOM_IN, "Zoom In", "Enlarge the page by one zoom step"},
      {"&View", ID_REPORT_ZOOM_OUT, "Zoom Out", "Reduce the page by one zoom step"},
      {"&View", ID_REPORT_SNAP, "Snap to grid", "Move and size objects in grid steps"},
      {"&View", ID_REPORT_GRID, "&Grid\tCtrl+G", "Show or hide the grid"},
      {"&View", ID_REPORT_MARGIN, "&Margin\tCtrl+M", "Show or hide the page margins"},
      {"&View", ID_REPORT_SETUP, "Setup", "Page layout setup"},
  };
  // Items outside any popup, hence the empty paths. The image popups of the same menu are added
  // with Under and the "CxImage/" prefix.
  const Expected context = {
      {"", ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action"},
      {"", ID_EDIT_REDO, "Redo\tCtrl+Y", "Redo the last undone action"},
      {"", ID_EDIT_CUT, "Cut\tCtrl+X", "Cut the selection to the clipboard"},
      {"", ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection to the clipboard"},
      {"", ID_VIEW_ZOOMIN, "Zoomin\t+", "Enlarge the view"},
      {"", ID_VIEW_ZOOMOUT, "Zoomout\t-", "Reduce the view"},
      {"", ID_VIEW_NORMALSIZE, "Original Size(1:1)\t/", "Show the picture at its own size"},
      {"", ID_VIEW_STRETCH, "Stretch", "Fit the picture into the window"},
      {"", ID_TOOL_MOVE, "Move", "Move the hair layer"},
      {"", ID_TOOL_SELECT, "Select", "Select a free-form area"},
      {"", ID_TOOL_SELECT_RECT, "Select Rect", "Select a rectangle"},
      {"", ID_REDEYE_REMOVE, "Remove Red Eye", "Remove the red eyes inside the selection outline"},
  };
  const Expected designWindow = {{"&Window", ID_WINDOW_COPY, "Copy", "Copy the picture into a new window"}};
  const Expected library = {
      {"&Library", 32983, "Add to Hair Library", "Put the folder's PNG hairstyles into the hair library"}};

  // The caller owns the menu. It stays alive until the end of the test, although CollectItems has
  // copied what is compared.
  std::unique_ptr<QMenu> tab(frame()->CreateTabContextMenu());
  std::vector<ShownItem> tabItems;
  CollectItems(tab.get(), "", tabItems);
  struct Menu {
    const char* name;
    std::vector<ShownItem> shown;
    Expected expected;
  };
  // Elements of a braced list are evaluated from first to last, so each window is opened, read and
  // closed before the next row opens its own. No two of these windows compete for the menu bar.
  const Menu menus[] = {
      {"main window", MenuBuiltFor(*frame(), pel::kSharedCommands, MainFrameMenu()),
       Join({kShortFile, kShortView, kHelp})},
      {"design window", MenuBarOfATemplate(*frame(), IDR_PROCESSTYPE, ProcessMenu()),
       Join({designFile, kShortView, designView, hair, ImagePopups(false), scannerCustomer, kWindow, designWindow,
             kHelp})},
      {"image browser", MenuBarOfATemplate(*frame(), IDR_THUMBTYPE, ThumbMenu()),
       Join({kShortFile, kShortView, library, kWindow, kHelp})},
      {"video window", MenuBarOfATemplate(*frame(), IDR_VIDEOTYPE, VideoMenu()),
       Join({kShortFile, kShortView, video, kWindow, kHelp})},
      {"page designer", MenuBarOfATemplate(*frame(), IDR_REPORTTYPE, ReportMenu()),
       Join({report, kShortView, kWindow, kHelp})},
      {"window tabs", tabItems, {{"", ID_FILE_CLOSE, "Close", "Close the active window"}}},
      {"design view's context menu", MenuBuiltFor(*frame(), IDR_PROCESSTYPE, DesignContextMenu()),
       Join({context, Under("CxImage/", ImagePopups(true))})},
  };
  // Path and id together identify an item; the text is left out so that a wrong text is reported
  // as such and not as an absent item.
  const auto key = [](const ShownItem& i) { return std::make_pair(i.path, i.id); };
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.name);
    // The values point into m.shown, which stays unchanged while the map is in use.
    std::map<std::pair<std::string, UINT>, const ShownItem*> shown;
    // emplace reports false for a key already present, so an item listed twice in the same popup
    // fails here.
    for (const ShownItem& i : m.shown) EXPECT_TRUE(shown.emplace(key(i), &i).second) << i.path << " " << i.id;
    EXPECT_EQ(m.shown.size(), m.expected.size());
    for (const ShownItem& want : m.expected) {
      SCOPED_TRACE(want.path + " " + std::to_string(want.id) + " " + want.text);
      auto it = shown.find(key(want));
      // Ends the test on an absent item, because the lines below dereference the iterator.
      ASSERT_NE(it, shown.end());
      EXPECT_EQ(it->second->text, want.text);
      EXPECT_EQ(it->second->prompt, want.prompt);
      // Matched items leave the map. What remains after the loop is shown by the menu but expected
      // by nobody, and is reported item by item.
      shown.erase(it);
    }
    for (const auto& [k, item] : shown) ADD_FAILURE() << "not expected: " << k.first << " " << k.second << " " << item->text;
  }
}

// The toolbars' buttons read as the window kind each toolbar names: the second
// toolbar's 32850 is the video window's "Capture to BMP", never the design
// window's "Remove"; the main toolbar's "Add to hair style result" keeps its prompt.
TEST_F(MainFrameTest, ToolbarButtonsShowTheirToolbarsWindowKindsTooltips) {
  struct Button {
    QToolBar* bar;
    UINT id;
    const char* tip;
    const char* prompt;
  };
  const Button buttons[] = {
      {frame()->GetSecondToolBar(), ID_CAPTURE_TO_BMP, "Capture to BMP", "Save the video picture as a BMP file"},
      {frame()->GetSecondToolBar(), ID_START_CAPTURE, "Start Capture", "Start the video capture"},
      {frame()->GetSecondToolBar(), ID_IMAGE_FLIP, "Flip", "Flip the picture upside down"},
      {frame()->GetMainToolBar(), 33016, "Add to hair style result", "Add hair style result to right panel"},
      {frame()->GetMainToolBar(), ID_FILE_SAVE_AS, "Save As", "Save the active document with a new name"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.tip);
    QAction* found = nullptr;
    // The loop runs on after a match, so the last action with the id counts. found stays null when
    // the toolbar has none.
    for (QAction* a : b.bar->actions())
      if (a->property("pelCommandId").toUInt() == b.id) found = a;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->toolTip(), QString::fromUtf8(b.tip));
    EXPECT_EQ(found->statusTip(), QString::fromUtf8(b.prompt));
  }
}

// Menu items take the images of the toolbar buttons of their command, and only
// those: the design window's "Remove" (32850) is not the second toolbar's
// "Capture to BMP".
TEST_F(MainFrameTest, MenuItemsWithToolbarButtonsShowTheirImages) {
  // Brings the design window's menu into the menu bar; the returned document is not needed.
  openDesign();
  // Holds for each command id whether its item has an image. An id that occurs in several popups
  // keeps the state of the last one visited.
  std::map<UINT, bool> hasImage;
  // A lambda held in an auto variable cannot call itself by name; std::function makes the descent
  // into popups possible.
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->menu()) walk(a->menu());
      else if (!a->isSeparator()) hasImage[a->property("pelCommandId").toUInt()] = !a->icon().isNull();
    }
  };
  // Counts on a popup under every top-level entry, as the menu bar of the design window has.
  for (QAction* top : frame()->menuBar()->actions()) walk(top->menu());
  // The casts give the list one element type.
  for (UINT id : {UINT(ID_FILE_OPEN), UINT(ID_IMAGE_FLIP), UINT(ID_FILE_SAVE_AS)}) {
    ASSERT_TRUE(hasImage.count(id)) << id;
    EXPECT_TRUE(hasImage[id]) << id;
  }
  // Without this check the test could pass by accident: operator[] creates an entry with false for
  // an id that was not seen, and false is the value expected below.
  ASSERT_TRUE(hasImage.count(ID_ALPHA_REMOVE));
  EXPECT_FALSE(hasImage[ID_ALPHA_REMOVE]);
}

namespace {
// Mean saturation (0..255) and mean alpha of a pixmap.
std::pair<double, double> SaturationAndAlpha(const QPixmap& pm) {
  // ARGB32 is not premultiplied, so the colour of a half-transparent pixel is read at its full
  // saturation.
  const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  double saturation = 0, alpha = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Transparent pixels add no saturation but count in the divisor. Of two pixels, one
      // transparent and one with saturation 200, the mean is 100.
      if (c.alpha() > 0) saturation += c.hsvSaturation();
      alpha += c.alpha();
    }
  // The size must not be zero; the caller skips actions without an icon.
  const double n = double(image.width()) * image.height();
  return {saturation / n, alpha / n};
}
}  // namespace

// Every button of every toolbar that shows an image drawn in code looks
// disabled when it is: no colour left, and clearly fainter than enabled.
TEST_F(MainFrameTest, ToolbarImagesHaveAVisiblyDisabledLook) {
  // Counts the buttons looked at. Inside this test the name hides the fixture's function
  // checked().
  int checked = 0;
  for (QToolBar* bar : frame()->findChildren<QToolBar*>()) {
    for (QAction* a : bar->actions()) {
      // Separators and buttons with text alone have no image to compare.
      if (a->isSeparator() || a->icon().isNull()) continue;
      SCOPED_TRACE(::testing::Message() << bar->objectName().toStdString() << " "
                                        << a->property("pelCommandId").toUInt() << " " << a->toolTip().toStdString());
      const QSize size = bar->iconSize();
      const auto [normalSat, normalAlpha] = SaturationAndAlpha(a->icon().pixmap(size, QIcon::Normal));
      const auto [offSat, offAlpha] = SaturationAndAlpha(a->icon().pixmap(size, QIcon::Disabled));
      EXPECT_GT(normalAlpha, 0.0);
      // Below 1 of 255 rather than exactly 0, which leaves room for rounding in single pixels.
      EXPECT_LT(offSat, 1.0);
      // The disabled image must lose more than two fifths of its mean alpha: with 100 when
      // enabled, anything from 60 up fails.
      EXPECT_LT(offAlpha, normalAlpha * 0.6);
      ++checked;
    }
  }
  EXPECT_GT(checked, 30);  // both main toolbars and the result bar's buttons were seen
}

TEST_F(MainFrameTest, BarsHaveUniqueNamesSizesAndStartState) {
  // Works on a frame of its own, so that bars shown, moved or hidden by other tests do not count
  // as the start state.
  CMainFrame fresh;
  ASSERT_TRUE(fresh.LoadFrame(IDR_MAINFRAME));
  std::set<QString> names;
  int bars = 0;
  // The frame's own bars (the result bar's mini toolbar lies inside its dock).
  for (QWidget* w : fresh.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The status bar, the window area and other direct children are passed over.
    if (!qobject_cast<QToolBar*>(w) && !qobject_cast<QDockWidget*>(w)) continue;
    ++bars;
    SCOPED_TRACE(w->windowTitle().toStdString());
    // QMainWindow saves and restores its layout by object name. A bar without a name, or two bars
    // sharing one, could not be put back in their places.
    EXPECT_FALSE(w->objectName().isEmpty());
    EXPECT_TRUE(names.insert(w->objectName()).second) << "duplicate " << w->objectName().toStdString();
  }
  EXPECT_EQ(bars, 6);  // two toolbars, the histogram bar and three docking bars

  struct BarCase {
    QToolBar* bar;
    // Edge length of a button in pixels; the next field is the number of buttons that carry a
    // command.
    int button;
    size_t buttons;
  };
  for (const BarCase& c : {BarCase{fresh.GetMainToolBar(), 50, 17}, BarCase{fresh.GetSecondToolBar(), 24, 22}}) {
    SCOPED_TRACE(c.bar->objectName().toStdString());
    // A toolbar also owns a button for the actions that do not fit. It has no default action, so
    // the condition in the loop leaves it out of the count.
    const auto buttons = c.bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    size_t withIcon = 0;
    for (QToolButton* b : buttons)
      if (b->defaultAction() && b->defaultAction()->property("pelCommandId").isValid()) {
        EXPECT_EQ(b->size(), QSize(c.button, c.button));
        EXPECT_FALSE(b->icon().isNull()) << b->defaultAction()->property("pelCommandId").toUInt();
        ++withIcon;
      }
    // Guards the loop above as well: had no button qualified, its size and icon checks would not
    // have run at all.
    EXPECT_EQ(withIcon, c.buttons);
  }

  // Children of a hidden window report themselves invisible whatever their own state, so the
  // checks below tell something only once the frame is shown.
  fresh.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(fresh.GetMainToolBar()->isVisible());
  EXPECT_FALSE(fresh.GetSecondToolBar()->isVisible());
  EXPECT_FALSE(fresh.m_wndToolPanel->isVisible());
  EXPECT_FALSE(fresh.m_wndResultBar->isVisible());
  // The Setup bar: hidden, floating at (400, 400), without a caption.
  EXPECT_FALSE(fresh.m_wndSetupBar->isVisible());
  EXPECT_TRUE(fresh.m_wndSetupBar->isFloating());
  EXPECT_EQ(fresh.m_wndSetupBar->pos(), QPoint(400, 400));
  // An empty title widget in place of the caption.
  ASSERT_NE(fresh.m_wndSetupBar->titleBarWidget(), nullptr);
  // Replacing the title bar by a widget without children is the usual way in Qt to take away a
  // dock's caption.
  EXPECT_TRUE(fresh.m_wndSetupBar->titleBarWidget()->children().isEmpty());
  EXPECT_EQ(fresh.m_wndSetupBar->allowedAreas(), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(fresh.m_wndHistoBar->isVisible());
  EXPECT_FALSE(fresh.m_wndHistoBar->isMovable());
  EXPECT_EQ(fresh.toolBarArea(fresh.m_wndHistoBar), Qt::TopToolBarArea);
  EXPECT_EQ(fresh.m_wndResultBar->allowedAreas(), Qt::RightDockWidgetArea);
  EXPECT_EQ(fresh.dockWidgetArea(fresh.m_wndResultBar), Qt::RightDockWidgetArea);
  EXPECT_EQ(fresh.dockWidgetArea(fresh.m_wndToolPanel), Qt::LeftDockWidgetArea);
  // The tab texts are read by index, so the number of tabs is settled first.
  ASSERT_EQ(fresh.m_wndToolPanel->GetTabs()->count(), 3);
  EXPECT_EQ(fresh.m_wndToolPanel->GetTabs()->tabText(0), QStringLiteral("Hair"));
  EXPECT_EQ(fresh.m_wndToolPanel->GetTabs()->tabText(1), QStringLiteral("Customer"));
  EXPECT_EQ(fresh.m_wndToolPanel->GetTabs()->tabText(2), QStringLiteral("Picture"));
  // A new frame starts in the 2003 look, with the automatic browsing of hairstyles off and no
  // procedure file.
  EXPECT_EQ(fresh.m_nSkinStyle, kLook2003);
  EXPECT_FALSE(fresh.m_bAutoHair);
  EXPECT_TRUE(fresh.m_strProcessFile.isEmpty());
  // A stretching pane, four panes and three lock-key indicators.
  EXPECT_EQ(fresh.findChildren<QLabel*>().size() >= CMainFrame::kPaneCount, true);
  // A text set in a valid pane is read back unchanged; the index used afterwards is the first one
  // past the end.
  fresh.SetPaneText(2, QStringLiteral("100%"));
  EXPECT_EQ(fresh.GetPaneText(2), QStringLiteral("100%"));
  fresh.SetPaneText(CMainFrame::kPaneCount, QStringLiteral("ignored"));  // out of range: nothing
}

// A key event as the window system hands it to a window.
void SendKey(QObject* target, QEvent::Type type, int key, quint32 xState) {
  // The three numbers after the modifiers are the native scan code, virtual key and modifiers;
  // xState goes into the last. sendEvent delivers at once, so event filters have run when the
  // function returns.
  QKeyEvent event(type, key, Qt::NoModifier, 0, 0, xState);
  QCoreApplication::sendEvent(target, &event);
}

TEST(LockKeys, StateFollowsTheKeyEvents) {
  // Bit positions of the X11 key state: Lock is bit 1 and Mod2 bit 4. Mod2 commonly carries Num
  // Lock.
  constexpr quint32 kLock = 1u << 1, kMod2 = 1u << 4;
  // Qt delivers a key first to the QWindow and then to widgets. Having both kinds of target lets
  // the test show that one key press is counted once.
  QWindow window;
  QWidget widget;
  struct Step {
    const char* label;
    QObject* target;
    QEvent::Type type;
    int key;
    // The X state describes the locks before the key takes effect. A Caps Lock press that arrives
    // with kLock set therefore turns the lock off, as the second step expects.
    quint32 state;
    // The state expected after the step; it carries over into the next one.
    bool caps, num, scroll;
  };
  struct Case {
    // True when the native modifiers hold the lock bits of X. With false the bits are ignored and
    // the locks follow from counting presses of the lock keys.
    bool native;
    std::vector<Step> steps;
  };
  // In the native case any key press corrects Caps and Num from its bits: "Num Lock off" comes
  // from a plain B with state 0. Scroll Lock has no bit here and is toggled by its own presses, on
  // with the first and off with the second.
  const Case cases[] = {
      {true,
       {{"a key in the X lock states", &window, QEvent::KeyPress, Qt::Key_A, kLock | kMod2, true, true, false},
        {"Caps Lock turns its lock over", &window, QEvent::KeyPress, Qt::Key_CapsLock, kLock | kMod2, false, true, false},
        {"its release changes nothing", &window, QEvent::KeyRelease, Qt::Key_CapsLock, kMod2, false, true, false},
        {"the widgets' copies do not count", &widget, QEvent::KeyPress, Qt::Key_CapsLock, kMod2, false, true, false},
        {"Num Lock off", &window, QEvent::KeyPress, Qt::Key_B, 0, false, false, false},
        {"Scroll Lock by its presses", &window, QEvent::KeyPress, Qt::Key_ScrollLock, 0, false, false, true},
        {"and again", &window, QEvent::KeyPress, Qt::Key_ScrollLock, 0, false, false, false}}},
      {false,
       {{"no lock bits: other keys tell nothing", &window, QEvent::KeyPress, Qt::Key_A, kLock | kMod2, false, false, false},
        {"Caps Lock press", &window, QEvent::KeyPress, Qt::Key_CapsLock, 0, true, false, false},
        {"Num Lock press", &window, QEvent::KeyPress, Qt::Key_NumLock, 0, true, true, false},
        {"Caps Lock again", &window, QEvent::KeyPress, Qt::Key_CapsLock, 0, false, true, false}}},
  };
  for (const Case& c : cases) {
    // A new object for each case, with all locks off at first; the steps of one case do not reach
    // into the other.
    CLockKeyState locks(c.native);
    // Installed on the application, the filter sees the events of all objects, windows and widgets
    // alike. Qt drops it when locks is destroyed at the end of the case.
    qApp->installEventFilter(&locks);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.label);
      SendKey(s.target, s.type, s.key, s.state);
      EXPECT_EQ(locks.IsOn(CLockKeyState::kCaps), s.caps);
      EXPECT_EQ(locks.IsOn(CLockKeyState::kNum), s.num);
      EXPECT_EQ(locks.IsOn(CLockKeyState::kScroll), s.scroll);
    }
  }
}

TEST_F(MainFrameTest, StatusBarShowsTheLockKeysThatAreOn) {
  QWindow window;
  // Panes 5, 6 and 7 belong to Caps, Num and Scroll Lock and are empty while the lock is off.
  for (int i = 5; i < 8; ++i) EXPECT_EQ(frame()->GetPaneText(i), QString());
  SendKey(&window, QEvent::KeyPress, Qt::Key_CapsLock, 0);
  SendKey(&window, QEvent::KeyPress, Qt::Key_ScrollLock, 0);
  // Scroll Lock was pressed after Caps Lock with a state of 0, yet "CAP" stays: the frame's
  // indicators follow the presses in this run, not the native bits.
  EXPECT_EQ(frame()->GetPaneText(5), QStringLiteral("CAP"));
  EXPECT_EQ(frame()->GetPaneText(6), QString());
  EXPECT_EQ(frame()->GetPaneText(7), QStringLiteral("SCRL"));
  // The second press of each key turns it off again, which also leaves the shared frame as the
  // test found it.
  SendKey(&window, QEvent::KeyPress, Qt::Key_CapsLock, 0);
  SendKey(&window, QEvent::KeyPress, Qt::Key_ScrollLock, 0);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(frame()->GetPaneText(i), QString());
}

TEST_F(MainFrameTest, WindowTabsShowWholeTitlesWithManyWindowsOpen) {
  ASSERT_NE(firstDesignIn1024Window(true), nullptr);
  // Together with the window opened above this makes six design windows, with titles long enough
  // to be shortened if the strip squeezed its tabs.
  for (int i = 0; i < 5; ++i) {
    FakeDesignDoc* doc = openDesign();
    ASSERT_NE(doc, nullptr);
    doc->SetTitle(QStringLiteral("Customer portrait %1.jpg").arg(i + 1));
  }
  // The tab widths are settled when the pending layout events have run.
  QCoreApplication::processEvents();
  QTabBar* tabs = frame()->TabStrip();
  ASSERT_GE(tabs->count(), 6);  // the browser and the design windows
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(tabs->tabText(i).toStdString());
    // The text width and the icon width are the least a tab needs to show its title whole; padding
    // has to come on top, hence greater and not equal.
    EXPECT_GT(tabs->tabRect(i).width(),
              tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + tabs->iconSize().width());
  }
}

// The texts of a page that do not show whole: captions, buttons, the
// current item of lists, grid headers.
QStringList CutTexts(QWidget* page) {
  // Hidden widgets are passed over throughout, so the page must be the current tab when this runs.
  // Each hit is added by its text, and an empty list means that all of them fit.
  QStringList cut;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty() &&
        label->contentsRect().width() < label->fontMetrics().horizontalAdvance(label->text()))
      cut << label->text();
  // Leaves 4 pixels beside the text of a button for its frame.
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
    if (button->isVisible() && !button->text().isEmpty() &&
        button->width() < button->fontMetrics().horizontalAdvance(button->text()) + 4)
      cut << button->text();
  for (QComboBox* box : page->findChildren<QComboBox*>()) {
    if (!box->isVisible() || box->currentText().isEmpty()) continue;
    // The style is asked for the rectangle of the text field, so that frame and arrow of the combo
    // box do not count as room.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    // In a colour box part of the field is not free for text: a quarter and 2 pixels are taken
    // off. A field 100 wide leaves 100 - 25 - 2 = 73.
    const int room = qobject_cast<CColorPickerCB*>(box) ? field.width() - field.width() / 4 - 2 : field.width();
    if (room < box->fontMetrics().horizontalAdvance(box->currentText()) + 2) cut << box->currentText();
  }
  // A column counts as cut when it is narrower than the header's own size hint for it; the caption
  // is then fetched from the model.
  for (QHeaderView* header : page->findChildren<QHeaderView*>())
    if (header->isVisible() && header->orientation() == Qt::Horizontal)
      for (int c = 0; c < header->count(); ++c)
        if (header->sectionSize(c) < header->sectionSizeHint(c))
          cut << header->model()->headerData(c, Qt::Horizontal).toString();
  return cut;
}

TEST_F(MainFrameTest, ToolPanelPagesShowEveryTextWholeInA1024Window) {
  ASSERT_NE(firstDesignIn1024Window(true), nullptr);
  CGuiSolExplorer* panel = frame()->m_wndToolPanel;
  for (int tab = 0; tab < panel->GetTabs()->count(); ++tab) {
    SCOPED_TRACE(panel->GetTabs()->tabText(tab).toStdString());
    // Pages behind the current tab are not visible and would pass unseen, so every tab is brought
    // to the front in turn.
    panel->GetTabs()->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    // Comparing with an empty list instead of testing isEmpty() makes a failure print the texts
    // that were cut.
    EXPECT_EQ(CutTexts(panel->GetPage(tab)), QStringList());
  }
  panel->GetTabs()->setCurrentIndex(0);
}

TEST_F(MainFrameTest, PanelsAppearWhenADesignWindowBecomesCurrent) {
  // The panels may still be open from an earlier test, so they are hidden first.
  frame()->m_wndToolPanel->hide();
  frame()->m_wndResultBar->hide();
  // Making the browser window current must not bring the panels back; that is left to a design
  // window.
  activateExplorer();
  EXPECT_FALSE(frame()->m_wndToolPanel->isVisible());
  EXPECT_FALSE(frame()->m_wndResultBar->isVisible());
  openDesign();
  EXPECT_TRUE(frame()->m_wndToolPanel->isVisible());
  EXPECT_TRUE(frame()->m_wndResultBar->isVisible());
}

TEST_F(MainFrameTest, BarLayoutSurvivesARestartButPanelsStartHidden) {
  {
    // The inner block destroys the first frame before the second one is built, as when the program
    // ends and starts again.
    CMainFrame first;
    ASSERT_TRUE(first.LoadFrame(IDR_MAINFRAME));
    first.show();
    // Second toolbar on, main toolbar off and the Tool Panel on the right: each differs from the
    // start state, so finding them in the second frame means they were restored.
    first.GetSecondToolBar()->show();
    first.GetMainToolBar()->hide();
    first.ShowPanels();
    first.addDockWidget(Qt::RightDockWidgetArea, first.m_wndToolPanel);
    QCoreApplication::processEvents();
    first.close();  // closing saves the layout
  }
  // Opens the same settings as the application, by its key and name, to look at what closing
  // stored.
  QSettings s(theApp.GetRegistryKey(), theApp.GetAppName());
  EXPECT_FALSE(s.value(QStringLiteral("Pelmont/BarState")).toByteArray().isEmpty());

  CMainFrame second;
  // Loading the frame brings back the stored layout, so the bars are checked after this without
  // further set-up.
  ASSERT_TRUE(second.LoadFrame(IDR_MAINFRAME));
  second.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(second.GetSecondToolBar()->isVisible());
  EXPECT_FALSE(second.GetMainToolBar()->isVisible());
  EXPECT_EQ(second.dockWidgetArea(second.m_wndToolPanel), Qt::RightDockWidgetArea);
  // Both panels were visible when the layout was saved. Their place is restored but not their
  // visibility; they wait for a design window.
  EXPECT_FALSE(second.m_wndToolPanel->isVisible());
  EXPECT_FALSE(second.m_wndResultBar->isVisible());
  EXPECT_TRUE(second.m_wndSetupBar->isFloating());
  EXPECT_FALSE(second.m_wndSetupBar->isVisible());
  // Back to the layout of a new profile for the other tests.
  s.remove(QStringLiteral("Pelmont"));
}

// Every forwarder, called once.
void callEveryForwarder(CMainFrame* f) {
  // Picture and list live until the end of this function. The recording view keeps neither
  // pointer.
  CxImage hair;
  tagPRINT_IMAGE_LIST list;
  // Four distinct numbers in the placement; the caller checks that the third one arrived as right.
  f->ApplyHairStyle(&hair, tagHAIR_IMAGE_INFOR{1, 2, 3, 4, 1.0});
  f->SetActiveHairImage(&hair);
  f->AddActiveImageLayer(&hair);
  f->SetActiveHairColor(RGB(1, 2, 3));
  f->AdjustActiveImage(7, 0, 0, 0, 0);
  f->PrintImageList(&list);
  f->PreviewImageList(&list);
}

TEST_F(MainFrameTest, ForwardersReachTheDesignViewOnlyWhenItIsCurrent) {
  FakeDesignDoc* doc = openDesign();
  ASSERT_NE(doc, nullptr);
  // The view is fetched while the design window is open and stays valid after another window
  // becomes current, since the document is not closed.
  FakeDesignView* view = viewOf(doc);
  ASSERT_NE(view, nullptr);

  activateExplorer();  // another kind of window is current
  // The design view exists but is not current, so the calls must end in the frame without reaching
  // it.
  callEveryForwarder(frame());
  EXPECT_TRUE(view->m_calls.empty());

  frame()->MDIActivate(frame()->GetChildFrames().back());
  QCoreApplication::processEvents();
  callEveryForwarder(frame());
  // Follows the order of the calls in callEveryForwarder; a forwarder added there needs its entry
  // here.
  const std::vector<std::string> all = {"placement", "hair", "layer", "color", "adjust", "print", "preview"};
  EXPECT_EQ(view->m_calls, all);
  EXPECT_EQ(view->m_place.right, 3);
  EXPECT_EQ(view->m_tint, RGB(1, 2, 3));
  EXPECT_EQ(view->m_brightness, 7);

  // The floating Setup bar takes the focus: the design window stays current.
  view->m_calls.clear();
  frame()->ShowSetupBar();
  frame()->m_wndSetupBar->activateWindow();
  // Sets the active window inside Qt directly, so the test does not depend on a window manager
  // granting the request of the line before.
  QApplication::setActiveWindow(frame()->m_wndSetupBar);
  QCoreApplication::processEvents();
  // Without these two conditions the repeat below would just test the main window being active
  // again.
  ASSERT_TRUE(frame()->m_wndSetupBar->isActiveWindow());
  ASSERT_FALSE(frame()->isActiveWindow());
  callEveryForwarder(frame());
  EXPECT_EQ(view->m_calls, all);
  // The shared frame becomes active again for the steps and tests that follow.
  QApplication::setActiveWindow(frame());

  // Without any child window nothing is reached (and nothing breaks).
  theApp.m_pProcessTemplate->CloseAllDocuments(false);
  // Closes the browser window and windows of other kinds, which the design template does not know
  // about.
  theApp.CloseAllDocuments(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame()->GetActiveDesignView(), nullptr);
  // The test passes if this returns: each forwarder has to cope with there being no design view.
  callEveryForwarder(frame());
}

TEST_F(MainFrameTest, HairColourCommandsTintTheCurrentDesignViewOnly) {
  struct ColourCase {
    UINT id;
    COLORREF tint;
  };
  // Black is RGB(76, 76, 76), so the tint 0 is free for "Original" and the two commands can be
  // told apart.
  const ColourCase cases[] = {{ID_HAIR_YELLOW, RGB(255, 255, 76)}, {ID_HAIR_BROWN, RGB(169, 123, 76)},
                              {ID_HAIR_RED, RGB(255, 76, 76)},     {ID_HAIR_BLACK, RGB(76, 76, 76)},
                              {ID_HAIR_ORIGINAL, 0}};
  FakeDesignView* view = viewOf(openDesign());
  ASSERT_NE(view, nullptr);
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Set back before each command, so a command that did nothing cannot pass on the tint left by
    // the one before.
    view->m_tint = 0xFFFFFFFF;
    EXPECT_TRUE(frame()->ExecuteCommand(c.id));
    EXPECT_EQ(view->m_tint, c.tint);
  }
  activateExplorer();
  view->m_calls.clear();
  // The results are not looked at here; what counts is that none of the five commands reaches a
  // view that is not current.
  for (const ColourCase& c : cases) frame()->ExecuteCommand(c.id);
  EXPECT_TRUE(view->m_calls.empty());
}

TEST_F(MainFrameTest, PasteReadsTheClipboardFirstAndSharesTheCounterWithCaptures) {
  const size_t before = theApp.m_pProcessTemplate->GetDocuments().size();
  // Empty clipboard, then text only: Paste is disabled, and run anyway it opens nothing.
  for (bool text : {false, true}) {
    SCOPED_TRACE(text);
    if (text) QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    // Calls the handler directly, past the check that makes ExecuteCommand refuse a disabled
    // command. The handler must therefore look at the clipboard itself.
    frame()->OnCmdMsg(ID_EDIT_PASTE, CmdCode::Execute, nullptr);
    EXPECT_EQ(theApp.m_pProcessTemplate->GetDocuments().size(), before);
  }

  // Width and height differ, so a picture with its sides swapped would be noticed below.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  QGuiApplication::clipboard()->setImage(picture);
  ASSERT_TRUE(enabled(ID_EDIT_PASTE));
  // The number the next new picture gets. Earlier tests may have used some, so the titles are
  // worked out from it.
  const int n = theApp.m_nNewImageCount;
  ASSERT_TRUE(frame()->ExecuteCommand(ID_EDIT_PASTE));
  ASSERT_TRUE(frame()->CopyImage(picture));
  ASSERT_TRUE(frame()->ExecuteCommand(ID_EDIT_PASTE));
  QCoreApplication::processEvents();
  // With n = 5 the titles are "Pasted Image5", "Captured Image 6" and "Pasted Image7": one counter
  // for both kinds, and a blank before the number for captures alone.
  const QString titles[] = {QStringLiteral("Pasted Image%1").arg(n), QStringLiteral("Captured Image %1").arg(n + 1),
                            QStringLiteral("Pasted Image%1").arg(n + 2)};
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    CMDIChildWnd* w = windowTitled(title);
    ASSERT_NE(w, nullptr);
    auto* doc = dynamic_cast<FakeDesignDoc*>(w->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    // The picture reached the document through SetNewImage; a window with the right title but no
    // picture stops here.
    ASSERT_NE(doc->m_picture, nullptr);
    EXPECT_EQ(doc->m_picture->GetWidth(), 40u);
    EXPECT_EQ(doc->m_picture->GetHeight(), 30u);
  }
  // Three windows used three numbers. A rejected picture must not use one, or the titles would
  // show gaps.
  EXPECT_EQ(theApp.m_nNewImageCount, n + 3);
  // A null capture opens nothing and takes no number.
  EXPECT_FALSE(frame()->CopyImage(QImage()));
  EXPECT_EQ(theApp.m_nNewImageCount, n + 3);
}

TEST_F(MainFrameTest, ToolPanelCommandsSelectTheirTabsAndCustomerPanelShowsTheCustomerTab) {
  struct TabCase {
    UINT id;
    int tab;
    // Whether the command also opens a hidden panel. ID_SHOW_HAIR_RESULT changes the tab but
    // leaves the panel hidden.
    bool shows;
  };
  const TabCase cases[] = {{ID_CUSTOMER_PANEL, CGuiSolExplorer::kCustomerTab, true},
                           {ID_SHOW_HAIR_PICTURE, CGuiSolExplorer::kHairTab, true},
                           {ID_SHOW_HAIR_RESULT, CGuiSolExplorer::kCustomerTab, false}};
  CGuiSolExplorer* panel = frame()->m_wndToolPanel;
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Each row begins with a hidden panel on the Picture tab, which none of the commands selects,
    // so any effect on tab or visibility comes from the command.
    panel->hide();
    panel->SetCurrentTab(CGuiSolExplorer::kPictureTab);
    EXPECT_TRUE(enabled(c.id));
    EXPECT_TRUE(frame()->ExecuteCommand(c.id));
    EXPECT_EQ(panel->GetActiveTab(), c.tab);
    EXPECT_EQ(panel->isVisible(), c.shows);
  }
  // The Tool Panel switch hides and shows it, with a check mark.
  panel->show();
  EXPECT_EQ(checked(ID_VIEW_TOOL_PANEL), 1);
  // The same command switches both ways; the check mark must follow the panel's real visibility.
  frame()->ExecuteCommand(ID_VIEW_TOOL_PANEL);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(checked(ID_VIEW_TOOL_PANEL), 0);
}

TEST_F(MainFrameTest, ToolPanelStaysItsOwnWidthWhateverTheDrag) {
  CGuiSolExplorer* panel = frame()->m_wndToolPanel;
  panel->show();
  // Docked beside the design windows and floating alike.
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating);
    panel->setFloating(floating);
    // A fixed width can equal at most one of 120 and 600, so at least one of the two requests has
    // to be overruled.
    panel->resize(120, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), CGuiSolExplorer::kPanelWidth);
    panel->resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), CGuiSolExplorer::kPanelWidth);
  }
  // Docks the panel again, because later tests measure it in the main window.
  panel->setFloating(false);
}

TEST_F(MainFrameTest, ResultBarStaysItsOwnWidthWhateverTheDrag) {
  CHairResultBar* bar = frame()->m_wndResultBar;
  bar->show();
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating);
    bar->setFloating(floating);
    // Widths far off and close together: at most one of the four can equal kBarWidth, so a limit
    // on one side alone would not pass.
    for (int asked : {60, 139, 141, 500}) {
      bar->resize(asked, 500);
      QCoreApplication::processEvents();
      EXPECT_EQ(bar->width(), CHairResultExplorer::kBarWidth) << asked;
    }
  }
  // Puts the bar back into the main window for the other tests.
  bar->setFloating(false);
}

// At its fixed width the result bar's caption shows every word of its text.
TEST_F(MainFrameTest, ResultBarCaptionShowsWholeAtItsWidth) {
  CHairResultBar* bar = frame()->m_wndResultBar;
  bar->show();
  // The caption is measured in the docked state, after the layout has been brought up to date by
  // the pending events.
  bar->setFloating(false);
  QCoreApplication::processEvents();
  auto* caption = bar->findChild<QLabel*>(QStringLiteral("BarCaption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), QStringLiteral("Hair Designed Result"));
  ASSERT_TRUE(caption->isVisible());
  const QFontMetrics fm = caption->fontMetrics();
  // The caption may wrap between words, so a line has to hold the longest word, not the whole
  // text.
  for (const QString& word : caption->text().split(QLatin1Char(' ')))
    EXPECT_LE(fm.horizontalAdvance(word), caption->width()) << word.toStdString();
  // With the width given, wrapping decides how many lines are needed; the label must be high
  // enough for all of them.
  EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
  EXPECT_LE(caption->geometry().right(), bar->width());
}

// The explorer bar: each tab shows its own image, the caption its icon, and
// the bar follows the window look.
TEST_F(MainFrameTest, ExplorerBarHasTabImagesACaptionIconAndFollowsTheLook) {
  CGuiSolExplorer* panel = frame()->m_wndToolPanel;
  QTabWidget* tabs = panel->GetTabs();
  ASSERT_EQ(tabs->count(), 3);
  // Equal images have equal bytes and fall together in the set, so its size is the number of
  // different images.
  std::set<QByteArray> images;
  for (int tab = 0; tab < 3; ++tab) {
    SCOPED_TRACE(tab);
    const QIcon icon = tabs->tabIcon(tab);
    ASSERT_FALSE(icon.isNull());
    // One size and one pixel format for all three, so that differing bytes mean differing
    // pictures.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // Copies the pixels, because the image ends with this pass of the loop.
    images.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
  }
  EXPECT_EQ(images.size(), 3u);  // three different pictures
  auto* captionIcon = panel->findChild<QLabel*>(QStringLiteral("BarIcon"));
  ASSERT_NE(captionIcon, nullptr);
  EXPECT_FALSE(captionIcon->pixmap().isNull());
  auto* caption = panel->findChild<QLabel*>(QStringLiteral("BarCaption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), QStringLiteral("Tool Panel"));
  // Remembered and set again at the end, since the look belongs to the shared frame.
  const int look = frame()->GetLook();
  // Both looks are set in turn, so at least one of them is a real change and not the look already
  // in force.
  for (int want : {kLookXP, kLook2003}) {
    frame()->SetLook(want);
    EXPECT_EQ(panel->GetLook(), want);
  }
  frame()->SetLook(look);
}

// Help > About shows the program icon, the version line and OK; under
// scripted prompts nothing blocks and no message box stands in for it.
TEST_F(MainFrameTest, AboutDialogShowsTheIconTheVersionAndOk) {
  // Built but not run, so its parts can be examined without a modal loop.
  CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Hair Style Software"));
  auto* icon = dialog.findChild<QLabel*>(QStringLiteral("AboutIcon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().size(), QSize(64, 64));
  auto* version = dialog.findChild<QLabel*>(QStringLiteral("AboutVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QStringLiteral("Version 1.0"));
  auto* program = dialog.findChild<QLabel*>(QStringLiteral("AboutProgram"));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->text(), QStringLiteral("Velmora Hair Style Software"));
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  // The line below takes the first button, so there must be one, and exactly one means no Cancel
  // beside OK.
  ASSERT_EQ(buttons->buttons().size(), 1);
  EXPECT_EQ(buttons->buttonRole(buttons->buttons().front()), QDialogButtonBox::AcceptRole);
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  // The command runs the dialog through the frame. It must return by itself here, and the empty
  // prompt list shows that no message was put up in its place.
  EXPECT_TRUE(frame()->ExecuteCommand(ID_APP_ABOUT));
  EXPECT_TRUE(g_testPrompts->records().empty());
}

// File > Print Setup is served (listed in the design window's File menu) and a
// printer it chose that no longer exists leaves printing on the default.
TEST_F(MainFrameTest, PrintSetupIsServedAndAVanishedPrinterFallsBackToTheDefault) {
  // Searches the items one level below the menu bar, which is where Print Setup is expected.
  bool listed = false;
  for (const MenuItemDef& popup : ProcessMenu())
    for (const MenuItemDef& item : popup.items) listed = listed || item.id == ID_FILE_PRINT_SETUP;
  EXPECT_TRUE(listed);
  EXPECT_TRUE(enabled(ID_FILE_PRINT_SETUP));
  EXPECT_TRUE(frame()->ExecuteCommand(ID_FILE_PRINT_SETUP));
  EXPECT_TRUE(g_testPrompts->records().empty());
  // The name of the chosen printer is kept for the whole process, so a printer removed since then
  // can still be named there.
  resultprint::SetChosenPrinter(QStringLiteral("no printer of this name"));
  QPrinter printer;
  // The name before the call serves as the reference; it may be empty on a machine without
  // printers.
  const QString before = printer.printerName();
  resultprint::ApplyChosenPrinter(printer);
  EXPECT_EQ(printer.printerName(), before);
  // The second way to a printer, one made by the module itself, must fall back in the same manner.
  EXPECT_EQ(resultprint::PrinterToUse().printerName(), QPrinterInfo::defaultPrinter().printerName());
  // An empty name takes back the choice, so printing in later tests is not affected.
  resultprint::SetChosenPrinter(QString());
}

// Esc in the hair list leaves full screen as Esc in the result list does.
TEST_F(MainFrameTest, EscInTheHairAndResultListsLeavesFullScreen) {
  struct Row {
    const char* list;
    QWidget* widget;
  };
  // The lists are found by their class inside the panels; one that is not there gives null and is
  // caught in the loop.
  const Row rows[] = {
      {"hair list", frame()->m_wndToolPanel->findChild<CHairThumbViewerView*>()},
      {"result list", frame()->m_wndResultBar->findChild<CHairResultThumbView*>()},
  };
  // Full screen is served by the recording document, so a design window has to be current for the
  // command to work.
  ASSERT_NE(openDesign(), nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    ASSERT_NE(r.widget, nullptr);
    ASSERT_TRUE(frame()->ExecuteCommand(ID_VIEW_FULL_SCREEN));
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame()->isFullScreen());
    // Sent straight to the list, so the test does not depend on which widget has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(r.widget, &esc);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame()->isFullScreen());
    // After a failed check the frame would still be full screen; this brings it back so that the
    // next row starts properly.
    if (frame()->isFullScreen()) frame()->ExecuteCommand(ID_VIEW_FULL_SCREEN);
  }
}

// The Setup bar shows when a paint tool asks for its settings: floating at
// (400, 400), it takes no room from the Tool Panel's lists, docked or not.
TEST_F(MainFrameTest, SetupBarShowsFloatingForThePaintToolsAndLeavesThePanelsAlone) {
  CMainFrame* f = frame();
  // Another test may have docked or moved the bar. Floating it first gives the measurements below
  // a known start.
  f->m_wndSetupBar->FloatBar();  // as at start-up
  CMDIChildWnd* design = firstDesignIn1024Window(false);
  ASSERT_NE(design, nullptr);
  QCoreApplication::processEvents();
  // Measured while the Setup bar is hidden; later heights must equal it exactly.
  const int panelHeight = f->m_wndToolPanel->height();
  EXPECT_FALSE(f->m_wndSetupBar->isVisible());
  // Goes through the design host, the interface by which the workspace asks the frame for the bar.
  pel::designHost().ShowToolSettings();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f->m_wndSetupBar->isVisible());
  EXPECT_TRUE(f->m_wndSetupBar->isFloating());
  EXPECT_EQ(f->m_wndSetupBar->pos(), QPoint(400, 400));
  EXPECT_EQ(f->m_wndToolPanel->height(), panelHeight);
  // A layout that had it docked under the Tool Panel: it floats again when shown.
  f->splitDockWidget(f->m_wndToolPanel, f->m_wndSetupBar, Qt::Vertical);
  f->m_wndSetupBar->hide();
  QCoreApplication::processEvents();
  pel::designHost().ShowToolSettings();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f->m_wndSetupBar->isFloating());
  // The same height as before, although the bar was docked below the panel a moment ago.
  EXPECT_EQ(f->m_wndToolPanel->height(), panelHeight);
  f->m_wndSetupBar->FloatBar();
}

// The histogram bar takes its room from the top; hidden again, it gives the
// room back to the Tool Panel.
TEST_F(MainFrameTest, TheHistogramBarGivesItsRoomBackWhenHidden) {
  CMainFrame* f = frame();
  ASSERT_NE(firstDesignIn1024Window(false), nullptr);
  QCoreApplication::processEvents();
  // The reference for both comparisons: smaller while the histogram bar is shown, and exactly this
  // again afterwards.
  const int panelHeight = f->m_wndToolPanel->height();
  f->ExecuteCommand(ID_VIEW_HISTOGRAM);
  QCoreApplication::processEvents();
  ASSERT_TRUE(f->m_wndHistoBar->isVisible());
  // The bar lies across the top of the frame, so showing it takes height from the docks beside the
  // window area.
  EXPECT_LT(f->m_wndToolPanel->height(), panelHeight);
  f->ExecuteCommand(ID_VIEW_HISTOGRAM);
  QCoreApplication::processEvents();
  EXPECT_FALSE(f->m_wndHistoBar->isVisible());
  EXPECT_EQ(f->m_wndToolPanel->height(), panelHeight);
}

TEST_F(MainFrameTest, AutoHairTogglesAndShowsItsCheckMark) {
  // Sets a known start, because the frame is shared and the command merely toggles the flag.
  frame()->m_bAutoHair = FALSE;
  EXPECT_EQ(checked(ID_AUTO_HAIR), 0);
  frame()->ExecuteCommand(ID_AUTO_HAIR);
  EXPECT_TRUE(frame()->m_bAutoHair);
  EXPECT_EQ(checked(ID_AUTO_HAIR), 1);
  frame()->ExecuteCommand(ID_AUTO_HAIR);
  EXPECT_FALSE(frame()->m_bAutoHair);
  EXPECT_EQ(checked(ID_AUTO_HAIR), 0);
}

// The image preview and video windows hold nothing a file could keep: Save and
// Save As are disabled there, and a key or script asking for them gets no dialog;
// a document that saves offers them.
TEST_F(MainFrameTest, SaveCommandsAreDisabledInWindowsWithNothingToSave) {
  struct Row {
    const char* window;
    // The command that opens a window of the kind tested or makes it current.
    UINT opener;
  };
  for (const Row& r : {Row{"image preview", ID_EXPLORE}, Row{"video capture", ID_NEW_VIDEO_CAPTURE}}) {
    SCOPED_TRACE(r.window);
    ASSERT_TRUE(frame()->ExecuteCommand(r.opener));
    QCoreApplication::processEvents();
    // Makes sure that the disabled state comes from the window and not from there being no window
    // at all.
    ASSERT_NE(frame()->MDIGetActive(), nullptr);
    for (UINT id : {UINT(ID_FILE_SAVE_AS), UINT(ID_FILE_SAVE)}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(enabled(id));
      // Emptied for each command, so that the records checked below come from this command alone.
      g_testPrompts->clear();
      // A disabled command reports false. The loop after it makes sure that no file dialog was
      // asked for on the way.
      EXPECT_FALSE(frame()->ExecuteCommand(id));
      for (const auto& rec : g_testPrompts->records()) EXPECT_NE(rec.kind, "save");
    }
  }
  // A design window offers Save As again.
  ASSERT_NE(openDesign(), nullptr);
  // The same frame and command now find a document whose CanSaveDocument returns true.
  EXPECT_TRUE(enabled(ID_FILE_SAVE_AS));
}

TEST_F(MainFrameTest, CommandsOfOtherPartsAreEnabledOnceServed) {
  for (UINT id : {ID_SELECT_SOURCE, ID_CAPTURE}) {  // served by the frame's scanner commands
    SCOPED_TRACE(id);
    EXPECT_TRUE(enabled(id));
  }
  // Every command served by a handler counts as enabled, even when the handler has nothing to do.
  EXPECT_TRUE(enabled(62772));  // a bar-kit id: served, does nothing
  EXPECT_TRUE(enabled(ID_CUSTOMER_ADD));  // served by the frame's customer commands
}

TEST_F(MainFrameTest, HairModelsOpenTheDemonstrationPortraitsInADesignWindow) {
  struct ModelCase {
    UINT id;
    const char* file;
  };
  // The plain command opens picture 1, while first and last stand for pictures 0 and 4.
  for (const ModelCase& c : {ModelCase{ID_HAIR_MODEL, "/demo/Model1.jpg"}, ModelCase{ID_HAIR_MODEL_FIRST, "/demo/Model0.jpg"},
                             ModelCase{ID_HAIR_MODEL_LAST, "/demo/Model4.jpg"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(frame()->ExecuteCommand(c.id));
    // The newest document is the last in the template's list, so each row looks at the document it
    // has just opened.
    auto* doc = dynamic_cast<FakeDesignDoc*>(theApp.m_pProcessTemplate->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    // The recording document noted the path as it was handed over; the picture files need not
    // exist for the test.
    EXPECT_EQ(doc->m_opened, g_appConfig.m_strProgramDir + QLatin1String(c.file));
  }
}

TEST_F(MainFrameTest, HelpAndProcedureFileOpenInTheShell) {
  ASSERT_TRUE(frame()->ExecuteCommand(ID_HELP_FINDER));
  // The name of the help file is not ASCII; both sides are compared as UTF-8.
  EXPECT_EQ(shellOpens(), std::vector<std::string>{(g_appConfig.m_strProgramDir + QStringLiteral("/帮助.chm")).toStdString()});

  g_testPrompts->clear();
  // With no file and no reason set, the command puts up its general message instead of opening
  // anything.
  frame()->m_strProcessFile.clear();
  ASSERT_TRUE(frame()->ExecuteCommand(ID_PROCESS_FILE));
  const auto records = g_testPrompts->records();
  // Checked with ASSERT, because the next lines take the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "message");
  EXPECT_EQ(records[0].text, "剪发流程不存在");

  // A name from the library that is not followed: the command says why.
  g_testPrompts->clear();
  // The stored reason replaces the general message, while m_strProcessFile is still empty.
  frame()->m_strProcessRefused = QStringLiteral("The haircut procedure file \"../x\" is not opened.");
  ASSERT_TRUE(frame()->ExecuteCommand(ID_PROCESS_FILE));
  ASSERT_EQ(g_testPrompts->records().size(), 1u);
  EXPECT_EQ(g_testPrompts->records()[0].text, "The haircut procedure file \"../x\" is not opened.");
  EXPECT_TRUE(shellOpens().empty());
  // The reason would otherwise stay on the shared frame for the next step and for later tests.
  frame()->m_strProcessRefused.clear();

  g_testPrompts->clear();
  // The prompts of the test record the request to the shell, so the file need not exist.
  frame()->m_strProcessFile = QStringLiteral("/tmp/procedure.doc");
  ASSERT_TRUE(frame()->ExecuteCommand(ID_PROCESS_FILE));
  EXPECT_EQ(shellOpens(), std::vector<std::string>{"/tmp/procedure.doc"});
  frame()->m_strProcessFile.clear();
}

TEST_F(MainFrameTest, LooksChangeTheBarsButNotTheSkinStyle) {
  ASSERT_TRUE(frame()->ExecuteCommand(ID_LOOK_XP));
  EXPECT_EQ(frame()->GetLook(), kLookXP);
  // The two looks exclude each other: setting one check mark has to clear the other.
  EXPECT_EQ(checked(ID_LOOK_XP), 1);
  EXPECT_EQ(checked(ID_LOOK_2003), 0);
  // Kept as a copy to compare with the style sheet after the change; the toolbar must not look the
  // same in both.
  const QString xpSheet = frame()->GetMainToolBar()->styleSheet();
  ASSERT_TRUE(frame()->ExecuteCommand(ID_LOOK_2003));
  EXPECT_EQ(frame()->GetLook(), kLook2003);
  EXPECT_NE(frame()->GetMainToolBar()->styleSheet(), xpSheet);
  // m_nSkinStyle still has its start value, while GetLook followed both commands.
  EXPECT_EQ(frame()->m_nSkinStyle, kLook2003);
}

TEST_F(MainFrameTest, ToolbarAndStatusBarSwitches) {
  // Both bars start out shown. Running the command twice proves both directions and leaves the
  // frame as it was.
  for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(checked(id), 1);
    frame()->ExecuteCommand(id);
    EXPECT_EQ(checked(id), 0);
    frame()->ExecuteCommand(id);
    EXPECT_EQ(checked(id), 1);
  }
}

TEST_F(MainFrameTest, HistogramCommandShowsAndHidesTheBar) {
  // Relies on a hidden bar at the start, so tests that show the histogram bar hide it again before
  // they end.
  EXPECT_FALSE(frame()->m_wndHistoBar->isVisible());
  EXPECT_EQ(checked(ID_VIEW_HISTOGRAM), 0);
  frame()->ExecuteCommand(ID_VIEW_HISTOGRAM);
  EXPECT_TRUE(frame()->m_wndHistoBar->isVisible());
  EXPECT_EQ(checked(ID_VIEW_HISTOGRAM), 1);
  // The histogram inside the bar has to be visible too, not merely the bar round it.
  EXPECT_TRUE(frame()->m_wndHisto->isVisible());
  frame()->ExecuteCommand(ID_VIEW_HISTOGRAM);
  EXPECT_FALSE(frame()->m_wndHistoBar->isVisible());
  EXPECT_EQ(checked(ID_VIEW_HISTOGRAM), 0);
}

TEST_F(MainFrameTest, ScriptActionsFillTheClipboardCaptureAndListTheBars) {
  // The folder and the pictures in it are deleted when dir goes out of scope.
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("p.png"));
  QImage picture(12, 9, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(png));
  QString error;
  // With a path the action puts the picture of that file on the clipboard, which enables Paste;
  // error then goes into the failure message.
  ASSERT_TRUE(pel::RunScriptAction(QStringLiteral("clipboard ") + png, error)) << error.toStdString();
  EXPECT_TRUE(enabled(ID_EDIT_PASTE));
  // The word "text" makes the rest of the line plain text. It replaces the picture, so Paste must
  // be disabled again.
  ASSERT_TRUE(pel::RunScriptAction(QStringLiteral("clipboard text hello"), error));
  EXPECT_FALSE(enabled(ID_EDIT_PASTE));
  // A file that cannot be loaded makes the action report false instead of passing quietly.
  EXPECT_FALSE(pel::RunScriptAction(QStringLiteral("clipboard ") + dir.filePath(QStringLiteral("none.png")), error));

  // The script's capture uses the same counter as the command, so its title can be worked out
  // beforehand.
  const int n = theApp.m_nNewImageCount;
  ASSERT_TRUE(pel::RunScriptAction(QStringLiteral("capture ") + png, error)) << error.toStdString();
  EXPECT_NE(windowTitled(QStringLiteral("Captured Image %1").arg(n)), nullptr);

  QTemporaryDir traceDir;
  const QString tracePath = traceDir.filePath(QStringLiteral("trace.txt"));
  // Sends the trace to a file of this test, in a folder that is deleted at its end.
  pel::setTraceFile(tracePath.toStdString());
  ASSERT_TRUE(pel::RunScriptAction(QStringLiteral("bars"), error));
  // Done before the file is read and its folder goes away, so later trace lines are not aimed at
  // it.
  pel::setTraceFile({});
  QFile f(tracePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString trace = QString::fromUtf8(f.readAll());
  // Each bar appears in the trace under its object name after "bar" and a tab; the names here must
  // match those given to the bars.
  for (const char* name : {"MainToolBar", "SecondToolBar", "ToolPanel", "HairResultBar", "SetupBar"})
    EXPECT_TRUE(trace.contains(QStringLiteral("bar\t") + QLatin1String(name))) << name;
  EXPECT_TRUE(trace.contains(QStringLiteral("toolpanel\t")));
}

TEST_F(MainFrameTest, TabContextMenuClosesTheWindow) {
  // The menu belongs to the caller, so the unique_ptr deletes it after the test.
  std::unique_ptr<QMenu> menu(frame()->CreateTabContextMenu());
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Close"));
  // Checks the id of the item without running it; the text alone would not show which command it
  // carries.
  EXPECT_EQ(menu->actions()[0]->property("pelCommandId").toUInt(), static_cast<unsigned>(ID_FILE_CLOSE));
}

}  // namespace
