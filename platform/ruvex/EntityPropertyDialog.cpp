/*
 * Builds the form for editing one diagram entity and writes the edits back as a checked whole. The
 * constructor adds the name and geometry fields, then MakeEntityPropertyDialog adds those that
 * suit the entity's concrete class. A field couples an editor widget with a function that parses
 * the editor's text and stores the value in whatever entity it is given. Apply runs the functions
 * of the changed fields on a clone first and touches the real entity once the clone passes. OK
 * only tests the input this way and closes the dialog, so storing the result takes a separate
 * Apply call.
 */
#include "ruvex/EntityPropertyDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "ruvex/DiagramEntity.h"
#include "ruvex/ReportEntities.h"
#include "ruvex/UnitConversion.h"

namespace {

// Read from the shared settings on each call. Lengths are formatted when the dialog is built and
// parsed when it is applied, so the units must not change in between, or the text would be read in
// a different unit from the one shown.
int Units() { return CReportEntitySettings::GetRESInstance().GetMeasurementUnits(); }

// A length in page pixels as the current units show it: whole pixels, or two
// decimals of inches or centimetres.
QString FormatLength(int pixels) {
  // Pixels skip the conversion and stay exact. The C locale writes '.' and no thousands separators
  // whatever the system's language, which keeps the text readable by ParseLength.
  const int units = Units();
  if (units == ruvex::UNITS_PIXELS) return QString::number(pixels);
  return QLocale::c().toString(CUnitConversion::PixelsToUnits(pixels, units), 'f', 2);
}

// A length typed in the current units, as whole page pixels within the limits
// of a template. Accepts '.' or ',' as the decimal mark.
bool ParseLength(const QString& text, int minPixels, int* out, QString* error) {
  QString t = text.trimmed();
  // A comma is a decimal mark here, never a thousands separator: "1,5" reads as 1.5, while
  // "1.234,5" becomes "1.234.5" and is refused.
  t.replace(u',', u'.');
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  // A number that converts but is infinite or not a number has to stop here, before the rounding
  // and the cast to int.
  if (!ok || !std::isfinite(v)) {
    *error = QStringLiteral("\"%1\" is not a number").arg(text.trimmed().left(30));
    return false;
  }
  const double px = std::round(CUnitConversion::UnitsToPixels(v, Units()));
  // The range is tested after rounding and still in double, because casting a double that does not
  // fit an int is undefined. With minPixels 1, a length of 0.5 px rounds to 1 and passes, while
  // 0.4 px rounds to 0 and fails. The limits in the message are converted to the current units.
  const double lo = minPixels, hi = ruvex::kMaxCoordinate;
  if (px < lo || px > hi) {
    *error = QStringLiteral("must be between %1 and %2 %3")
                 .arg(FormatLength(minPixels), FormatLength(ruvex::kMaxCoordinate),
                      QLatin1String(CUnitConversion::UnitSuffix(Units())));
    return false;
  }
  *out = static_cast<int>(px);
  return true;
}

// Reads a plain number that has no length unit, such as a pen width or a point size. Both limits
// are inclusive, as the message tells the user.
bool ParseWhole(const QString& text, int lo, int hi, int* out, QString* error) {
  if (!ruvex::ParseInt(QStringView(text).trimmed(), lo, hi, out)) {
    *error = QStringLiteral("must be a whole number from %1 to %2").arg(lo).arg(hi);
    return false;
  }
  return true;
}

// "#RRGGBB", or "none" (an invalid colour) when allowed.
bool ParseColorText(const QString& text, bool allowNone, QColor* out, QString* error) {
  const QString t = text.trimmed();
  // "none" succeeds with an invalid QColor, so callers that allow it must test isValid() before
  // they use the result as a colour. Case does not matter: "None" works too.
  if (allowNone && t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
    *out = QColor();
    return true;
  }
  if (!ruvex::ParseColor(t, out)) {
    *error = allowNone ? QStringLiteral("must be a colour #RRGGBB or none") : QStringLiteral("must be a colour #RRGGBB");
    return false;
  }
  return true;
}

// Inverse of ParseColorText with allowNone set: an invalid colour is shown as "none" and reads
// back as invalid.
QString ColorText(const QColor& c) { return c.isValid() ? ruvex::FormatColor(c) : QStringLiteral("none"); }

// The functions below pick these entries by index, so the order is part of their logic: a
// reordered list would silently swap alignments. The same strings are the choices in the combo
// boxes.
const QStringList kAlignChoices{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
const QStringList kVAlignChoices{QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")};

// A value with neither the centre nor the right flag, justified text for example, is shown as
// "Left".
QString AlignText(Qt::Alignment a) {
  if (a & Qt::AlignHCenter) return kAlignChoices[1];
  if (a & Qt::AlignRight) return kAlignChoices[2];
  return kAlignChoices[0];
}

// Here the fallback is "Middle", so an alignment without a vertical flag is shown as vertically
// centred.
QString VAlignText(Qt::Alignment a) {
  if (a & Qt::AlignTop) return kVAlignChoices[0];
  if (a & Qt::AlignBottom) return kVAlignChoices[2];
  return kVAlignChoices[1];
}

// Builds the flags from one choice of each list; "Center" and "Bottom" give AlignHCenter |
// AlignBottom. Text that matches no choice ends as left and vertically centred, the same fallbacks
// as in AlignText and VAlignText.
Qt::Alignment AlignFromText(const QString& h, const QString& v) {
  Qt::Alignment a = h == kAlignChoices[1] ? Qt::AlignHCenter : h == kAlignChoices[2] ? Qt::AlignRight : Qt::AlignLeft;
  a |= v == kVAlignChoices[0] ? Qt::AlignTop : v == kVAlignChoices[2] ? Qt::AlignBottom : Qt::AlignVCenter;
  return a;
}

// ---- field groups shared by several kinds. Each kind's getters and setters
// are reached through small lambdas, so one group serves every kind.

// A pen may be "none" for every kind, as a template file allows.
template <class T>
void AddPenFields(CEntityPropertyDialog& d, const T& obj) {
  // This copy only supplies the texts shown at the start. The functions below fetch the pen again
  // from the entity they are given, so a change of colour and a change of width do not overwrite
  // each other.
  const ruvex::CEntityPen pen = obj.GetPen();
  d.AddColorField(QStringLiteral("pen_color"), QStringLiteral("Line colour"),
                  pen.none ? QStringLiteral("none") : ruvex::FormatColor(pen.color), true,
                  [](const QString& text, CDiagramEntity* e, QString* error) {
                    QColor c;
                    if (!ParseColorText(text, true, &c, error)) return false;
                    // A null entity or one of another class makes the cast null: the text is still
                    // checked, but nothing is stored. The other field functions work the same way.
                    if (auto* t = dynamic_cast<T*>(e)) {
                      ruvex::CEntityPen p = t->GetPen();
                      // Choosing "none" sets the flag and leaves the stored colour alone; a real
                      // colour clears the flag and replaces the colour.
                      p.none = !c.isValid();
                      if (c.isValid()) p.color = c;
                      t->SetPen(p);
                    }
                    return true;
                  });
  d.AddTextField(QStringLiteral("pen_width"), QStringLiteral("Line width (px)"), QString::number(pen.width),
                 [](const QString& text, CDiagramEntity* e, QString* error) {
                   int w = 0;
                   if (!ParseWhole(text, 1, 100, &w, error)) return false;
                   if (auto* t = dynamic_cast<T*>(e)) {
                     ruvex::CEntityPen p = t->GetPen();
                     p.width = w;
                     t->SetPen(p);
                   }
                   return true;
                 });
}

// Adds family, size, bold and italic as separate fields over one font value. T must offer GetFont
// and SetFont.
template <class T>
void AddFontFields(CEntityPropertyDialog& d, const T& obj) {
  const ruvex::CEntityFont font = obj.GetFont();
  // Reads the font, lets the caller change one member and stores it again, so the members edited
  // by other fields survive. It captures nothing and is copied into each field function, because
  // those functions run long after this one has returned.
  auto update = [](CDiagramEntity* e, const std::function<void(ruvex::CEntityFont&)>& change) {
    if (auto* t = dynamic_cast<T*>(e)) {
      ruvex::CEntityFont f = t->GetFont();
      change(f);
      t->SetFont(f);
    }
  };
  d.AddTextField(QStringLiteral("font_family"), QStringLiteral("Font"), font.family,
                 [update](const QString& text, CDiagramEntity* e, QString* error) {
                   const QString family = text.trimmed();
                   if (family.isEmpty() || family.size() > 100) {
                     *error = QStringLiteral("must name a font (up to 100 characters)");
                     return false;
                   }
                   update(e, [&](ruvex::CEntityFont& f) { f.family = family; });
                   return true;
                 });
  d.AddTextField(QStringLiteral("font_size"), QStringLiteral("Font size (pt)"), QString::number(font.pointSize),
                 [update](const QString& text, CDiagramEntity* e, QString* error) {
                   int size = 0;
                   if (!ParseWhole(text, 1, 500, &size, error)) return false;
                   update(e, [&](ruvex::CEntityFont& f) { f.pointSize = size; });
                   return true;
                 });
  d.AddCheckField(QStringLiteral("bold"), QStringLiteral("Bold"), font.weight >= 600,
                  [update](const QString& text, CDiagramEntity* e, QString*) {
                    const bool bold = text == u"1";
                    update(e, [&](ruvex::CEntityFont& f) {
                      // Weights from 600 up count as bold. The weight is replaced only when the
                      // boldness really changes, so an entity of weight 800 that is to be bold
                      // keeps 800, while turning bold off gives 400.
                      if (bold != (f.weight >= 600)) f.weight = bold ? 700 : 400;
                    });
                    return true;
                  });
  d.AddCheckField(QStringLiteral("italic"), QStringLiteral("Italic"), font.italic,
                  [update](const QString& text, CDiagramEntity* e, QString*) {
                    const bool italic = text == u"1";
                    update(e, [&](ruvex::CEntityFont& f) { f.italic = italic; });
                    return true;
                  });
}

// The caller passes the colour to show, and T only needs SetColor. Text always has a colour here,
// so "none" is not accepted as a special word.
template <class T>
void AddTextColorField(CEntityPropertyDialog& d, const QColor& color) {
  d.AddColorField(QStringLiteral("color"), QStringLiteral("Text colour"), ruvex::FormatColor(color), false,
                  [](const QString& text, CDiagramEntity* e, QString* error) {
                    QColor c;
                    if (!ParseColorText(text, false, &c, error)) return false;
                    if (auto* t = dynamic_cast<T*>(e)) t->SetColor(c);
                    return true;
                  });
}

// Serves ellipses too, since they pass the cast to CReportEntityBox. Unlike text, a fill may be
// "none", which reaches SetFill as an invalid colour.
void AddBoxFields(CEntityPropertyDialog& d, const CReportEntityBox& box) {
  AddPenFields<CReportEntityBox>(d, box);
  d.AddColorField(QStringLiteral("fill"), QStringLiteral("Fill colour"), ColorText(box.GetFill()), true,
                  [](const QString& text, CDiagramEntity* e, QString* error) {
                    QColor c;
                    if (!ParseColorText(text, true, &c, error)) return false;
                    if (auto* t = dynamic_cast<CReportEntityBox*>(e)) t->SetFill(c);
                    return true;
                  });
}

void AddLabelFields(CEntityPropertyDialog& d, const CReportEntityLabel& label) {
  d.AddTextField(QStringLiteral("text"), QStringLiteral("Text"), label.GetText(),
                 [](const QString& text, CDiagramEntity* e, QString* error) {
                   // The limit counts UTF-16 units, so a character outside the basic plane takes
                   // two. The text is stored as typed, with its leading and trailing spaces,
                   // unlike the name, which is trimmed.
                   if (text.size() > ruvex::kMaxTextChars) {
                     *error = QStringLiteral("is longer than %1 characters").arg(ruvex::kMaxTextChars);
                     return false;
                   }
                   if (auto* t = dynamic_cast<CReportEntityLabel*>(e)) t->SetText(text);
                   return true;
                 });
  AddFontFields<CReportEntityLabel>(d, label);
  const Qt::Alignment a = label.GetAlignment();
  // Horizontal and vertical alignment are two fields over one flags value. Each function takes its
  // own half from the combo box and the other half from the entity. With an entity at Center and
  // Top, choosing "Bottom" stores Center and Bottom, and the order in which the two fields are
  // applied does not matter.
  d.AddChoiceField(QStringLiteral("align"), QStringLiteral("Horizontal alignment"), kAlignChoices, AlignText(a),
                   [](const QString& text, CDiagramEntity* e, QString*) {
                     if (auto* t = dynamic_cast<CReportEntityLabel*>(e))
                       t->SetAlignment(AlignFromText(text, VAlignText(t->GetAlignment())));
                     return true;
                   });
  d.AddChoiceField(QStringLiteral("valign"), QStringLiteral("Vertical alignment"), kVAlignChoices, VAlignText(a),
                   [](const QString& text, CDiagramEntity* e, QString*) {
                     if (auto* t = dynamic_cast<CReportEntityLabel*>(e))
                       t->SetAlignment(AlignFromText(AlignText(t->GetAlignment()), text));
                     return true;
                   });
  AddTextColorField<CReportEntityLabel>(d, label.GetColor());
}

void AddPictureFields(CEntityPropertyDialog& d, const CReportEntityPicture& picture) {
  AddPenFields<CReportEntityPicture>(d, picture);
  d.AddCheckField(QStringLiteral("keep_aspect"), QStringLiteral("Keep proportions"), picture.GetKeepAspect(),
                  [](const QString& text, CDiagramEntity* e, QString*) {
                    if (auto* t = dynamic_cast<CReportEntityPicture*>(e)) t->SetKeepAspect(text == u"1");
                    return true;
                  });
}

void AddGridFields(CEntityPropertyDialog& d, const CReportEntityGrid& grid) {
  QStringList widths;
  for (int w : grid.GetColumnWidths()) widths << FormatLength(w);
  const QString suffix = QLatin1String(CUnitConversion::UnitSuffix(Units()));
  d.AddTextField(QStringLiteral("widths"), QStringLiteral("Column widths (%1, separated by ;)").arg(suffix),
                 widths.join(QStringLiteral("; ")),
                 [](const QString& text, CDiagramEntity* e, QString* error) {
                   // Empty parts are dropped, so "100; 50;" gives two widths. A part holding only
                   // spaces is not empty and fails as a number. The semicolon as separator leaves
                   // the comma free as a decimal mark.
                   const QStringList parts = text.split(u';', Qt::SkipEmptyParts);
                   if (parts.isEmpty() || parts.size() > CReportEntityGrid::kMaxColumns) {
                     *error = QStringLiteral("must list 1 to %1 widths separated by ';'")
                                  .arg(CReportEntityGrid::kMaxColumns);
                     return false;
                   }
                   QList<int> values;
                   // The widths are collected first and set together, so one bad part leaves the
                   // grid's columns as they were. The number of parts becomes the number of widths
                   // passed on, which lets the user add or drop columns here.
                   for (const QString& part : parts) {
                     int w = 0;
                     if (!ParseLength(part, 1, &w, error)) return false;
                     values << w;
                   }
                   if (auto* t = dynamic_cast<CReportEntityGrid*>(e)) t->SetColumnWidths(values);
                   return true;
                 });
  d.AddTextField(QStringLiteral("row_height"), QStringLiteral("Row height (%1)").arg(suffix),
                 FormatLength(grid.GetRowHeight()),
                 [](const QString& text, CDiagramEntity* e, QString* error) {
                   int h = 0;
                   if (!ParseLength(text, 1, &h, error)) return false;
                   if (auto* t = dynamic_cast<CReportEntityGrid*>(e)) t->SetRowHeight(h);
                   return true;
                 });
  AddFontFields<CReportEntityGrid>(d, grid);
  AddPenFields<CReportEntityGrid>(d, grid);
  AddTextColorField<CReportEntityGrid>(d, grid.GetColor());
}

// Supplies the window title. A type without a case of its own falls back to the entity's kind
// string.
QString KindCaption(const CDiagramEntity& obj) {
  switch (obj.GetType()) {
    case ruvex::TYPE_BOX: return QStringLiteral("Box");
    case ruvex::TYPE_ELLIPSE: return QStringLiteral("Ellipse");
    case ruvex::TYPE_LINE: return QStringLiteral("Line");
    case ruvex::TYPE_LABEL: return QStringLiteral("Label");
    case ruvex::TYPE_FIELD: return QStringLiteral("Field");
    case ruvex::TYPE_PICTURE: return QStringLiteral("Picture");
    case ruvex::TYPE_GRID: return QStringLiteral("Grid");
    default: return obj.GetKind();
  }
}

}  // namespace

// ------------------------------------------------------------------ dialog

CEntityPropertyDialog::CEntityPropertyDialog(const CDiagramEntity& obj, QWidget* parent)
    : QDialog(parent), m_target(obj.Clone()) {
  setWindowTitle(QStringLiteral("%1 Properties").arg(KindCaption(obj)));
  auto* layout = new QVBoxLayout(this);
  // The form is placed above the error label and the buttons now, so rows added after the
  // constructor has finished still appear above them.
  m_form = new QFormLayout;
  m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout->addLayout(m_form);
  m_error = new QLabel(this);
  m_error->setWordWrap(true);
  m_error->setStyleSheet(QStringLiteral("color: #b00000"));
  m_error->hide();
  layout->addWidget(m_error);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEntityPropertyDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CEntityPropertyDialog::reject);
  layout->addWidget(buttons);

  AddTextField(QStringLiteral("name"), QStringLiteral("Name"), obj.GetName(),
               [](const QString& text, CDiagramEntity* e, QString* error) {
                 // The length is measured before trimming, so surrounding spaces count towards the
                 // 200.
                 if (text.size() > 200) {
                   *error = QStringLiteral("is longer than 200 characters");
                   return false;
                 }
                 if (e) e->SetName(text.trimmed());
                 return true;
               });

  const QString suffix = QLatin1String(CUnitConversion::UnitSuffix(Units()));
  const QRect r = obj.GetRect();
  // Each coordinate field changes one value of the rectangle; position fields
  // keep the size, size fields keep the position.
  using Setter = void (*)(QRect&, int);
  // Adds one field for a length. This helper may capture by reference because it is used only
  // inside the constructor, but the function stored in the field outlives it and therefore holds
  // minPixels and set by value. The setters are plain function pointers, so the lambdas passed for
  // them cannot capture anything.
  auto addLength = [&](const char* key, const QString& caption, int value, int minPixels, Setter set) {
    AddTextField(QLatin1String(key), QStringLiteral("%1 (%2)").arg(caption, suffix), FormatLength(value),
                 [minPixels, set](const QString& text, CDiagramEntity* e, QString* error) {
                   int v = 0;
                   if (!ParseLength(text, minPixels, &v, error)) return false;
                   if (e) {
                     // The rectangle is read afresh each time, so the fields build on one another
                     // in the order they were added. From left 10 and right 110, a new left of 30
                     // gives 30 to 130, and a new width of 50 then gives 30 to 80.
                     QRect rect = e->GetRect();
                     set(rect, v);
                     e->SetRect(rect);
                   }
                   return true;
                 });
  };
  const int minPos = -ruvex::kMaxCoordinate;
  // A line is edited by its two ends, since its end may lie left of or above its start, which a
  // width of at least 1 could not express. QRect::setLeft and the other edge setters move one edge
  // and leave the opposite one in place.
  if (obj.GetType() == ruvex::TYPE_LINE) {
    addLength("x1", QStringLiteral("Start x"), r.left(), minPos, [](QRect& q, int v) { q.setLeft(v); });
    addLength("y1", QStringLiteral("Start y"), r.top(), minPos, [](QRect& q, int v) { q.setTop(v); });
    addLength("x2", QStringLiteral("End x"), r.right(), minPos, [](QRect& q, int v) { q.setRight(v); });
    addLength("y2", QStringLiteral("End y"), r.bottom(), minPos, [](QRect& q, int v) { q.setBottom(v); });
  } else {
    addLength("x", QStringLiteral("Left"), r.left(), minPos,
              [](QRect& q, int v) { q.moveTopLeft(QPoint(v, q.top())); });
    addLength("y", QStringLiteral("Top"), r.top(), minPos,
              [](QRect& q, int v) { q.moveTopLeft(QPoint(q.left(), v)); });
    // Width here is right minus left, not QRect::width(), which is one larger. Edges 10 and 110
    // show 100, and the setter turns 100 back into a right edge of 110. Mixing the two conventions
    // would make the object grow or shrink by a pixel.
    addLength("width", QStringLiteral("Width"), r.right() - r.left(), 1,
              [](QRect& q, int v) { q.setRight(q.left() + v); });
    addLength("height", QStringLiteral("Height"), r.bottom() - r.top(), 1,
              [](QRect& q, int v) { q.setBottom(q.top() + v); });
  }
}

CEntityPropertyDialog::~CEntityPropertyDialog() = default;

// The editor is the widget whose value is read, the row is the widget placed in the form; they
// differ when the editor sits beside a button. Keys must be unique in a dialog, because lookups
// return the first match.
void CEntityPropertyDialog::AddField(const QString& key, const QString& caption, QWidget* editor, QWidget* row,
                                     ApplyFn apply) {
  editor->setObjectName(key);
  m_form->addRow(caption + QLatin1Char(':'), row);
  m_fields.push_back(Field{key, caption, editor, std::move(apply), QString()});
  // The starting text is read back from the widget, not taken from the caller, since a widget may
  // hold something else, such as a combo box that fell back to its first entry. Apply compares
  // against this text to detect changes. The field must already be in m_fields, as GetField
  // searches there.
  m_fields.back().initial = GetField(key);
}

void CEntityPropertyDialog::AddTextField(const QString& key, const QString& caption, const QString& text,
                                         ApplyFn apply) {
  auto* edit = new QLineEdit(text, this);
  AddField(key, caption, edit, edit, std::move(apply));
}

void CEntityPropertyDialog::AddChoiceField(const QString& key, const QString& caption, const QStringList& choices,
                                           const QString& current, ApplyFn apply) {
  auto* combo = new QComboBox(this);
  combo->addItems(choices);
  // indexOf gives -1 for a value that is not in the list; the first choice is then selected
  // instead of leaving the box empty.
  combo->setCurrentIndex(std::max(0, static_cast<int>(choices.indexOf(current))));
  AddField(key, caption, combo, combo, std::move(apply));
}

void CEntityPropertyDialog::AddCheckField(const QString& key, const QString& caption, bool checked, ApplyFn apply) {
  auto* box = new QCheckBox(this);
  box->setChecked(checked);
  AddField(key, caption, box, box, std::move(apply));
}

void CEntityPropertyDialog::AddColorField(const QString& key, const QString& caption, const QString& text, bool,
                                          ApplyFn apply) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit(text, row);
  auto* button = new QPushButton(QStringLiteral("..."), row);
  button->setToolTip(QStringLiteral("Choose a colour"));
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
  layout->addWidget(edit, 1);
  layout->addWidget(button);
  // The picker starts from the typed colour, or from black when the text is "none" or malformed,
  // and that error is dropped because Apply reports it later. Cancelling returns an invalid
  // colour, which leaves the text untouched.
  connect(button, &QPushButton::clicked, this, [this, edit, caption] {
    QColor start;
    QString ignored;
    ParseColorText(edit->text(), true, &start, &ignored);
    const QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::black), this, caption);
    if (c.isValid()) edit->setText(ruvex::FormatColor(c));
  });
  AddField(key, caption, edit, row, std::move(apply));
}

const CEntityPropertyDialog::Field* CEntityPropertyDialog::FindField(const QString& key) const {
  for (const Field& f : m_fields)
    if (f.key == key) return &f;
  return nullptr;
}

QStringList CEntityPropertyDialog::GetFieldKeys() const {
  QStringList keys;
  for (const Field& f : m_fields) keys << f.key;
  return keys;
}

bool CEntityPropertyDialog::HasField(const QString& key) const { return FindField(key) != nullptr; }

// Turns the state of any of the three editor kinds into text, with a check box as "1" or "0"; the
// field functions rely on that form. An unknown key gives an empty string, just like an empty line
// edit, so HasField is needed to tell them apart.
QString CEntityPropertyDialog::GetField(const QString& key) const {
  const Field* f = FindField(key);
  if (!f) return QString();
  if (auto* edit = qobject_cast<QLineEdit*>(f->editor)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(f->editor)) return combo->currentText();
  if (auto* box = qobject_cast<QCheckBox*>(f->editor)) return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  return QString();
}

// Sets an editor as a user would, without checking the value of a line edit; that waits until
// Apply. A combo box takes only one of its choices and a check box only "1" or "0". When the
// result is false, no editor has changed.
bool CEntityPropertyDialog::SetField(const QString& key, const QString& text) {
  const Field* f = FindField(key);
  if (!f) return false;
  if (auto* edit = qobject_cast<QLineEdit*>(f->editor)) {
    edit->setText(text);
    return true;
  }
  if (auto* combo = qobject_cast<QComboBox*>(f->editor)) {
    const int i = combo->findText(text);
    if (i < 0) return false;
    combo->setCurrentIndex(i);
    return true;
  }
  if (auto* box = qobject_cast<QCheckBox*>(f->editor)) {
    if (text != u"1" && text != u"0") return false;
    box->setChecked(text == u"1");
    return true;
  }
  return false;
}

bool CEntityPropertyDialog::Apply(CDiagramEntity& obj, QString* error) const {
  // Each changed field is checked and written into a copy first; the object
  // changes only when all are good and the copy is still something a template
  // file holds. A field left as shown is neither checked nor written back: it
  // came from the object (a long name read from a file stays acceptable, a
  // length shown rounded in inches keeps its exact pixels).
  std::unique_ptr<CDiagramEntity> trial = obj.Clone();
  // The functions write their message without testing the pointer, so they get a local string even
  // when the caller passed no error. The first bad field in form order ends the check, and its
  // caption is put before the message.
  for (const Field& f : m_fields) {
    const QString text = GetField(f.key);
    if (text == f.initial) continue;
    QString reason;
    if (!f.apply(text, trial.get(), &reason)) {
      if (error) *error = QStringLiteral("%1: %2").arg(f.caption, reason);
      return false;
    }
  }
  QString reason;
  // Writes the copy as a template line and parses it again, which applies the file format's own
  // rules to the combined result. A left edge at kMaxCoordinate and a width of 1 both pass their
  // own checks, yet together they put the right edge one pixel outside.
  if (!CDiagramEntity::FromString(trial->GetString(), &reason)) {
    // A position and a size each in range may still put an edge outside.
    if (error)
      *error = QStringLiteral("the object would reach past %1 %2 from the page corner")
                   .arg(FormatLength(ruvex::kMaxCoordinate), QLatin1String(CUnitConversion::UnitSuffix(Units())));
    return false;
  }
  // Repeats the same changes on the real object. The results can be ignored because the functions
  // judge the text and not the entity, and these texts were just accepted. A new field function
  // must keep to that, or the object could end up half changed.
  for (const Field& f : m_fields) {
    const QString text = GetField(f.key);
    if (text != f.initial) f.apply(text, &obj, &reason);
  }
  return true;
}

QString CEntityPropertyDialog::GetErrorText() const { return m_error->text(); }

// Runs the full check on a throwaway copy of the entity the dialog was opened with. On failure the
// message is shown and the dialog stays open with the user's input; on success the old message is
// cleared, so GetErrorText is empty, and the dialog closes.
void CEntityPropertyDialog::accept() {
  std::unique_ptr<CDiagramEntity> trial = m_target->Clone();
  QString error;
  if (!Apply(*trial, &error)) {
    m_error->setText(error);
    m_error->show();
    return;
  }
  m_error->clear();
  m_error->hide();
  QDialog::accept();
}

// The casts also match derived classes, so a kind that needs fields of its own must be tested
// before the class it derives from. An entity that matches none of them still gets a working
// dialog with name and geometry.
std::unique_ptr<CEntityPropertyDialog> MakeEntityPropertyDialog(const CDiagramEntity& obj, QWidget* parent) {
  auto dialog = std::make_unique<CEntityPropertyDialog>(obj, parent);
  if (auto* box = dynamic_cast<const CReportEntityBox*>(&obj)) {
    AddBoxFields(*dialog, *box);  // an ellipse is a box with another outline
  } else if (auto* line = dynamic_cast<const CReportEntityLine*>(&obj)) {
    AddPenFields<CReportEntityLine>(*dialog, *line);
  } else if (auto* label = dynamic_cast<const CReportEntityLabel*>(&obj)) {
    AddLabelFields(*dialog, *label);  // a field is a label whose text is set when printing
  } else if (auto* picture = dynamic_cast<const CReportEntityPicture*>(&obj)) {
    AddPictureFields(*dialog, *picture);
  } else if (auto* grid = dynamic_cast<const CReportEntityGrid*>(&obj)) {
    AddGridFields(*dialog, *grid);
  }
  return dialog;
}
