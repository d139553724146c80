#pragma once
// DlgText ("Place text to image"): edits a copy of the text tool's settings:
// the text, its font and colour, the alignment of its lines, and the
// background (on or off, colour, opacity, round radius). After OK the caller
// reads m_textInfo.
#include "imagekit/CxImage.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QFontDialog;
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

  // How "Font" asks for a font and its colour: true with font and colour
  // changed on OK. Default: DlgFontColour; with the scripted prompt service,
  // cancelled.
  using FontChooser = std::function<bool(QFont& font, COLORREF& colour, QWidget* parent)>;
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
  // The colour dialogs' 16 custom colours: zero at first, shared by the text
  // and the background colour dialogs while this dialog lives.
  std::array<uint32_t, 16> m_customColours{};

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

// The font dialog of the text tool: the standard font choice with its effects
// (underline, strike-out) and the text colour, chosen from the sixteen basic
// colours (the starting colour is added when it is none of them).
class DlgFontColour : public QDialog {
public:
  DlgFontColour(const QFont& font, COLORREF colour, QWidget* parent = nullptr);
  QFont GetFont() const;
  COLORREF GetColour() const;
  QFontDialog* GetFontDialog() const { return m_pFonts; }
  QComboBox* GetColourList() const { return m_pColour; }

private:
  QFontDialog* m_pFonts = nullptr;
  QComboBox* m_pColour = nullptr;
};
