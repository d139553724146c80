#include "app/MainFrmDocks.h"

#include "app/ToolSetupFormView.h"

#include "app/PanelArt.h"
#include "panels/result/HairResultExplorer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {
// The caption of a bar `width` pixels wide: an optional icon, then the text,
// which wraps onto further lines rather than being cut, beside the float and
// close buttons.
QWidget* MakeBarTitle(QDockWidget* dock, int width, const QIcon& icon = {}) {
  auto* title = new QWidget(dock);
  title->setObjectName(QStringLiteral("BarTitle"));
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(4, 2, 2, 2);
  row->setSpacing(2);
  if (!icon.isNull()) {
    auto* image = new QLabel(title);
    image->setObjectName(QStringLiteral("BarIcon"));
    image->setPixmap(icon.pixmap(16, 16));
    row->addWidget(image, 0, Qt::AlignTop);
  }
  auto* caption = new QLabel(dock->windowTitle(), title);
  caption->setObjectName(QStringLiteral("BarCaption"));
  caption->setWordWrap(true);
  caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  row->addWidget(caption, 1);
  QObject::connect(dock, &QWidget::windowTitleChanged, caption, &QLabel::setText);
  struct Button {
    QStyle::StandardPixmap icon;
    const char* name;
    std::function<void()> run;
  };
  const Button buttons[] = {
      {QStyle::SP_TitleBarNormalButton, "BarFloat", [dock] { dock->setFloating(!dock->isFloating()); }},
      {QStyle::SP_TitleBarCloseButton, "BarClose", [dock] { dock->close(); }},
  };
  for (const Button& b : buttons) {
    auto* button = new QToolButton(title);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setIcon(dock->style()->standardIcon(b.icon));
    button->setAutoRaise(true);
    button->setIconSize(QSize(10, 10));
    row->addWidget(button, 0, Qt::AlignTop);
    QObject::connect(button, &QToolButton::clicked, dock, b.run);
  }
  // The dock gives its title its height hint, not its height for a width:
  // the caption asks for the lines its text takes at the bar's width.
  int room = width - row->contentsMargins().left() - row->contentsMargins().right();
  if (!icon.isNull()) room -= 16 + row->spacing();
  for (auto* button : title->findChildren<QToolButton*>()) room -= button->sizeHint().width() + row->spacing();
  caption->setMinimumHeight(caption->heightForWidth(std::max(1, room)));
  return title;
}
}  // namespace

namespace {
// A page of the Tool Panel that is hidden while it holds the keyboard focus
// (its tab left by a click, a key or a command) hands the focus to the tabs
// first. Otherwise the focus would go on to the next widget of the main
// window's focus chain, which may lie in a window of the window area, and
// that window would become the current one.
class CKeepFocusInPanel : public QObject {
public:
  CKeepFocusInPanel(QTabWidget* tabs) : QObject(tabs), m_pTabs(tabs) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      auto* page = static_cast<QWidget*>(watched);
      QWidget* focus = QApplication::focusWidget();
      if (focus && (focus == page || page->isAncestorOf(focus))) m_pTabs->tabBar()->setFocus(Qt::OtherFocusReason);
    }
    return false;
  }

private:
  QTabWidget* m_pTabs;
};
}  // namespace

CGuiSolExplorer::CGuiSolExplorer(QWidget* parent) : QDockWidget(QStringLiteral("Tool Panel"), parent) {
  setObjectName(QStringLiteral("ToolPanel"));
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(QStringLiteral("ToolPanelTabs"));
  m_pTabs->setTabPosition(QTabWidget::South);
  auto* keepFocus = new CKeepFocusInPanel(m_pTabs);
  const char* const names[] = {"Hair", "Customer", "Picture"};
  for (int tab = 0; tab < 3; ++tab) {
    auto* page = new QWidget(m_pTabs);
    page->setObjectName(QStringLiteral("ToolPanelPage") + QLatin1String(names[tab]));
    page->installEventFilter(keepFocus);
    m_pTabs->addTab(page, ToolPanelTabIcon(tab), QString::fromLatin1(names[tab]));
  }
  setWidget(m_pTabs);
  setTitleBarWidget(MakeBarTitle(this, kPanelWidth, ToolPanelCaptionIcon()));
  setAllowedAreas(Qt::AllDockWidgetAreas);
  // The panel is always kPanelWidth wide, whatever the user drags: the filter
  // form and two thumbnail columns are laid out for that width.
  setMinimumWidth(kPanelWidth);
  setMaximumWidth(kPanelWidth);
}

void CGuiSolExplorer::SetCurrentTab(int tab) {
  if (tab >= 0 && tab < m_pTabs->count()) m_pTabs->setCurrentIndex(tab);
}

int CGuiSolExplorer::GetActiveTab() const { return m_pTabs->currentIndex(); }

void CGuiSolExplorer::StyleDispl(int look) {
  m_nLook = look;
  m_pTabs->setProperty("pelLook", look);
}

QWidget* CGuiSolExplorer::GetPage(int tab) const { return m_pTabs->widget(tab); }


CHairResultBar::CHairResultBar(QWidget* parent, IResultBarHost* host, const QString& resultFolder)
    : QDockWidget(QStringLiteral("Hair Designed Result"), parent) {
  setObjectName(QStringLiteral("HairResultBar"));
  setTitleBarWidget(MakeBarTitle(this, CHairResultExplorer::kBarWidth));
  setAllowedAreas(Qt::RightDockWidgetArea);
  m_pExplorer = new CHairResultExplorer(host, resultFolder, this);
  m_pExplorer->setObjectName(QStringLiteral("HairResultExplorer"));
  m_pExplorer->GetToolBar()->setObjectName(QStringLiteral("HairResultToolBar"));
  setWidget(m_pExplorer);
  // The bar is always kBarWidth wide, whatever the user drags: the list shows
  // one column of result thumbnails and the strip two halves at that width.
  setMinimumWidth(CHairResultExplorer::kBarWidth);
  setMaximumWidth(CHairResultExplorer::kBarWidth);
}

QSize CHairResultBar::sizeHint() const { return {CHairResultExplorer::kBarWidth, 600}; }

CToolSetupBar::CToolSetupBar(QWidget* parent) : QDockWidget(QStringLiteral("Setup"), parent) {
  setObjectName(QStringLiteral("SetupBar"));
  // Docks on the left only; it starts on the right (addDockWidget ignores the
  // allowed areas) and floats at once.
  setAllowedAreas(Qt::LeftDockWidgetArea);
  m_pForm = new CToolSetupFormView(this);
  setWidget(m_pForm);
}

tagTOOL_SETTINGS CToolSetupBar::GetToolSettings() const { return m_pForm->GetToolSettings(); }

void CToolSetupBar::SetPaintColor(unsigned int colour) { m_pForm->SetPaintColor(colour); }

void CToolSetupBar::FloatBar() {
  hide();
  if (!isFloating()) setFloating(true);
  // No caption: an empty title widget takes the title bar's place.
  if (!titleBarWidget()) setTitleBarWidget(new QWidget(this));
  move(kFloatingPlace);
}
