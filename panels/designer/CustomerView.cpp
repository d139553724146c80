#include "panels/designer/CustomerView.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTableWidget>

bool CCustomerDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  SetTitle(QString::fromUtf8(kCustomerWindowTitle));
  return true;
}

// public virtual [base CView]
void CCustomerView::OnInitialUpdate() {
  if (m_pGridCtrl) return;
  auto* grid = new QTableWidget(this);
  grid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
  grid->setFrameShape(QFrame::Box);  // a plain border
  grid->setFocusPolicy(Qt::StrongFocus);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setDragEnabled(true);
  grid->setAcceptDrops(true);
  grid->setDragDropMode(QAbstractItemView::DragDrop);
  grid->setGeometry(rect());
  // The fixed row is the header, so the body holds the other rows; no fixed column.
  grid->setColumnCount(kColumns);
  grid->setRowCount(kRows - 1);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setMinimumSectionSize(0);  // the columns take whatever width the window gives
  grid->setSortingEnabled(true);
  grid->show();
  m_pGridCtrl = grid;
  FillGrid();
  grid->resizeRowsToContents();
}

void CCustomerView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  if (!m_pGridCtrl) return;
  const int cx = event->size().width();
  m_pGridCtrl->setGeometry(0, 0, cx, event->size().height());
  if (cx > 30)
    for (int c = 0; c < kColumns; ++c) m_pGridCtrl->setColumnWidth(c, (cx - 30) / kColumns);
}
