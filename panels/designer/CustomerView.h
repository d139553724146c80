#pragma once
// The customer-management window: an MDI window titled "客户管理" that shows
// an empty table of five columns. Nothing fills it; customers are searched
// and edited in the customer page of the Tool Panel instead.
#include "framework/ChildFrame.h"
#include "framework/Document.h"
#include "framework/View.h"

class QTableWidget;

// The window's title; the main frame finds an open customer-management window by it.
inline constexpr const char* kCustomerWindowTitle = "客户管理";

class CCustomerChildFrame : public CMDIChildWnd {
public:
  explicit CCustomerChildFrame(QWidget* parent = nullptr) : CMDIChildWnd(parent) {}
};

// Holds nothing; a new document takes the title "客户管理".
class CCustomerDocument : public CDocument {
public:
  bool OnNewDocument() override;
};

class CCustomerView : public CView {
public:
  // The grid's rows (the first one the fixed header row), columns and id.
  static constexpr int kRows = 1000;
  static constexpr int kColumns = 5;
  static constexpr int kGridId = 100;

  explicit CCustomerView(QWidget* parent = nullptr) : CView(parent) {}

  // Makes the grid at the first call; later calls leave it as it is.
  void OnInitialUpdate() override;
  // Puts nothing in the grid.
  void FillGrid() {}
  // The grid, or null before the first initial update.
  QTableWidget* GetGrid() const { return m_pGridCtrl; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QTableWidget* m_pGridCtrl = nullptr;  // child widget, destroyed with the view
};
