#include "panels/hairlib/HairLibWnd.h"

#include "panels/hairlib/ColorWidgets.h"
#include "panels/hairlib/HairThumbView.h"

#include "store/LibraryCollection.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <string>

namespace {

// A filter list as wide as `chars` average characters at least.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int selection, int chars) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems(items);
  box->setCurrentIndex(selection);
  // The lists share what the labels leave of the panel's width.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(chars);
  box->setIconSize(QSize(0, 0));  // the items have no icons: no room kept for one
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return box;
}

// A caption that always shows whole: it never gets narrower than its text.
QLabel* MakeLabel(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAutoFillBackground(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, QColor(160, 190, 230));
  pal.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(pal);
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  label->setMinimumWidth(label->sizeHint().width());
  return label;
}

}  // namespace

// ---------------------------------------------------------- CHairLibFormView

CHairLibFormView::CHairLibFormView(CHairLibWnd* page, IHairLibraryHost* host, QWidget* parent)
    : QWidget(parent), m_page(page), m_host(host) {
  setObjectName("hairFilter");
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  m_gender = MakeList(this, "gender", {"All", "Female", "Male"}, 1, 5);
  m_length = MakeList(this, "length",
                      {"All", "Long", "Middle Long", "Middle Short", "Short", "Extravagant", "Customized"}, 2, 8);
  m_type = MakeList(this, "type", {"All", "Smooth", "Curly", "Little Curly", "Middle Curly"}, 2, 5);
  m_face = MakeList(this, "face", {"All", "Circle", "Ellipse ", "Rectangle", "Square", "Triangle", "Diamand"}, 0, 8);
  m_side = MakeList(this, "side", {"Front", "Side 45", "Side 90"}, 0, 5);
  m_refresh = new CXPButton("Refresh", this);
  m_refresh->setObjectName("refresh");
  m_colorList = new CColorPickerCB(this);
  m_colorList->setObjectName("hairColor");
  m_colorList->FillColors();
  m_colorList->setCurrentIndex(0);
  m_colorList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // as wide as the lists above it
  m_colorBox = new CColorBox(this);
  m_colorBox->setObjectName("hairColorBox");
  m_colorBox->setMinimumSize(60, 22);

  // Two columns of caption and list; Refresh beside Side; the colour list and
  // the colour box on the last row. Captions keep their whole width.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  grid->addWidget(MakeLabel(this, "Gender"), 0, 0);
  grid->addWidget(m_gender, 0, 1);
  grid->addWidget(MakeLabel(this, "Length"), 0, 2);
  grid->addWidget(m_length, 0, 3);
  grid->addWidget(MakeLabel(this, "Type"), 1, 0);
  grid->addWidget(m_type, 1, 1);
  grid->addWidget(MakeLabel(this, "Face"), 1, 2);
  grid->addWidget(m_face, 1, 3);
  grid->addWidget(MakeLabel(this, "Side"), 2, 0);
  grid->addWidget(m_side, 2, 1);
  grid->addWidget(m_refresh, 2, 2, 1, 2);
  grid->addWidget(MakeLabel(this, "Color"), 3, 0);
  grid->addWidget(m_colorList, 3, 1, 1, 2);
  grid->addWidget(m_colorBox, 3, 3);
  // The right-hand lists hold the longer items ("Middle Short", "Rectangle"):
  // they take what the left-hand ones leave.
  grid->setColumnStretch(3, 1);
  for (QComboBox* left : {m_gender, m_type, m_side}) left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  grid->setRowStretch(4, 1);

  connect(m_refresh, &QPushButton::clicked, this, &CHairLibFormView::OnRefresh);
  for (QComboBox* box : {m_gender, m_length, m_type, m_face, m_side})
    connect(box, &QComboBox::activated, this, &CHairLibFormView::OnRefresh);
  connect(m_colorList, &QComboBox::activated, this, &CHairLibFormView::OnSelchangeColor);
  connect(m_colorBox, &CColorBox::colorChanged, this, &CHairLibFormView::OnColorBoxChanged);
}

void CHairLibFormView::GetQuery(CSymbolInfo& info) const {
  info.HairType = m_type->currentIndex();
  info.HairGender = m_gender->currentIndex();
  info.HairLength = m_length->currentIndex();
  info.Direction = m_side->currentIndex() + 1;
  const int face = m_face->currentIndex();
  info.OtherText3 = face >= 1 && face <= 6 ? std::to_string(face) : std::string();
  info.OtherText1.clear();
}

void CHairLibFormView::OnRefresh() {
  if (m_page) m_page->RefreshHairList();
}

void CHairLibFormView::OnSelchangeColor() {
  if (m_host) m_host->SetActiveHairColor(m_colorList->GetSelectedColor());
}

void CHairLibFormView::OnColorBoxChanged() {
  if (m_host) m_host->SetActiveHairColor(m_colorBox->GetColor());
}

void CHairLibFormView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool look2003 = !m_host || m_host->SkinStyle() == 32770;
  p.fillRect(rect(), look2003 ? QColor(160, 190, 230) : QColor(50, 50, 50));
}

// --------------------------------------------------------------- CHairLibWnd

CHairLibWnd::CHairLibWnd(IHairLibraryHost* host, QWidget* parent) : QWidget(parent) {
  setObjectName("hairLibraryPage");
  CSymbolInfo first;
  first.Direction = 1;
  first.HairGender = 1;
  first.HairType = 2;
  first.HairLength = 2;
  CLibraryCollection::FillMatchingSymbols(first, m_pageList);
  m_view = new CHairThumbViewerView(host, this);
  m_form = new CHairLibFormView(this, host, this);
  m_view->OnInitialUpdate(m_pageList);
}

CHairLibWnd::~CHairLibWnd() { m_view->StopLoadThread(); }

void CHairLibWnd::RefreshHairList() {
  CSymbolInfo filter;
  m_form->GetQuery(filter);
  m_pageList.clear();
  CLibraryCollection::FillMatchingSymbols(filter, m_pageList);
  m_view->RefreshThumbnails(m_pageList);
}

void CHairLibWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_form->setGeometry(0, 0, width(), kFormHeight);
  m_view->setGeometry(0, kFormHeight, width(), std::max(0, height() - kFormHeight));
}
