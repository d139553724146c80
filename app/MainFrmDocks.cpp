#include "app/MainFrmDocks.h"

#include "panels/result/HairResultExplorer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

CToolPanelBar::CToolPanelBar(QWidget* parent) : QDockWidget(QStringLiteral("Tool Panel"), parent) {
  setObjectName(QStringLiteral("ToolPanel"));
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(QStringLiteral("ToolPanelTabs"));
  m_pTabs->setTabPosition(QTabWidget::South);
  for (const char* name : {"Hair", "Customer", "Picture"}) {
    auto* page = new QWidget(m_pTabs);
    page->setObjectName(QStringLiteral("ToolPanelPage") + QLatin1String(name));
    m_pTabs->addTab(page, QString::fromLatin1(name));
  }
  setWidget(m_pTabs);
  setAllowedAreas(Qt::AllDockWidgetAreas);
  // The panel is always kPanelWidth wide, whatever the user drags: the filter
  // form and two thumbnail columns are laid out for that width.
  setMinimumWidth(kPanelWidth);
  setMaximumWidth(kPanelWidth);
}

void CToolPanelBar::SetActiveTab(int tab) {
  if (tab >= 0 && tab < m_pTabs->count()) m_pTabs->setCurrentIndex(tab);
}

int CToolPanelBar::GetActiveTab() const { return m_pTabs->currentIndex(); }

QWidget* CToolPanelBar::GetPage(int tab) const { return m_pTabs->widget(tab); }

namespace {
// The caption of a bar `width` pixels wide: its text wraps onto further lines
// rather than being cut, beside the float and close buttons.
QWidget* MakeWrappingTitle(QDockWidget* dock, int width) {
  auto* title = new QWidget(dock);
  title->setObjectName(QStringLiteral("BarTitle"));
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(4, 2, 2, 2);
  row->setSpacing(2);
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
  for (auto* button : title->findChildren<QToolButton*>()) room -= button->sizeHint().width() + row->spacing();
  caption->setMinimumHeight(caption->heightForWidth(std::max(1, room)));
  return title;
}
}  // namespace

CHairResultBar::CHairResultBar(QWidget* parent, IResultBarHost* host, const QString& resultFolder)
    : QDockWidget(QStringLiteral("Hair Designed Result"), parent) {
  setObjectName(QStringLiteral("HairResultBar"));
  setTitleBarWidget(MakeWrappingTitle(this, CHairResultExplorer::kBarWidth));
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
  auto* content = new QWidget(this);
  content->setMinimumSize(180, 120);
  setWidget(content);
}

void CToolSetupBar::FloatBar() {
  if (!isFloating()) setFloating(true);
}
