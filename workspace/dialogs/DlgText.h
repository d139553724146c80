#pragma once
// DlgText ("Place text to image"): edits a copy of the text tool's settings:
// the text, its font and colour, the alignment of its lines, and the
// background (on or off, colour, opacity, round radius). After OK the caller
// reads m_textInfo.
#include "imagekit/CxImage.h"

#include <QDialog>
#include <QFont>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class CxTargetButton;

class DlgText : public QDialog {
public:
  // The record's text holds at most this many characters.
  static constexpr int kMaxText = 4095;

  explicit DlgText(const CxImage::tagCxTextInfo& info, QWidget* parent = nullptr);

  // The first kMaxText characters of text (whole characters: a pair of UTF-16
  // surrogates is never split), as UTF-8.
  static std::string CutText(const QString& text);
  // The font the record names (face, pixel height, weight, italic, underline)
  // and the record fields a font gives.
  static QFont FontFromInfo(const CxImage::tagCxTextInfo& info);
  static void FontToInfo(const QFont& font, CxImage::tagCxTextInfo& info);

  // How "Font" asks for a font: true with font changed on OK. Default: the
  // standard font dialog; with the scripted prompt service, cancelled.
  using FontChooser = std::function<bool(QFont& font, QWidget* parent)>;
  static void SetFontChooser(FontChooser chooser);

  // Handlers (the buttons call them).
  void OnFont();
  void OnTextColor();
  void OnBackColor();
  void OnBackground(bool on);
  void accept() override;

  QPlainTextEdit* GetEdit() const { return m_pEdit; }
  QSlider* GetOpacitySlider() const { return m_pOpacity; }
  QSlider* GetRadiusSlider() const { return m_pRadius; }
  QLabel* GetOpacityLabel() const { return m_pOpacityLabel; }
  QLabel* GetRadiusLabel() const { return m_pRadiusLabel; }
  QCheckBox* GetBackgroundBox() const { return m_pBackground; }
  CxTargetButton* GetBackColorButton() const { return m_pBackColor; }
  // 0 "to left", 1 "centered", 2 "to right".
  QRadioButton* GetAlignRadio(int align) const { return m_pAlign[align]; }

  CxImage::tagCxTextInfo m_textInfo;

private:
  void ApplyEditLook();
  void EnableBackground();

  QPlainTextEdit* m_pEdit = nullptr;
  QSlider* m_pOpacity = nullptr;
  QSlider* m_pRadius = nullptr;
  QLabel* m_pOpacityLabel = nullptr;
  QLabel* m_pRadiusLabel = nullptr;
  QCheckBox* m_pBackground = nullptr;
  CxTargetButton* m_pBackColor = nullptr;
  QRadioButton* m_pAlign[3] = {};
};
