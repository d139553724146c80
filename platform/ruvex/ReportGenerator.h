#pragma once
// CReportGenerator: loads a page template, exposes its objects to the program,
// takes the texts, grid rows and pictures of one printing run and prints page
// by page through QPrinter (or onto any QPainter).
//
// Object i is the template's entity i; its type code is 1 grid, 2 field,
// 3 label, 4 box, 5 ellipse, 6 line or 7 picture (ruvex::TYPE_*).
//
// Printed page n shows template page ((n - 1) mod pages) + 1, so a one-page
// template serves every page of a long picture list.
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

#include "ruvex/DiagramEntityContainer.h"
#include "ruvex/ReportEntities.h"

class QImage;
class QPainter;
class QPrinter;

class CReportGenerator {
public:
  CReportGenerator() = default;

  // Loads a template file (strictly, see CDiagramEntityContainer). True on
  // success; on failure the generator holds no template (no objects, no pages)
  // and GetLastError tells why.
  bool Load(const QString& path);
  // The same from template text already in memory.
  bool LoadFromBytes(const QByteArray& bytes);
  QString GetLastError() const { return m_error; }
  bool IsLoaded() const { return m_loaded; }

  int GetObjectCount() const { return m_container.GetSize(); }
  // Empty / 0 for an index outside the objects.
  QString GetObjectName(int index) const;
  int GetObjectType(int index) const;
  // Object i, or null outside the objects. A label or field is a CDrawLabel
  // (SetText), a picture a CDrawPicture (SetImage/ClearImage), a grid a CDrawGrid.
  CDrawObject* GetField(int index) const { return m_container.GetAt(index); }

  // Sets the text of every field and label of that name; returns how many.
  int SetFieldText(const QString& name, const QString& text);
  // Column count of grid object i (0 when it is not a grid).
  int GetGridColumnCount(int index) const;
  // Sets the rows of every grid of that name ("cell|cell|..."); returns how many.
  int SetGridRows(const QString& name, const QStringList& rows);

  // Number of picture objects.
  int GetPictureCount() const;
  // Every picture object shows the image (single mode: the composition).
  void SetAllPictures(const QImage& image);
  // List mode: the picture objects, in object order, take the files
  // (page - 1) * k, (page - 1) * k + 1, ... of paths (k = GetPictureCount());
  // objects past the end of the list, and files that cannot be read, are left
  // empty. Returns the number of files that could not be read.
  int FillPicturesFromList(int page, const QStringList& paths);
  // Pages needed for a list of files: max(1, ceil(files / picturesPerPage)); 0
  // when picturesPerPage is not positive.
  static int GetListPageCount(int files, int picturesPerPage);

  // Template pages (0 when no template is loaded).
  int GetPageCount() const { return m_loaded ? m_container.GetHeader().pages : 0; }
  // Draws printed page n with the paper's top-left corner at paper.topLeft()
  // (device pixels) on a device of dotsPerInch.
  void PrintPage(int page, QPainter& painter, const QRectF& paper, double dotsPerInch) const;

  // Prints pages fromPage..toPage, one printer page each; preparePage(n), when
  // given, runs before page n is drawn (to fill the pictures of that page).
  bool Print(QPrinter& printer, int fromPage, int toPage, const std::function<void(int)>& preparePage,
             QString* error) const;
  // List mode in one call: GetListPageCount pages, each filled with
  // FillPicturesFromList. False (nothing printed) without picture objects.
  bool PrintImageList(QPrinter& printer, const QStringList& paths, QString* error);

  const CDiagramEntityContainer& GetContainer() const { return m_container; }

private:
  CDiagramEntityContainer m_container;
  QString m_error;
  bool m_loaded = false;
};
