#pragma once
// CEntityPropertyDialog: the property dialog of one page-layout object.
//
// The dialog is a form of named fields, each an editor widget with a text form
// (so code and tests can fill it without a modal loop) and a rule that checks
// the text and writes it into an object. The base fields are the name and the
// position and size in the current measurement units; MakeEntityPropertyDialog
// adds the fields of each object kind (pen, fill, font, text, alignment,
// columns...).
//
// Apply checks every field first and changes the object only when all are
// good; otherwise the object is left as it was and the reason names the field.
// OK runs the same check: a bad value keeps the dialog open with the reason
// shown in it.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CDiagramEntity;
class QFormLayout;
class QLabel;
class QWidget;

class CEntityPropertyDialog : public QDialog {
  Q_OBJECT

public:
  // Checks text; on success writes it into obj when obj is not null. On
  // failure returns false with a reason (without the field's caption).
  using ApplyFn = std::function<bool(const QString& text, CDiagramEntity* obj, QString* error)>;

  // A dialog with the base fields filled from obj (which it does not keep).
  CEntityPropertyDialog(const CDiagramEntity& obj, QWidget* parent = nullptr);
  ~CEntityPropertyDialog() override;

  // Field keys in form order: "name", "x", "y", "width", "height" (for a line
  // "x1", "y1", "x2", "y2"), then the kind's own.
  QStringList GetFieldKeys() const;
  bool HasField(const QString& key) const;
  // The field's text form: a line edit's text, a combo box's current text, "1"
  // or "0" for a check box. Empty for an unknown key.
  QString GetField(const QString& key) const;
  // Sets the text form; false for an unknown key or a text a combo box does not offer.
  bool SetField(const QString& key, const QString& text);

  // Checks every field, then writes them all into obj. False (obj unchanged)
  // with "<caption>: <reason>" in *error for the first bad field.
  bool Apply(CDiagramEntity& obj, QString* error) const;
  // The reason shown after a refused OK (empty when none).
  QString GetErrorText() const;

  // Field builders for the kinds' dialogs. caption is the form's label.
  // A line edit holding text.
  void AddTextField(const QString& key, const QString& caption, const QString& text, ApplyFn apply);
  // A combo box of fixed choices, current one selected.
  void AddChoiceField(const QString& key, const QString& caption, const QStringList& choices, const QString& current,
                      ApplyFn apply);
  // A check box; its text form is "1" or "0".
  void AddCheckField(const QString& key, const QString& caption, bool checked, ApplyFn apply);
  // A colour as "#RRGGBB" with a button that opens the colour chooser;
  // allowNone also takes "none".
  void AddColorField(const QString& key, const QString& caption, const QString& text, bool allowNone, ApplyFn apply);

public slots:
  void accept() override;

private:
  struct Field {
    QString key;
    QString caption;
    QWidget* editor = nullptr;
    ApplyFn apply;
    QString initial;  // the text form the dialog opened with
  };
  void AddField(const QString& key, const QString& caption, QWidget* editor, QWidget* row, ApplyFn apply);
  const Field* FindField(const QString& key) const;

  std::vector<Field> m_fields;
  QFormLayout* m_form = nullptr;
  QLabel* m_error = nullptr;
  std::unique_ptr<CDiagramEntity> m_target;  // a copy that OK checks against
};

// The dialog for obj with the fields of its kind (box, ellipse, line, label,
// field, picture, grid); other kinds get the base fields.
std::unique_ptr<CEntityPropertyDialog> MakeEntityPropertyDialog(const CDiagramEntity& obj, QWidget* parent = nullptr);
