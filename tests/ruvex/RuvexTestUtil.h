#pragma once
// Helpers of the page-layout tests: a Qt application for the whole run,
// temporary folders, small pictures and the poppler command-line tools.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace ruvextest {

// The shipped templates: file name, columns, rows of picture fields.
struct QuarlenLayout {
  const char* file;
  int cols;
  int rows;
};
inline constexpr QuarlenLayout kQuarlen[] = {
    {"Quarlen.rpt", 1, 1}, {"Quarlen4.rpt", 2, 2},   {"Quarlen6.rpt", 2, 3},
    {"Quarlen9.rpt", 3, 3}, {"Quarlen16.rpt", 4, 4}, {"Quarlen20.rpt", 4, 5},
};
// The text of a shipped template, made by code: A4 portrait at 96 dpi, a title
// and cols x rows picture fields with small margins.
QByteArray MakeQuarlenTemplate(int cols, int rows);
// The folder of the committed templates.
QString TemplatesDir();

// Runs a program; returns its standard output, or a null array when it failed.
QByteArray RunTool(const QString& program, const QStringList& args);
// Page count of a PDF file as pdfinfo reports it (-1 on failure).
int PdfPageCount(const QString& pdf);
// Renders page (1-based) of a PDF at dpi with pdftoppm; a null image on failure.
QImage RenderPdfPage(const QString& pdf, int page, int dpi);

// A solid picture file of a colour, written into dir; returns its path.
QString WriteSolidPicture(const QString& dir, const QString& name, const QColor& color, int w = 120, int h = 90);
// The colour in picture field k (0-based, in object order) of the template at
// path, on a page rendered at dpi: at the field's centre, or at the fractions
// `at` of its width and height; invalid when there is no such field.
QColor PictureFieldColor(const QString& templatePath, const QImage& page, int dpi, int k,
                         QPointF at = QPointF(0.5, 0.5));
// True when two colours differ by at most tolerance in every channel.
bool NearColor(const QColor& a, const QColor& b, int tolerance = 40);

}  // namespace ruvextest
