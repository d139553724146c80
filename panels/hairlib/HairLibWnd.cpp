#include "panels/hairlib/HairLibWnd.h"

#include "panels/hairlib/ColorWidgets.h"
#include "panels/hairlib/HairThumbView.h"

#include "store/LibraryCollection.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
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
  // What its caption leaves of the column, whatever its longest name.
  m_colorList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_colorList->setMinimumContentsLength(6);
  m_colorList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_colorBox = new CColorBox(this);
  m_colorBox->setObjectName("hairColorBox");
  m_colorBox->setMinimumSize(60, 22);

  // Two columns of equal width. The lists with long items have their caption
  // above them, so that at the panel's width they show every item whole:
  // Gender and Length, Type and Face. Side (short items) and Color keep their
  // caption beside them, Refresh beside Side, the colour box beside Color.
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetNoConstraint);  // the columns' minimum widths follow the form's width
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(1);
  grid->addWidget(MakeLabel(this, "Gender"), 0, 0);
  grid->addWidget(MakeLabel(this, "Length"), 0, 1);
  grid->addWidget(m_gender, 1, 0);
  grid->addWidget(m_length, 1, 1);
  grid->addWidget(MakeLabel(this, "Type"), 2, 0);
  grid->addWidget(MakeLabel(this, "Face"), 2, 1);
  grid->addWidget(m_type, 3, 0);
  grid->addWidget(m_face, 3, 1);
  const auto besideCaption = [this](const char* caption, QWidget* list) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(MakeLabel(this, caption));
    row->addWidget(list, 1);
    return row;
  };
  grid->addLayout(besideCaption("Side", m_side), 4, 0);
  grid->addWidget(m_refresh, 4, 1);
  grid->addLayout(besideCaption("Color", m_colorList), 5, 0);
  grid->addWidget(m_colorBox, 5, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  for (QComboBox* box : {m_gender, m_length, m_type, m_face, m_side})
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  grid->setRowStretch(6, 1);
  for (int row : {1, 3}) grid->setRowMinimumHeight(row, m_gender->sizeHint().height());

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

void CHairLibFormView::ShowHairColor(COLORREF tint) {
  if (m_colorList->GetSelectedColor() != tint || m_colorList->currentIndex() < 0) {
    m_colorList->setCurrentIndex(-1);
    m_colorList->SelectColor(tint);
  }
  m_colorBox->SetColor(tint);
}

void CHairLibFormView::resizeEvent(QResizeEvent* event) {
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const QMargins m = grid->contentsMargins();
    const int half = std::max(0, (width() - m.left() - m.right() - grid->horizontalSpacing()) / 2);
    grid->setColumnMinimumWidth(0, half);
    grid->setColumnMinimumWidth(1, half);
  }
  QWidget::resizeEvent(event);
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
  // The form as high as its rows need, the list below it.
  const int form = m_form->sizeHint().height();
  m_form->setGeometry(0, 0, width(), form);
  m_view->setGeometry(0, form, width(), std::max(0, height() - form));
}
