#include "panels/hairlib/HairLibWnd.h"

#include "panels/hairlib/ColorWidgets.h"
#include "panels/hairlib/HairThumbView.h"

#include "store/LibraryCollection.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <string>

namespace {

// Dialog units of the form's 8-point font to pixels (4 x 8 units per average
// character): the 169-unit-wide form fills the 280-pixel panel.
QRect Dlu(int x, int y, int w, int h) {
  auto hx = [](int v) { return v * 5 / 3; };
  auto vy = [](int v) { return v * 13 / 8; };
  return QRect(hx(x), vy(y), hx(w), vy(h));
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int selection, QRect at) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems(items);
  box->setCurrentIndex(selection);
  box->setGeometry(at.x(), at.y(), at.width(), 21);
  return box;
}

void MakeLabel(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAutoFillBackground(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, QColor(160, 190, 230));
  pal.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(pal);
  const QRect r = Dlu(x, y, 0, 0);
  label->move(r.topLeft());
  label->adjustSize();
}

}  // namespace

// ---------------------------------------------------------- CHairLibFormView

CHairLibFormView::CHairLibFormView(CHairLibWnd* page, IHairLibraryHost* host, QWidget* parent)
    : QWidget(parent), m_page(page), m_host(host) {
  setObjectName("hairFilter");
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  MakeLabel(this, "Gender", 2, 4);
  MakeLabel(this, "Length", 79, 5);
  MakeLabel(this, "Type", 2, 19);
  MakeLabel(this, "Face", 79, 20);
  MakeLabel(this, "Side", 2, 35);
  MakeLabel(this, "Color", 2, 54);
  m_gender = MakeList(this, "gender", {"All", "Female", "Male"}, 1, Dlu(26, 3, 52, 98));
  m_length = MakeList(this, "length",
                      {"All", "Long", "Middle Long", "Middle Short", "Short", "Extravagant", "Customized"}, 2,
                      Dlu(105, 3, 60, 98));
  m_type = MakeList(this, "type", {"All", "Smooth", "Curly", "Little Curly", "Middle Curly"}, 2, Dlu(26, 18, 52, 58));
  m_face = MakeList(this, "face", {"All", "Circle", "Ellipse ", "Rectangle", "Square", "Triangle", "Diamand"}, 0,
                    Dlu(105, 18, 60, 104));
  m_side = MakeList(this, "side", {"Front", "Side 45", "Side 90"}, 0, Dlu(26, 33, 52, 58));
  m_refresh = new CXPButton("Refresh", this);
  m_refresh->setObjectName("refresh");
  m_refresh->setGeometry(Dlu(95, 33, 68, 16));
  m_colorList = new CColorPickerCB(this);
  m_colorList->setObjectName("hairColor");
  m_colorList->FillColors();
  m_colorList->setCurrentIndex(0);
  m_colorList->setGeometry(Dlu(19, 53, 90, 14));
  m_colorBox = new CColorBox(this);
  m_colorBox->setObjectName("hairColorBox");
  m_colorBox->setGeometry(Dlu(120, 52, 46, 16));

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
