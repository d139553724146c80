#pragma once
// The "Hair" page of the Tool Panel: the filter form over the hairstyle
// thumbnails, and the page list (the hairstyles of the last query).
#include "panels/hairlib/HairLibHost.h"

#include "store/LibraryStore.h"
#include "store/SymbolInfo.h"

#include <QWidget>

#include <vector>

class QComboBox;
class CColorBox;
class CColorPickerCB;
class CXPButton;
class CHairLibWnd;
class CHairThumbViewerView;

class CHairLibFormView : public QWidget {
  Q_OBJECT
public:
  CHairLibFormView(CHairLibWnd* page, IHairLibraryHost* host, QWidget* parent = nullptr);

  // Writes the form's filter into info; HairUse and HairSize keep their values.
  void GetQuery(CSymbolInfo& info) const;

  QComboBox* Gender() const { return m_gender; }
  QComboBox* Length() const { return m_length; }
  QComboBox* Type() const { return m_type; }
  QComboBox* Face() const { return m_face; }
  QComboBox* Side() const { return m_side; }
  CColorPickerCB* ColorList() const { return m_colorList; }
  CColorBox* ColorBox() const { return m_colorBox; }
  CXPButton* RefreshButton() const { return m_refresh; }

  void OnRefresh();
  void OnSelchangeColor();
  void OnColorBoxChanged();
  // The colour list and the colour box show this tint (0: "Original"); a tint
  // that no list entry has leaves the list without a selection.
  void ShowHairColor(COLORREF tint);

protected:
  void paintEvent(QPaintEvent* event) override;
  // The two columns share the width equally, whatever their contents ask for.
  void resizeEvent(QResizeEvent* event) override;

private:
  CHairLibWnd* m_page;
  IHairLibraryHost* m_host;
  QComboBox* m_gender;
  QComboBox* m_length;
  QComboBox* m_type;
  QComboBox* m_face;
  QComboBox* m_side;
  CXPButton* m_refresh;
  CColorPickerCB* m_colorList;
  CColorBox* m_colorBox;
};

class CHairLibWnd : public QWidget {
  Q_OBJECT
public:
  // Runs the first query (Female, Middle Long, Curly, Front) and the first
  // thumbnail load on the UI thread (start-up progress through the host).
  explicit CHairLibWnd(IHairLibraryHost* host, QWidget* parent = nullptr);
  ~CHairLibWnd() override;

  // The query of the form, shown by a new thumbnail load.
  void RefreshHairList();

  CHairLibFormView* Form() const { return m_form; }
  CHairThumbViewerView* Thumbnails() const { return m_view; }
  const std::vector<pel::LibrarySetPtr>& PageList() const { return m_pageList; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::vector<pel::LibrarySetPtr> m_pageList;
  CHairThumbViewerView* m_view;
  CHairLibFormView* m_form;
};
